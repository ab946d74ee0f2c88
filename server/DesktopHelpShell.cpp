/*
 * Joins the help command to Qt by opening a local file in the desktop's viewer and by running a
 * file dialog over the owner window.
 */
#include "server/DesktopHelpShell.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

bool DesktopHelpShell::OpenViewer(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

std::optional<std::string> DesktopHelpShell::PickHelpFile() {
    const QString chosen = QFileDialog::getOpenFileName(m_owner, QStringLiteral("Open Help File"), QString(),
                                                        QStringLiteral("(*.chm);;All files (*.*)"));
    // Qt returns an empty name when the dialog is cancelled.
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen.toStdString();
}
