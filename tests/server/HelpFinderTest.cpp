// The help command with a stand-in for the desktop: the help file where the settings say, the one the
// user picks when it is not there, a file that is no help file, and the user who gives up.
#include "server/HelpFinder.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/RefFixture.h"

namespace {

// Stands in for the user at the message boxes. What is said and what is asked go into separate
// lists, so a test can compare whole texts and also prove that nothing was said. One preset answer
// serves for every question.
class ScriptedPrompter : public Prompter {
  public:
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    bool AskYesNo(std::string_view text) override {
        questions.emplace_back(text);
        return answer;
    }
    // No by default, so a test that leaves it alone turns down the offer to look for the file and
    // never reaches the file dialog.
    bool answer = false;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
};

class StubShell : public HelpShell {
  public:
    // The path is recorded before the result is given, so `opened` lists attempts, those that fail
    // for want of a viewer included.
    bool OpenViewer(const std::string& path) override {
        opened.push_back(path);
        return viewer;
    }
    std::optional<std::string> PickHelpFile() override {
        ++picks;
        return pick;
    }
    // Whether the desktop has something that shows help files.
    bool viewer = true;
    // Left empty, it plays a user who cancels the file dialog.
    std::optional<std::string> pick;
    std::vector<std::string> opened;
    int picks = 0;
};

// The stream is a temporary that is flushed and closed at the end of the statement, so the whole
// file is on disk before the next step looks at it. Binary mode keeps the bytes as given.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The length 8 is needed because the literal holds zero bytes: without it the string would end
// after \x03, with 5 bytes. With "help" added it has 12.
const std::string kHelpBytes = std::string("ITSF\x03\0\0\0", 8) + "help";

}  // namespace

TEST(HelpFinderTest, OpensTheHelpFileInTheStoredFolder) {
    TempFolder folder{"vorlatix-help"};
    SettingsStore settings{folder.Path("Vorlatix.ini").string()};
    // The file name serves only to get at the folder through its parent path; nothing is created
    // here.
    const std::string dir = folder.Path("Vorlatix.chm").parent_path().string();
    settings.WriteProfileString("Settings", "HelpPath", dir.c_str());
    const std::string file = dir + "/Vorlatix.chm";
    WriteFile(file, kHelpBytes);
    ScriptedPrompter prompter;
    StubShell shell;
    HelpFinder(settings, prompter, shell).ShowHelp();
    EXPECT_EQ(shell.opened, std::vector<std::string>{file});
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_TRUE(prompter.messages.empty());
}

// No folder is stored at first, which is why the question names the file with nothing before the
// slash. The yes leads to the dialog, and the picked file is opened under its own name.
TEST(HelpFinderTest, AMissingFileIsAskedForAndItsFolderStored) {
    TempFolder folder{"vorlatix-help"};
    SettingsStore settings{folder.Path("Vorlatix.ini").string()};
    const std::string picked = folder.Path("Manual.chm").string();
    WriteFile(picked, kHelpBytes);
    ScriptedPrompter prompter;
    prompter.answer = true;
    StubShell shell;
    shell.pick = picked;
    HelpFinder finder(settings, prompter, shell);
    finder.ShowHelp();
    EXPECT_EQ(
        prompter.questions,
        std::vector<std::string>{"Can not find the /Vorlatix.chm file. Do you want to try to find this file "
                                 "yourself?"});
    EXPECT_EQ(shell.opened, std::vector<std::string>{picked});
    EXPECT_TRUE(prompter.messages.empty());
    // The folder is kept, not the name of the picked file. A later search adds Vorlatix.chm to it,
    // so Manual.chm alone would not be found again and the test has to write a second file.
    const std::string stored = folder.Path("Manual.chm").parent_path().string();
    EXPECT_EQ(settings.GetProfileString("Settings", "HelpPath", ""), stored);

    // The next time the stored folder is where the help file is looked for.
    WriteFile(stored + "/Vorlatix.chm", kHelpBytes);
    finder.ShowHelp();
    EXPECT_EQ(shell.opened.back(), stored + "/Vorlatix.chm");
    // Still one pick after two calls: the second found its file without the dialog.
    EXPECT_EQ(shell.picks, 1);
}

// The name ends in .chm, so only the content can give the file away. It is refused before the
// shell is asked to open it.
TEST(HelpFinderTest, AFileWithoutTheSignatureIsNoHelpFile) {
    TempFolder folder{"vorlatix-help"};
    SettingsStore settings{folder.Path("Vorlatix.ini").string()};
    const std::string picked = folder.Path("notes.chm").string();
    WriteFile(picked, "<html>not compiled</html>");
    ScriptedPrompter prompter;
    prompter.answer = true;
    StubShell shell;
    shell.pick = picked;
    HelpFinder(settings, prompter, shell).ShowHelp();
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_EQ(prompter.messages,
              std::vector<std::string>{"The " + picked +
                                       " file is not a HTML Help file, or the file is corrupted."});
    // The fallback "none" comes back only when nothing was stored, so a refused file leaves the
    // setting untouched.
    EXPECT_EQ(settings.GetProfileString("Settings", "HelpPath", "none"), "none");
}

