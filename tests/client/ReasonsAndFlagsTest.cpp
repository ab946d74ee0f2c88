// What vorlatix-read says when a form or scan fails (the server's own reason, as a table's message or in
// the JSON document, with a hint when the options kept a scan from registering), and the option flags
// that it sets on the server before it loads anything.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/VorlatixClient.h"
#include "tests/client/ReadText.h"
#include "tests/platform/win/NonRegularFiles.h"
#include "tests/server/LiveServer.h"
#include "tools/RunProgram.h"

namespace {

// Gives the lines in the order they stand in the text, without their line ends; a last line that
// lacks a newline counts too, and an empty text gives an empty list.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Searching backwards from position 0 can match only at the very start, so a line that has
        // the prefix further along is left out.
        if (line.rfind(start, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

constexpr const char* kDemoForm = VORLATIX_DEMO_DIR "/form.json";
constexpr const char* kDemoFill = VORLATIX_DEMO_DIR "/fill.json";
// The opening of the client's own wording, used when the server gave no reason. Its bracket stays
// open because the tests only search for this beginning.
constexpr const char* kGuess = "(not a one-bit TIFF, BMP or PCX image";

// Gives each test a temporary folder with a fresh reference form in it. No settings file is made
// here, so a test that writes none to settings_ runs with every option at 0.
class ReasonsAndFlagsTest : public ::testing::Test {
  protected:
    // mkref reads the bitmap that mkform draws, so the order matters, and a failure of either ends
    // the test before its body. The server variable is set anew each time because one test below
    // points it at a script, and the environment outlasts a test within the same process.
    void SetUp() override {
        setenv("VORLATIX_SERVER", VORLATIX_SERVER, 1);
        ASSERT_EQ(RunProgram({VORLATIX_MKFORM, "--fields", kDemoForm, "--output", Path("form.pbm")}), 0);
        ASSERT_EQ(RunProgram(
                      {VORLATIX_MKREF, "--image", Path("form.pbm"), "--fields", kDemoForm, "--output", ref_}),
                  0);
    }

    std::string Path(const char* name) const { return folder_.Path(name).string(); }

    // A filled-in scan of the demo form, as mkscan's options make it lie.
    std::string Scan(const char* name, std::vector<std::string> options) {
        std::vector<std::string> mkscan{VORLATIX_MKSCAN, "--image", Path("form.pbm"), "--fields", kDemoForm,
                                        "--fill",        kDemoFill, "--seed",         "7",        "--output",
                                        Path(name)};
        // The case's own options come last, after the fixed ones.
        mkscan.insert(mkscan.end(), options.begin(), options.end());
        // EXPECT rather than ASSERT, since a fatal assertion can only stand in a function that
        // returns void. A failed mkscan is recorded, and the path is still returned.
        EXPECT_EQ(RunProgram(mkscan), 0);
        return Path(name);
    }

    // Runs vorlatix-read on the settings file as it is (none: a first start, every option 0).
    int Read(std::vector<std::string> arguments) {
        // Returns the exit status of vorlatix-read: 0 for a reading, 1 for a form or scan that
        // failed, 2 for bad usage. Each run writes to the same out.txt and err.txt, so Out() and
        // Err() have to be looked at before the next Read().
        setenv("VORLATIX_CONFIG", settings_.c_str(), 1);
        arguments.insert(arguments.begin(), VORLATIX_READ);
        return RunProgram(arguments, Path("out.txt"), Path("err.txt"));
    }
    std::string Out() const { return ReadText(folder_.Path("out.txt")); }
    std::string Err() const { return ReadText(folder_.Path("err.txt")); }

    // Must stay ahead of ref_ and settings_: members are initialised in the order of their
    // declaration, and both of those call Path(), which uses this folder.
    TempFolder folder_{"vorlatix-reasons"};
    const std::string ref_ = Path("form.ref");
    const std::string settings_ = Path("Vorlatix.ini");
};

struct FailingScan {
    const char* name;
    std::string path;
    // The server says why today; of the others it may say why, or the client's own wording stands.
    bool serverSaysWhy;
};

}  // namespace

// Whatever the server writes for a failed load, asked directly, is what vorlatix-read shows.
TEST_F(ReasonsAndFlagsTest, AFailedLoadShowsTheServersReason) {
    // In what this makes, entry 0 is the directory and entry 1 the FIFO; the table below and the
    // test after this one pick them by these indexes.
    const NonRegularFiles special(folder_.Path(""));
    ASSERT_TRUE(special.Made());
    const std::string gray = Path("gray.tif");
    // The form's own bitmap, unskewed, raised to 255 gray levels and stored as a TIFF: a real
    // image, but not a one-bit one.
    ASSERT_EQ(RunProgram({"pamdepth", "255", Path("form.pbm")}, Path("gray.pgm")), 0);
    ASSERT_EQ(RunProgram({"pamtotiff", "-lzw", Path("gray.pgm")}, gray), 0);
    std::ofstream(Path("garbage.tif")) << "II* this is not an image at all";
    const FailingScan scans[] = {
        {"FIFO", special.All()[1].path, true},
        {"directory", special.All()[0].path, true},
        {"character device", "/dev/null", true},
        {"missing file", Path("missing.tif"), false},
        {"eight-bit gray", gray, false},
        {"not an image", Path("garbage.tif"), false},
        {"skewed, MaxSkew 0", Scan("skewed.tif", {"--skew", "2"}), false},
    };
    for (const FailingScan& c : scans) {
        const std::string& scan = c.path;
        SCOPED_TRACE(c.name);
        // A new server and folder for each case, so that the errors collected from it belong to
        // this scan alone.
        TempFolder serverFolder("vorlatix-oracle");
        LiveServer server(serverFolder);
        ASSERT_TRUE(server.Started());
        // The form has to open first; only then does the FALSE of LoadDocForm below speak of the
        // scan.
        ASSERT_EQ(server.Call({{"jsonrpc", "2.0"}, {"id", 1}, {"method", "OpenRefForm"}, {"params", {ref_}}})
                      ->at("result"),
                  true);
        ASSERT_EQ(server.Call({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "LoadDocForm"}, {"params", {scan}}})
                      ->at("result"),
                  false);
        // May be empty for the cases that do not set serverSaysWhy. The checks below follow what
        // the server really wrote, so they hold whether or not it gives a reason.
        const std::vector<std::string> reason = LinesStartingWith(server.Errors(), "LoadDocForm: ");
        if (c.serverSaysWhy) {
            EXPECT_FALSE(reason.empty());
        }

        EXPECT_EQ(Read({ref_, scan}), 1);
        const std::string err = Err();
        EXPECT_NE(err.find("could not be read as a scan of " + ref_), std::string::npos) << err;
        for (const std::string& line : reason) {
            // In the table's message each line of the reason stands on its own line, indented by
            // two spaces.
            EXPECT_NE(err.find("\n  " + line + "\n"), std::string::npos) << err;
        }
        // An either-or in one check: the client's guess appears exactly when the server gave no
        // reason. For the FIFO the reason is there, so both sides are true and the guess must be
        // missing.
        EXPECT_EQ(err.find(kGuess) == std::string::npos, !reason.empty()) << err;
        EXPECT_TRUE(Out().empty());

        EXPECT_EQ(Read({"--json", ref_, scan}), 1);
        // With --json a failure is a document on stdout, whereas without it stdout stays empty, as
        // checked just above.
        const nlohmann::json failure = nlohmann::json::parse(Out());
        EXPECT_EQ(failure.at("form"), ref_);
        EXPECT_EQ(failure.at("scan"), scan);
        const std::string error = failure.at("error").get<std::string>();
        if (reason.empty()) {
            EXPECT_NE(error.find(kGuess), std::string::npos) << error;
        } else {
            // The JSON error holds the reason's lines with a newline between them, no indent and
            // none at the end.
            std::string joined;
            for (const std::string& line : reason) {
                joined += (joined.empty() ? "" : "\n") + line;
            }
            EXPECT_EQ(error, joined);
        }
        // A failed scan carries no values at all, not even an empty list of them.
        EXPECT_FALSE(failure.contains("fields"));
    }
}

TEST_F(ReasonsAndFlagsTest, AFormThatCannotBeOpenedShowsTheServersReason) {
    const NonRegularFiles special(folder_.Path(""));
    ASSERT_TRUE(special.Made());
    const std::string fifo = special.All()[1].path;
    const std::string reason = "OpenRefForm: " + fifo + ": not a regular file (a FIFO)";
    EXPECT_EQ(Read({fifo}), 1);
    EXPECT_NE(Err().find("is not a reference form that can be opened:\n  " + reason + "\n"),
              std::string::npos)
        << Err();
    // scan.tif is never made, yet the error is the form's: the form is opened first and its
    // failure ends the run.
    EXPECT_EQ(Read({"--json", fifo, Path("scan.tif")}), 1);
    const nlohmann::json failure = nlohmann::json::parse(Out());
    EXPECT_EQ(failure.at("error"), reason);
    EXPECT_EQ(failure.at("form"), fifo);
}

// Every line of a reason reaches the user, in its order, as vorlatix-read shows it and in the JSON.
TEST_F(ReasonsAndFlagsTest, AReasonOfSeveralLinesIsShownWhole) {
    const std::string server = Path("two-line-server");
    std::ofstream(server) << "#!/bin/sh\n"
                             "read request\n"
                             "echo 'OpenRefForm: form.ref: the first line of the reason' >&2\n"
                             "echo 'OpenRefForm: and its second line' >&2\n"
                             "echo '{\"jsonrpc\": \"2.0\", \"id\": 1, \"result\": false}'\n"
                             "read request || exit 0\n";
    ASSERT_EQ(chmod(server.c_str(), 0755), 0);
    // Replaces the real server that SetUp chose, for the rest of this test.
    setenv("VORLATIX_SERVER", server.c_str(), 1);
    const std::string first = "OpenRefForm: form.ref: the first line of the reason";
    const std::string second = "OpenRefForm: and its second line";

    EXPECT_EQ(Read({ref_}), 1);
    EXPECT_NE(Err().find("is not a reference form that can be opened:\n  " + first + "\n  " + second + "\n"),
              std::string::npos)
        << Err();
    EXPECT_EQ(Read({"--json", ref_}), 1);
    EXPECT_EQ(nlohmann::json::parse(Out()).at("error"), first + "\n" + second);
}

// What the server writes that is no call's reason, such as a settings file's complaint, still reaches
// the user, and stays out of the reason.
TEST_F(ReasonsAndFlagsTest, LinesThatAreNoReasonReachStderr) {
    const std::string complaint = "no '=' in the line; the line is ignored";
    // The bad line stands between the section and a good setting, so the server has to get past it
    // to reach MaxSkew.
    std::ofstream(settings_) << "[Options]\nthis is not a setting\nMaxSkew=3\n";
    const std::string fifo = Path("scan-fifo.tif");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);

