/*
 * Each call tests the window afresh, then either blocks in a modal box or hands the text to the
 * stream prompter.
 */
#include "server/WindowPrompter.h"

#include <QMessageBox>

#include "server/ServerStrings.h"

namespace {

// The explicit length matters: a string_view need not end in a null.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void WindowPrompter::ShowMessage(std::string_view text) {
    if (!CanAsk()) {
        m_hidden.ShowMessage(text);
        return;
    }
    QMessageBox::information(m_window, QString::fromUtf8(ServerStrings::kAppTitle), Text(text));
}

bool WindowPrompter::AskYesNo(std::string_view text) {
    if (!CanAsk()) {
        return m_hidden.AskYesNo(text);
    }
    // Enter takes Yes, the default button; any result but Yes returns false.
    return QMessageBox::question(m_window, QString::fromUtf8(ServerStrings::kAppTitle), Text(text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}
