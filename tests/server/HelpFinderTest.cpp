// The help command with a stand-in for the desktop: the help file where the settings say, the one the
// user picks when it is not there, a file that is no help file, and the user who gives up.
#include "server/HelpFinder.h"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/RefFixture.h"

namespace {

// Plays the user: it keeps the texts in the order they come and answers a question with the preset
// value. The default is No, so a test that wants the file dialog has to set answer first.
class ScriptedPrompter : public Prompter {
  public:
    void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
    bool AskYesNo(std::string_view text) override {
        questions.emplace_back(text);
        return answer;
    }
    bool answer = false;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
};

// Records what would reach the desktop. The viewer reports success whatever the path, so a viewer
// that fails to start is not covered here. A pick left without a value plays a cancelled dialog.
class StubShell : public HelpShell {
  public:
    bool OpenViewer(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    std::optional<std::string> PickHelpFile() override {
        // Counted whether or not a file is picked, so a cancelled dialog can be told from one that
        // was not opened.
        ++picks;
        return pick;
    }
    std::optional<std::string> pick;
    std::vector<std::string> opened;
    int picks = 0;
};

void WriteFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before ShowHelp looks at the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The explicit length 8 keeps the three zero bytes; without it the string would end after the
// fifth byte.
const std::string kHelpBytes = std::string("ITSF\x03\0\0\0", 8) + "help";

}  // namespace

TEST(HelpFinderTest, OpensTheHelpFileInTheStoredFolder) {
    TempFolder folder{"vorlatix-help"};
    SettingsStore settings{folder.Path("Vorlatix.ini").string()};
    const std::string dir = folder.Path("Vorlatix.chm").parent_path().string();
    settings.WriteProfileString("Settings", "HelpPath", dir.c_str());
    // Joined with a plain slash because the opened path is compared as text, not as a file system
    // path.
    const std::string file = dir + "/Vorlatix.chm";
    WriteFile(file, kHelpBytes);
    ScriptedPrompter prompter;
    StubShell shell;
    HelpFinder(settings, prompter, shell).ShowHelp();
    EXPECT_EQ(shell.opened, std::vector<std::string>{file});
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_TRUE(prompter.messages.empty());
}

// No HelpPath is stored at first, so the question shows nothing before the slash. The picked file
// is opened under its own name, but only its folder is stored.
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
    const std::string stored = folder.Path("Manual.chm").parent_path().string();
    EXPECT_EQ(settings.GetProfileString("Settings", "HelpPath", ""), stored);

    // The next time the stored folder is where the help file is looked for.
    WriteFile(stored + "/Vorlatix.chm", kHelpBytes);
    // Now the folder holds a file of the expected name, so the second run opens that one; picks
    // staying at 1 shows that no dialog came up again.
    finder.ShowHelp();
    EXPECT_EQ(shell.opened.back(), stored + "/Vorlatix.chm");
    EXPECT_EQ(shell.picks, 1);
}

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
    // Getting the fallback back shows that a rejected file leaves the setting unwritten.
    EXPECT_EQ(settings.GetProfileString("Settings", "HelpPath", "none"), "none");
}

TEST(HelpFinderTest, NoOrACancelledDialogSaysWhereTheFileWasLookedFor) {
    // Both rounds must end in the same message, so picks is what tells them apart: 0 after No, 1
    // after a dialog closed without a file. Folder, settings and prompter are made anew in each
    // round, so the message list holds one entry.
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
