// Message boxes over the main window while it is shown; while it is hidden no one can answer one, so the
// text goes to the error output as the stream prompter has it and the box's default answer is taken.
#pragma once

#include <QWidget>

#include "server/Prompter.h"

class WindowPrompter : public Prompter {
  public:
    explicit WindowPrompter(std::ostream& hiddenOut) : m_hidden(hiddenOut) {}
    // The window the boxes belong to, borrowed; null (the start) for none.
    void SetWindow(QWidget* window) { m_window = window; }
    void ShowMessage(std::string_view text) override;
    bool AskYesNo(std::string_view text) override;

  private:
    bool CanAsk() const { return m_window != nullptr && m_window->isVisible(); }

    StreamPrompter m_hidden;
    QWidget* m_window = nullptr;
};