    EXPECT_EQ(Read({"--json", ref_, fifo}), 1);
    // Compared whole rather than searched, which also shows that the complaint did not slip into
    // the reason.
    EXPECT_EQ(nlohmann::json::parse(Out()).at("error"),
              "LoadDocForm: " + fifo + ": not a regular file (a FIFO)");
    EXPECT_NE(Err().find(complaint), std::string::npos) << Err();

    // Written again so that the second run meets the bad line whatever the first run left in the
    // file. This scan lies 1 degree askew, within the MaxSkew of 3, so a successful reading passes
    // the complaint on as well.
    std::ofstream(settings_) << "[Options]\nthis is not a setting\nMaxSkew=3\n";
    EXPECT_EQ(Read({"--json", ref_, Scan("scan.tif", {"--skew", "1"})}), 0) << Err();
    EXPECT_NE(Err().find(complaint), std::string::npos) << Err();
}

// A server that writes far more on stderr in one call than a pipe holds is still answered, and all of
// its reason kept.
TEST_F(ReasonsAndFlagsTest, AReasonLongerThanAPipeHoldsDoesNotStopTheServer) {
    const HangGuard guard;
    const std::string server = Path("wordy-server");
    // Writes 5000 lines of about 62 bytes, some 309,000 bytes, where a Linux pipe holds 65,536 by
    // default. If the client waited for the answer without emptying stderr, the script would block
    // in echo and never answer, and both would wait for ever.
    std::ofstream(server) << "#!/bin/sh\n"
                             "read request\n"
                             "i=0\n"
                             "while [ $i -lt 5000 ]; do\n"
                             "  echo \"LoadDocForm: line $i of a reason that goes on and on and on\" >&2\n"
                             "  i=$((i + 1))\n"
                             "done\n"
                             "echo '{\"jsonrpc\": \"2.0\", \"id\": 1, \"result\": false}'\n"
                             "read request || exit 0\n";
    ASSERT_EQ(chmod(server.c_str(), 0755), 0);

    VorlatixClient client(server);
    EXPECT_FALSE(client.Call("LoadDocForm", {"scan.tif"}).get<bool>());
    const std::vector<std::string> reason = client.TakeReason();
    // Fatal, because front() and back() below are undefined on an empty list.
    ASSERT_EQ(reason.size(), 5000u);
    EXPECT_EQ(reason.front(), "LoadDocForm: line 0 of a reason that goes on and on and on");
    EXPECT_EQ(reason.back(), "LoadDocForm: line 4999 of a reason that goes on and on and on");
    // Taking the reason also clears it, so a second call finds nothing.
    EXPECT_TRUE(client.TakeReason().empty());
    EXPECT_EQ(client.Release(), 0);
}

