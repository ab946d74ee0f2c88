// The help command: the help file in the folder the settings name, and when it is not there, the one the
// user picks, whose folder is then kept for the next time. A help file that the desktop has nothing to
// show with is said to be so, rather than missing or damaged.
#pragma once
#include <optional>
#include <string>

#include "platform/win/SettingsStore.h"
#include "server/Prompter.h"

// What the help command needs of the desktop.
class HelpShell {
  public:
    virtual ~HelpShell() = default;
    // Shows the help file with the desktop's viewer; false when the desktop has nothing that shows it.
    virtual bool OpenViewer(const std::string& path) = 0;
    // Asks the user for a help file; nothing when the dialog is cancelled.
    virtual std::optional<std::string> PickHelpFile() = 0;
};

class HelpFinder {
  public:
    static constexpr const char* kSection = "Settings";
    static constexpr const char* kPathValue = "HelpPath";
    static constexpr const char* kFileName = "/Vorlatix.chm";

    // All three must outlive the finder.
    HelpFinder(SettingsStore& settings, Prompter& prompter, HelpShell& shell)
        : m_settings(settings), m_prompter(prompter), m_shell(shell) {}

    void ShowHelp();
    // True when the file opens and starts with the signature of a compiled help file.
    static bool IsHelpFile(const std::string& path);
    // The folder that "HelpPath" names, also when it is written in the settings file without quotes, as
    // a hand edit may leave it; empty when there is none.
    std::string HelpFolder() const;

  private:
    enum class Outcome { Shown, NoHelpFile, NoViewer };
    Outcome Open(const std::string& path);
    void SayNoViewer(const std::string& path);

    SettingsStore& m_settings;
    Prompter& m_prompter;
    HelpShell& m_shell;
};
