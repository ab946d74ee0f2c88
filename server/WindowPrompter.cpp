#include "server/WindowPrompter.h"

#include <QMessageBox>

#include "server/ServerStrings.h"

namespace {

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void WindowPrompter::ShowMessage(std::string_view text) {
    if (!CanAsk()) {
        hidden_.ShowMessage(text);
        return;
    }
    QMessageBox::information(window_, QString::fromUtf8(ServerStrings::kAppTitle), Text(text));
}

bool WindowPrompter::AskYesNo(std::string_view text) {
    if (!CanAsk()) {
        return hidden_.AskYesNo(text);
    }
    return QMessageBox::question(window_, QString::fromUtf8(ServerStrings::kAppTitle), Text(text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}