// A call that succeeds leaves no reason behind, and one that fails leaves just its own lines.
TEST_F(ReasonsAndFlagsTest, TheClientClassKeepsAFailingCallsReason) {
    const std::string fifo = Path("scan-fifo.tif");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    VorlatixClient client(VORLATIX_SERVER);
    EXPECT_TRUE(client.Call("OpenRefForm", {ref_}).get<bool>());
    EXPECT_TRUE(client.TakeReason().empty());
    // The method is named in lower case on purpose: the server still finds it, and the client must
    // match the reason to the call although the line spells it "LoadDocForm".
    EXPECT_FALSE(client.Call("loaddocform", {fifo}).get<bool>());
    EXPECT_EQ(client.TakeReason(),
              std::vector<std::string>{"LoadDocForm: " + fifo + ": not a regular file (a FIFO)"});
    EXPECT_EQ(client.Release(), 0);
}

namespace {

struct FlagCase {
    const char* name;
    std::vector<std::string> mkscanOptions;
    std::vector<std::string> flags;
    // Whether the scan reads; when it does not, how the hint ends (nothing: no hint).
    bool reads;
    const char* hintEnd = nullptr;
    // This and the next field are compared only when the scan reads.
    bool upsideDown = false;
    bool similarityAboveWarning = true;
};

// Lets GoogleTest print a case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const FlagCase& c) {
    return out << c.name;
}

