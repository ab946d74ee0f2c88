/*
 * Looks for the help file in the folder kept in the settings, checks its first four bytes and
 * hands it to the desktop's viewer. Open joins the check and the viewer into one outcome, and
 * ShowHelp uses it both for the configured file and for one the user picks. The settings change
 * only after a picked file has been shown.
 */
#include "server/HelpFinder.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "platform/win/RegularFile.h"

// The path comes from the settings file or the user: only a regular file is opened, so a FIFO there
// cannot hold the window.
bool HelpFinder::IsHelpFile(const std::string& path) {
    const RegularFileOpen file = OpenRegularFileForReading(path.c_str());
    if (file.descriptor < 0) {
        return false;
    }
    std::array<char, 4> signature{};
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so the loop gathers them until four are there.
    // A three-byte file ends it with got at 3, which fails the size test below.
    while (got < signature.size()) {
        const ssize_t read = ::read(file.descriptor, signature.data() + got, signature.size() - got);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    ::close(file.descriptor);
    return got == signature.size() && std::string_view(signature.data(), signature.size()) == "ITSF";
}

std::string HelpFinder::HelpFolder() const {
    return m_settings.GetProfileString(kSection, kPathValue, "");
}

// The viewer of the desktop shows any file it is given, so the signature is what tells a help file.
HelpFinder::Outcome HelpFinder::Open(const std::string& path) {
    if (!IsHelpFile(path)) {
        return Outcome::NoHelpFile;
    }
    return m_shell.OpenViewer(path) ? Outcome::Shown : Outcome::NoViewer;
}

void HelpFinder::SayNoViewer(const std::string& path) {
    m_prompter.ShowMessage("The " + path +
                           " file is a HTML Help file, but nothing on this computer can show it. Install a "
                           "viewer of HTML Help (.chm) files and try again.");
}

void HelpFinder::ShowHelp() {
    // The file name brings its own leading slash: the folder "/opt/help" gives
    // "/opt/help/Vorlatix.chm".
    const std::string file = HelpFolder() + kFileName;
    switch (Open(file)) {
        case Outcome::Shown:
            return;
        case Outcome::NoViewer:
            SayNoViewer(file);
            return;
        case Outcome::NoHelpFile:
            break;
    }
    if (m_prompter.AskYesNo("Can not find the " + file +
                            " file. Do you want to try to find this file yourself?")) {
        // A cancelled dialog falls through to the closing message, just as the answer No does.
        if (const std::optional<std::string> chosen = m_shell.PickHelpFile()) {
            const Outcome outcome = Open(*chosen);
            if (outcome == Outcome::NoHelpFile) {
                m_prompter.ShowMessage("The " + *chosen +
                                       " file is not a HTML Help file, or the file is corrupted.");
                return;
            }
            if (outcome == Outcome::NoViewer) {
                SayNoViewer(*chosen);
                return;
            }
            // The cut drops the slash, as kFileName supplies it again: "/opt/help/a.chm" leaves
            // "/opt/help", and a file directly under the root leaves an empty folder.
            const std::size_t slash = chosen->find_last_of('/');
            const std::string folder = slash == std::string::npos ? "" : chosen->substr(0, slash);
            m_settings.WriteProfileString(kSection, kPathValue, folder.c_str());
            return;
        }
    }
    m_prompter.ShowMessage(
        "Can not find the " + file +
        " file. Check to see that the file exists on your disk. If it doesn't, you need to "
        "reinstall it.");
}
