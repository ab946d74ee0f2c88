#include "server/DesktopHelpShell.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// How long the desktop may take to say which program opens a kind of file.
constexpr int kQueryMilliseconds = 3000;

// The desktop opens any file it is given through its opener, which says only later, and only to itself,
// that no program takes this kind of file: asking first lets the user hear it. Where the desktop cannot
// be asked, the opener is left to try.
bool DesktopHasViewerFor(const QString& path) {
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty()) {
        return true;
    }
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess process;
    process.start(query, {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!process.waitForFinished(kQueryMilliseconds)) {
        process.kill();
        process.waitForFinished();
        return true;
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
           !process.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace

bool DesktopHelpShell::OpenViewer(const std::string& path) {
    const QString file = QString::fromStdString(path);
    return DesktopHasViewerFor(file) && QDesktopServices::openUrl(QUrl::fromLocalFile(file));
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