// There is no settings file in these tests, so an option without a flag is 0. Each hint names the
// one option in the way: the upside-down and scaled scans get --max-skew 3 so that skew is not the
// cause. A skew of 2 is measured as 2.1, beyond a MaxSkew of 1, and the hint proposes 3; a skew of
// 7 lies beyond the highest value the flag takes, 5, so no hint is given.
const FlagCase kFlagCases[] = {
    {"SkewedAtMaxSkewZero",
     {"--skew", "2"},
     {},
     false,
     "(MaxSkew is 0, so no skew is searched): try --max-skew 3"},
    {"SkewedWithMaxSkew", {"--skew", "2"}, {"--max-skew", "3"}, true},
    {"SkewedBeyondMaxSkew",
     {"--skew", "2"},
     {"--max-skew", "1"},
     false,
     "(the scan lies 2.1 degrees askew and MaxSkew is 1): try --max-skew 3"},
    {"SkewedBeyondEverySearch", {"--skew", "7"}, {}, false},
    {"UpsideDown",
     {"--rotate180", "--skew", "1"},
     {"--max-skew", "3"},
     false,
     "(the scan lies upside down and AutoOrient is off): try --auto-orient"},
    {"UpsideDownWithAutoOrient",
     {"--rotate180", "--skew", "1"},
     {"--max-skew", "3", "--auto-orient"},
     true,
     nullptr,
     true},
    {"Scaled",
     {"--scale-x", "1.04", "--scale-y", "0.97"},
     {"--max-skew", "3"},
     false,
     "(the scan is not at the form's scale and AutoScale is off): try --auto-scale"},
    {"ScaledWithAutoScale",
     {"--scale-x", "1.04", "--scale-y", "0.97"},
     {"--max-skew", "3", "--auto-scale"},
     true},
    // Noise that leaves a similarity of about 0.7, between the levels of 65 % and 80 %.
    {"NoisyAtWarningLevel2", {"--noise", "0.01", "11"}, {"--warning-level", "2"}, true, nullptr, false, true},
    {"NoisyAtWarningLevel3",
     {"--noise", "0.01", "11"},
     {"--warning-level", "3"},
     true,
     nullptr,
     false,
     false},
};

// Adds parameters to the plain fixture, so these cases share its form, Scan() and Read() while the
// TEST_F tests stay without parameters.
class FlagTest : public ReasonsAndFlagsTest, public ::testing::WithParamInterface<FlagCase> {};

}  // namespace

// Each case is read with --json first; a case that fails is then read again without it, to compare
// the two messages.
TEST_P(FlagTest, TheOptionFlagsDecideTheRegistration) {
    const FlagCase& c = GetParam();
    const std::string scan = Scan("scan.tif", c.mkscanOptions);
    std::vector<std::string> arguments = c.flags;
    arguments.insert(arguments.end(), {ref_, scan});
    std::vector<std::string> json = arguments;
    json.insert(json.begin(), "--json");

    ASSERT_EQ(Read(json), c.reads ? 0 : 1) << Err();
    const nlohmann::json reading = nlohmann::json::parse(Out());
    if (!c.reads) {
        EXPECT_TRUE(reading.contains("error"));
        // A missing hint reads as an empty string, so no hint and an empty one are treated alike.
        const std::string hint = reading.value("hint", "");
        if (c.hintEnd == nullptr) {
            EXPECT_EQ(hint, "");
        } else {
            // Only the end is compared, which leaves the wording before the bracket free.
            EXPECT_TRUE(hint.ends_with(c.hintEnd)) << hint;
        }
        // The table's message says the same.
        EXPECT_EQ(Read(arguments), 1);
        // Holds both ways: a hint in the JSON must also be on stderr, and without one there must
        // be no line that is just the program's name and colon.
        EXPECT_EQ(Err().find("vorlatix-read: " + hint + "\n") != std::string::npos, !hint.empty()) << Err();
        return;
    }
    EXPECT_EQ(reading.at("fields")[54].at("value"), "Vorlatix-128");
    EXPECT_EQ(reading.at("registration").at("upsideDown"), c.upsideDown);
    EXPECT_EQ(reading.at("registration").at("similarityAboveWarning"), c.similarityAboveWarning);
}

