// The message boxes of the document. A hidden server has no one to answer a modal box, so while no
// window exists the text goes to stderr and the box's default answer is taken at once.
#pragma once
#include <ostream>
#include <string_view>

class Prompter {
  public:
    virtual ~Prompter() = default;
    // A box with an OK button alone: there is nothing to answer but that it was seen.
    virtual void ShowMessage(std::string_view text) = 0;
};

class StreamPrompter : public Prompter {
  public:
    explicit StreamPrompter(std::ostream& out) : out_(out) {}
    void ShowMessage(std::string_view text) override;

  private:
    std::ostream& out_;
};
