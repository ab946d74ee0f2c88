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
    // A box with Yes and No buttons: true for Yes. Where no one can answer, no one can go and do what
    // the question offers either, so the text is shown as a message and the answer is No.
    virtual bool AskYesNo(std::string_view text) {
        ShowMessage(text);
        return false;
    }
};

class StreamPrompter : public Prompter {
  public:
    explicit StreamPrompter(std::ostream& out) : m_out(out) {}
    void ShowMessage(std::string_view text) override;

  private:
    std::ostream& m_out;
};