INSTANTIATE_TEST_SUITE_P(Scans, FlagTest, ::testing::ValuesIn(kFlagCases),
                         [](const ::testing::TestParamInfo<FlagCase>& info) { return info.param.name; });

// Each flag sets its option through the server's method, which keeps it in the settings file.
TEST_F(ReasonsAndFlagsTest, TheFlagsSetTheOptionsThatTheServerKeeps) {
    const struct {
        std::vector<std::string> flags;
        const char* kept;
    } cases[] = {
        {{"--max-skew", "5"}, "MaxSkew=5"},
        {{"--max-skew", "0"}, "MaxSkew=0"},
        {{"--auto-scale"}, "AutoScale=1"},
        {{"--auto-orient"}, "AutoOrient=1"},
        // Levels 1 to 3 are kept as 0 to 2.
        {{"--warning-level", "1"}, "WarningLevel=0"},
        {{"--warning-level", "3"}, "WarningLevel=2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        // Reset for every case to values that differ from each expected one, such as MaxSkew 3
        // against 5 and 0, or WarningLevel 1 against 0 and 2. A flag that changed nothing would
        // therefore fail.
        std::ofstream(settings_) << "[Options]\nAutoOrient=0\nAutoScale=0\nMaxSkew=3\nWarningLevel=1\n";
        std::vector<std::string> arguments = c.flags;
        // A form without a scan is enough: the run succeeds, and the options are stored all the
        // same.
        arguments.push_back(ref_);
        ASSERT_EQ(Read(arguments), 0) << Err();
        // The newlines on both sides make the whole line match, so that "MaxSkew=5" is not found
        // in a longer number.
        EXPECT_NE(ReadText(settings_).find(std::string("\n") + c.kept + "\n"), std::string::npos)
            << ReadText(settings_);
    }
}

TEST_F(ReasonsAndFlagsTest, AFlagWithABadValueGivesTheUsage) {
    // Covers a missing value, text, both sides of the range, a fraction, an empty string and a
    // number too large for 32 bits. The last two join flag and value with "=", which is refused;
    // their empty text is found in any output, so for them only the status, the usage and the
    // empty stdout count.
    const struct {
        std::vector<std::string> flags;
        const char* says;
    } cases[] = {
        {{"--max-skew"}, "--max-skew takes a whole number from 0 to 5\n"},
        {{"--max-skew", "x"}, "--max-skew takes a whole number from 0 to 5, not \"x\"\n"},
        {{"--max-skew", "6"}, "not \"6\""},
        {{"--max-skew", "-1"}, "not \"-1\""},
        {{"--max-skew", "2.5"}, "not \"2.5\""},
        {{"--max-skew", ""}, "not \"\""},
        {{"--max-skew", "99999999999"}, "not \"99999999999\""},
        {{"--warning-level", "0"}, "--warning-level takes a whole number from 1 to 3, not \"0\""},
        {{"--warning-level", "4"}, "not \"4\""},
        {{"--warning-level", "two"}, "not \"two\""},
        {{"--max-skew=3"}, ""},
        {{"--auto-scale=1"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags.back());
        // The form first, so that a flag at the end has no value.
        std::vector<std::string> arguments = c.flags;
        arguments.insert(arguments.begin(), ref_);
        // Status 2 sets a wrong command line apart from a form or scan that failed, which gives 1.
        EXPECT_EQ(Read(arguments), 2);
        EXPECT_NE(Err().find(c.says), std::string::npos) << Err();
        EXPECT_NE(Err().find("usage: vorlatix-read"), std::string::npos) << Err();
        EXPECT_TRUE(Out().empty());
    }
    // What no flag sets is said where the flags are.
    EXPECT_NE(Err().find("OMRThreshold"), std::string::npos) << Err();
}