TEST(HelpFinderTest, NoOrACancelledDialogSaysWhereTheFileWasLookedFor) {
    // Two ways to give up: with false the dialog is never opened, with true it is opened once and
    // brings back nothing. Both end in the same message, which names the stored folder.
    for (const bool answer : {false, true}) {
        TempFolder folder{"vorlatix-help"};
        SettingsStore settings{folder.Path("Vorlatix.ini").string()};
        settings.WriteProfileString("Settings", "HelpPath", "/nowhere");
        ScriptedPrompter prompter;
        prompter.answer = answer;
        StubShell shell;
        HelpFinder(settings, prompter, shell).ShowHelp();
        EXPECT_EQ(shell.picks, answer ? 1 : 0);
        EXPECT_TRUE(shell.opened.empty());
        EXPECT_EQ(prompter.messages,
                  std::vector<std::string>{
                      "Can not find the /nowhere/Vorlatix.chm file. Check to see that the file "
                      "exists on your disk. If it doesn't, you need to reinstall it."});
    }
}

std::string NoViewerMessage(const std::string& path) {
    return "The " + path +
           " file is a HTML Help file, but nothing on this computer can show it. Install a viewer of HTML "
           "Help (.chm) files and try again.";
}

// The help file is where the settings say, or where the user found it, but the desktop has nothing to
// show it with: that is said, not that the file is missing or damaged. Only a folder whose file was
// shown is kept.
TEST(HelpFinderTest, AHelpFileThatNothingCanShowIsSaidToBeSo) {
    TempFolder folder{"vorlatix-help"};
    SettingsStore settings{folder.Path("Vorlatix.ini").string()};
    const std::string dir = folder.Path("Vorlatix.chm").parent_path().string();
    ScriptedPrompter prompter;
    prompter.answer = true;
    StubShell shell;
    shell.viewer = false;

    const std::string picked = folder.Path("Manual.chm").string();
    WriteFile(picked, kHelpBytes);
    shell.pick = picked;
    HelpFinder finder(settings, prompter, shell);
    finder.ShowHelp();
    EXPECT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(prompter.messages, std::vector<std::string>{NoViewerMessage(picked)});
    // The file was found and is a help file, yet its folder is not stored, since showing it
    // failed.
    EXPECT_EQ(settings.GetProfileString("Settings", "HelpPath", "none"), "none");

    settings.WriteProfileString("Settings", "HelpPath", dir.c_str());
    WriteFile(dir + "/Vorlatix.chm", kHelpBytes);
    // Only the messages are cleared. The questions and picks go on counting over both calls, so
    // the 1 expected of each below proves that the second call asked nothing and opened no dialog.
    prompter.messages.clear();
    finder.ShowHelp();
    EXPECT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(shell.picks, 1);
    EXPECT_EQ(shell.opened.back(), dir + "/Vorlatix.chm");
    EXPECT_EQ(prompter.messages, std::vector<std::string>{NoViewerMessage(dir + "/Vorlatix.chm")});
}

// Each case is the text of a settings file and the folder read from it. Section and key match in
// either case, and blanks around the key and the value are dropped along with the carriage return,
// while the blank inside "/srv/my help" stays. Quotes are taken off, and of two entries the last
// wins. A bare number, another section, an empty value and an empty file all give an empty folder.
TEST(HelpFinderTest, HelpPathIsReadAlsoWhenWrittenWithoutQuotes) {
    struct Case {
        const char* file;
        const char* folder;
    };
    for (const Case& c : {
             Case{"[Settings]\nHelpPath=/srv/help\n", "/srv/help"},
             Case{"[Options]\nMaxSkew=2\n[settings]\n  helppath = /srv/my help \r\n", "/srv/my help"},
             Case{"[Settings]\nHelpPath=\"/quoted\"\n", "/quoted"},
             Case{"[Settings]\nHelpPath=/first\nHelpPath=/second\n", "/second"},
             Case{"[Settings]\nHelpPath=12\n", ""},
             Case{"[Options]\nHelpPath=/elsewhere\n", ""},
             Case{"[Settings]\nHelpPath=\n", ""},
             Case{"", ""},
         }) {
        TempFolder folder{"vorlatix-help"};
        const std::string ini = folder.Path("Vorlatix.ini").string();
        WriteFile(ini, c.file);
        SettingsStore settings{ini};
        ScriptedPrompter prompter;
        StubShell shell;
        // The text of the settings file is printed on failure, to tell which case it was.
        EXPECT_EQ(HelpFinder(settings, prompter, shell).HelpFolder(), c.folder) << c.file;
    }

    // And the help file is looked for there.
    TempFolder folder{"vorlatix-help"};
    const std::string dir = folder.Path("Vorlatix.chm").parent_path().string();
    WriteFile(dir + "/Vorlatix.chm", kHelpBytes);
    const std::string ini = folder.Path("Vorlatix.ini").string();
    WriteFile(ini, "[Settings]\nHelpPath=" + dir + "\n");
    SettingsStore settings{ini};
    ScriptedPrompter prompter;
    StubShell shell;
    HelpFinder(settings, prompter, shell).ShowHelp();
    EXPECT_EQ(shell.opened, std::vector<std::string>{dir + "/Vorlatix.chm"});
    EXPECT_TRUE(prompter.questions.empty());
}
