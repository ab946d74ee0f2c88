/*
 * Runs the server executable as a child process, talks to it in lines of JSON-RPC, and checks its
 * replies, exit status, error output and the settings it leaves on disk. A fixed list of requests
 * goes through RunServer, which hands over the whole input at once and looks at the results after
 * the process has ended. LiveServer is used where timing matters: signals, half-sent lines, full
 * pipes, or error text read between calls. Forms and scans are built first by the command line
 * tools in a temporary folder, which also holds the settings file. Environment variables changed
 * for a child are put back or removed afterwards, because the tests share one process.
 */
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/automation/Json.h"
#include "platform/win/FileReplacement.h"
#include "tests/forms/ScanFileBytes.h"
#include "tests/server/LiveServer.h"
#include "tests/server/RefFixture.h"
#include "tests/server/ScanFixture.h"
#include "tools/ScanTransform.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn, so whatever setenv
// changed before the spawn reaches the server.
extern char** environ;

namespace {

// What is left of a finished server. A status of -1 means that it could not be started or waited
// for, or that a signal killed it; a normal exit gives 0 to 255.
struct ServerRun {
    int status = -1;
    std::vector<Json> replies;
    std::string errors;
};

// Runs vorlatix-server with the requests as its whole input, the settings file in `folder`, and answers
// its exit status, the reply lines of its output and its error output.
ServerRun RunServer(const TempFolder& folder, const std::vector<std::string>& arguments,
                    const std::vector<Json>& requests) {
    // Plain files instead of pipes: the server can write any amount while nobody reads, and it
    // meets the end of its input after the last request.
    const std::string in = folder.Path("requests.jsonl").string();
    const std::string out = folder.Path("replies.jsonl").string();
    const std::string err = folder.Path("errors.txt").string();
    {
        // The block closes the stream, so the requests are on disk before the server opens the
        // file.
        std::ofstream requestFile(in);
        for (const Json& request : requests) {
            requestFile << request.dump() << '\n';
        }
    }
    // Set in this process because the child inherits its environment. The child has its own copy
    // once spawned, so the variable is removed again right after the spawn.
    setenv("VORLATIX_CONFIG", folder.Path("Vorlatix.ini").c_str(), 1);

    // These opens take place in the child and become its descriptors 0, 1 and 2. O_TRUNC matters
    // when a test calls RunServer several times with one folder: otherwise the tail of a longer
    // earlier output would be read as part of the new one.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv{VORLATIX_SERVER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Points into the strings of argv, so argv must not change or go away before the spawn. The
    // list has to end with a null pointer.
    std::vector<char*> rawArgv;
    for (std::string& argument : argv) {
        rawArgv.push_back(argument.data());
    }
    rawArgv.push_back(nullptr);
    ServerRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, VORLATIX_SERVER, &actions, nullptr, rawArgv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    unsetenv("VORLATIX_CONFIG");
    int status = 0;
    // When the spawn failed there is no child, and the short circuit skips the wait. The run then
    // goes back with status -1 and no replies, which the callers' checks report.
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) {
        return run;
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream replies(out);
    for (std::string line; std::getline(replies, line);) {
        run.replies.push_back(Json::parse(line));
    }
    std::stringstream errors;
    // Inserting an empty file sets the stream's fail bit, but str() still answers the empty
    // string, as wanted for a silent server.
    errors << std::ifstream(err).rdbuf();
    run.errors = errors.str();
    return run;
}

// Builds one JSON-RPC 2.0 call with positional parameters. A braced argument such as {99} becomes
// the array [99]; without one the call carries an empty array.
Json Request(int id, const char* method, Json params = Json::array()) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

TEST(ServerProcessTest, ServesTheFieldsOfAReferenceOverStdio) {
    TempFolder folder{"vorlatix-server"};
    const std::string ref = MakeEveryKindRef(folder);
    ASSERT_FALSE(ref.empty());
    const ServerRun run = RunServer(
        folder, {"/Automation"},
        {Request(1, "OpenRefForm", {ref}), Request(2, "GetNumFields"), Request(3, "GetFieldType", {10}),
         Request(4, "GetBarAttrName"), Request(5, "GetIndexCol", {99}), Request(6, "GetHeadText", {5}),
         Request(7, "SetMaxSkew", {-2})});
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.replies.size(), 7u) << run.errors;
    // One entry for each request, in order. The null at index 4 is only a placeholder: GetIndexCol
    // asks for field 99 of a form with thirteen, so that reply is checked for its error code
    // instead.
    const std::vector<Json> expected{true, 13, 3, "Parcel", nullptr, "Q1", nullptr};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Ids were given from 1, so the reply at index 0 must carry id 1; this also proves that
        // replies come in the order of the requests.
        EXPECT_EQ(run.replies[i]["id"], i + 1);
        if (i == 4) {
            EXPECT_EQ(run.replies[i]["error"]["code"], -32001);
        } else {
            EXPECT_EQ(run.replies[i]["result"], expected[i]) << i;
        }
    }
    // The end of input released the object, which wrote its options back.
    std::stringstream settings;
    // RunServer has waited for the process to exit, so the file is final here. SetMaxSkew was sent
    // -2 and the file is expected to hold 2.
    settings << std::ifstream(folder.Path("Vorlatix.ini")).rdbuf();
    EXPECT_NE(settings.str().find("MaxSkew=2"), std::string::npos) << settings.str();
}

TEST(ServerProcessTest, CloseAppAnswersAndEndsTheProcess) {
    TempFolder folder{"vorlatix-server"};
    // The switch is accepted with a dash, two dashes or a slash, and in any of these mixtures of
    // case. GetNumFields stands after CloseApp in the input, so exactly one reply shows that
    // nothing more is served once CloseApp is answered.
    for (const char* flag : {"-Automation", "/automation", "-EMBEDDING", "/Embedding", "--automation"}) {
        const ServerRun run = RunServer(folder, {flag}, {Request(1, "CloseApp"), Request(2, "GetNumFields")});
        EXPECT_EQ(run.status, 0) << flag;
        ASSERT_EQ(run.replies.size(), 1u) << flag;
        EXPECT_EQ(run.replies[0]["result"], nullptr) << flag;
    }
}

TEST(ServerProcessTest, StartedByHandWithoutADisplayItSaysSoOnStderr) {
    TempFolder folder{"vorlatix-server"};
    // The child would inherit these variables, and with one of them Qt could find a display or be
    // told to use a platform that needs none. The values are copied into strings because the
    // pointer from getenv need not stay valid after unsetenv.
    std::vector<std::pair<const char*, std::string>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (const char* value = std::getenv(name)) {
            saved.emplace_back(name, value);
            unsetenv(name);
        }
    }
    // No argument at all, a word that merely begins like the switch, and the right word without
    // its dash: none of them may start a session.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"-Automate"},
          std::vector<std::string>{"Automation"}}) {
        const ServerRun run = RunServer(folder, arguments, {Request(1, "GetNumFields")});
        // EXPECT and not ASSERT in this loop: a failed ASSERT would leave the test at once and
        // skip the restoring of the variables below, so later tests would run without them.
        EXPECT_NE(run.status, 0);
        EXPECT_TRUE(run.replies.empty());
        EXPECT_EQ(
            run.errors,
            "vorlatix-server: no display to open the window on; start with -Automation to serve a client\n");
    }
    for (const auto& [name, value] : saved) {
        setenv(name, value.c_str(), 1);
    }
}

TEST(ServerProcessTest, VersionPrintsTheBuildsVersionWithoutADisplayAndExitsZero) {
    TempFolder folder{"vorlatix-server"};
    const char* display = std::getenv("DISPLAY");
    // Keeps the text itself, since unsetenv follows. Afterwards the pointer serves only to tell
    // whether the variable was set, so that an unset DISPLAY is not turned into an empty one.
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    const int status =
        RunProgram({VORLATIX_SERVER, "--version"}, folder.Path("out.txt"), folder.Path("err.txt"));
    if (display != nullptr) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
    EXPECT_EQ(status, 0);
    std::stringstream out;
    out << std::ifstream(folder.Path("out.txt")).rdbuf();
    // The version macro must be a string literal, as the compiler joins it with its neighbours
    // into one.
    EXPECT_EQ(out.str(), "vorlatix-server " VORLATIX_VERSION "\n");
    EXPECT_EQ(std::filesystem::file_size(folder.Path("err.txt")), 0u);
}

TEST(ServerProcessTest, TheEndOfInputClosesTheServerWhileTheClientsBookIsOpen) {
    TempFolder folder{"vorlatix-server"};
    // No CloseApp is sent, so only the end of the input can end this server. RunServer waits
    // without a time limit, so a server that stayed for the open book would hang the test rather
    // than fail it.
    const ServerRun run =
        RunServer(folder, {"-Automation"},
                  {Request(1, "SetClientOpen", {true}), Request(2, "SetFromClient", {false}),
                   Request(3, "SetWndPos"), Request(4, "SetServerTitle", {"Book1.xls"})});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    ASSERT_EQ(run.replies.size(), 4u);
    for (const Json& reply : run.replies) {
        EXPECT_EQ(reply["result"], nullptr) << reply.dump();
    }
}

// Reads the file afresh at each call, so it must be called after the server has written it. A file
// that does not exist gives an empty string.
std::string SettingsText(const TempFolder& folder) {
    std::stringstream settings;
    settings << std::ifstream(folder.Path("Vorlatix.ini")).rdbuf();
    return settings.str();
}

TEST(ServerProcessTest, ATerminationSignalEndsTheSessionAsTheEndOfInputDoes) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempFolder folder{"vorlatix-server"};
        LiveServer server(folder);
        ASSERT_TRUE(server.Started());
        // Waiting for the answer before the signal is sent makes sure that the option has been
        // set; otherwise the signal could overtake the call and the settings would rightly lack
        // the value.
        const std::optional<Json> set = server.Call(Request(1, "SetMaxSkew", {4}));
        ASSERT_TRUE(set);
        EXPECT_EQ((*set)["result"], nullptr);
        ASSERT_EQ(kill(server.Pid(), signal), 0);
        EXPECT_EQ(server.WaitForExit(), 0) << server.Errors();
        // The object was released, and it wrote its options back.
        EXPECT_NE(SettingsText(folder).find("MaxSkew=4"), std::string::npos) << SettingsText(folder);
    }
}

// A server that starts removes what killed writers left beside the settings file and among the saved
// field images, though it then writes neither; what a live writer is writing stays.
TEST(ServerProcessTest, AStartRemovesTheTempFilesOfKilledWriters) {
    TempFolder folder{"vorlatix-server"};
    const std::string settings = folder.Path("Vorlatix.ini").string();
    // Compared byte for byte at the end, to show that the start cleans up around the settings file
    // without changing it.
    const std::string stored =
        "[Options]\nAutoOrient=1\nAutoScale=1\nMaxSkew=3\nOMRThreshold=0\nWarningLevel=1\n";
    std::ofstream(settings) << stored;
    const std::filesystem::path images = folder.Path("data") / "Halvorsten" / "Vorlatix";
    ASSERT_TRUE(std::filesystem::create_directories(images));
    // The child starts one replacement in each of the two places and then kills itself. SIGKILL
    // cannot be caught, so no destructor or exit handler removes the temporary files, and they
    // stay as a crashed writer would leave them.
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        BeginFileReplacement(settings);
        BeginFileReplacement((images / "qz_vorlatix_3.tif").string());
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    // This replacement belongs to the test process, which stays alive while the server runs, so
    // its temporary file is the one that must survive.
    FileReplacement live = BeginFileReplacement((images / "qz_vorlatix_4.tif").string());
    ASSERT_GE(live.descriptor, 0);
    // Lists the names that begin with a dot, which the temporary files have and the finished files
    // do not. The iterator itself leaves out the entries for the folder and its parent.
    auto names = [](const std::filesystem::path& at) {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(at)) {
            if (entry.path().filename().string().front() == '.') {
                found.push_back(entry.path().filename().string());
            }
        }
        return found;
    };
    // Before the start: one leftover beside the settings, and among the images one leftover and
    // the live file. Without this check the test would pass even if nothing had been there to
    // remove.
    ASSERT_EQ(names(folder.Path(".")).size(), 1u);
    ASSERT_EQ(names(images).size(), 2u);

    // Makes the server look for its saved images under the folder prepared above.
    setenv("XDG_DATA_HOME", folder.Path("data").c_str(), 1);
    // With no requests the server only starts and meets the end of its input, so the removal must
    // come from the start itself.
    const ServerRun run = RunServer(folder, {"-Automation"}, {});
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(names(folder.Path(".")), std::vector<std::string>{});
    EXPECT_EQ(names(images), std::vector<std::string>{std::filesystem::path(live.path).filename().string()});
    EXPECT_EQ(SettingsText(folder), stored);
    // Given up only now: abandoned before the server ran, the file would no longer count as being
    // written.
    AbandonFileReplacement(live);
}

TEST(ServerProcessTest, ACallInProgressWhenTheSignalComesIsAnsweredWhole) {
    TempFolder folder{"vorlatix-server"};
    LiveServer server(folder);
    ASSERT_TRUE(server.Started());
    // A pipe of one page, which the list of methods overflows: the server is still writing its answer
    // when the pipe is full.
    const int capacity = fcntl(server.Output(), F_SETPIPE_SZ, 4096);
    ASSERT_GT(capacity, 0);
    ASSERT_TRUE(server.Send(Request(7, "$methods")));
    // FIONREAD tells how many bytes wait in the pipe. The loop ends when they reach its capacity;
    // a server that exits instead would never fill it, and the check with WNOHANG stops the test
    // then.
    for (int queued = 0; queued < capacity;) {
        ASSERT_EQ(waitpid(server.Pid(), nullptr, WNOHANG), 0) << "the server ended early";
        ASSERT_EQ(ioctl(server.Output(), FIONREAD, &queued), 0);
        sched_yield();
    }
    ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
    // Reading makes room in the pipe, so the server can write the rest of an answer that was cut
    // in the middle when the signal came.
    const std::optional<std::string> answer = server.ReadLine();
    ASSERT_TRUE(answer);
    // Parsing without exceptions turns a truncated line into a value that is no object, so the
    // next check can report how many bytes arrived.
    const Json reply = Json::parse(*answer, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << answer->size() << " bytes of the answer came";
    EXPECT_EQ(reply["id"], 7);
    EXPECT_GT(reply["result"].size(), 90u);
    EXPECT_EQ(server.WaitForExit(), 0) << server.Errors();
}

// Sends `calls`, whose answers overflow the server's output pipe, and waits until the pipe is half full:
// the server is then answering, and soon waits for room.
bool FillOutputPipe(LiveServer& server, const std::string& calls) {
    // The pipe keeps its default size here. False means that the calls could not be sent or that
    // the server ended before the pipe was half full; waitpid answers 0 only while it still runs.
    const int capacity = fcntl(server.Output(), F_GETPIPE_SZ);
    if (capacity <= 0 || !server.SendBytes(calls)) {
        return false;
    }
    for (int queued = 0; queued < capacity / 2;) {
        if (waitpid(server.Pid(), nullptr, WNOHANG) != 0 || ioctl(server.Output(), FIONREAD, &queued) != 0) {
            return false;
        }
        sched_yield();
    }
    return true;
}

TEST(ServerProcessTest, ATerminationSignalEndsTheSessionOfAClientThatStopsReading) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TempFolder folder{"vorlatix-server"};
        LiveServer server(folder);
        ASSERT_TRUE(server.Started());
        // Far more answers than the pipe holds, and the client never reads one.
        std::string calls = Request(1, "SetMaxSkew", {4}).dump() + "\n";
        // Ids 2 to 39 make 38 method lists. SetMaxSkew stands first, so it is carried out before
        // the output blocks and its value can be looked for in the settings.
        for (int id = 2; id < 40; ++id) {
            calls += Request(id, "$methods").dump() + "\n";
        }
        ASSERT_TRUE(FillOutputPipe(server, calls));
        ASSERT_EQ(kill(server.Pid(), signal), 0);
        // A time limit, because a server stuck in writing to the full pipe would otherwise hold up
        // the test for good.
        EXPECT_EQ(server.ExitStatusWithin(std::chrono::seconds(5)), 0) << server.Errors();
        EXPECT_NE(SettingsText(folder).find("MaxSkew=4"), std::string::npos) << SettingsText(folder);
    }
}

// A line the client had not finished is its malformed message when the client ends its input there,
// but not when a signal ends the session.
TEST(ServerProcessTest, AHalfSentCallIsAnsweredOnlyWhenTheClientEndsItsInputThere) {
    // One way to end a session after a half-sent line. After the signal no further answer may
    // come; after the end of input exactly one, with the JSON-RPC parse error -32700.
    struct Ending {
        const char* name;
        bool bySignal;
        std::vector<Json> codesAfter;  // the error codes of the answers after the first
    };
    const Ending endings[] = {{"SIGTERM", true, {}}, {"the end of input", false, {-32700}}};
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        TempFolder folder{"vorlatix-server"};
        LiveServer server(folder);
        ASSERT_TRUE(server.Started());
        const std::string half = R"({"jsonrpc":"2.0","id":2,"method":"GetNu)";
        // The half line goes out together with the whole call before it, so it has been sent by
        // the time the first answer is read and the ending follows.
        ASSERT_TRUE(server.SendBytes(Request(1, "GetNumFields").dump() + "\n" + half));
        EXPECT_EQ(server.ReadLine(), R"({"jsonrpc":"2.0","id":1,"result":0})");
        if (ending.bySignal) {
            ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
        } else {
            server.CloseInput();
        }
        std::vector<Json> codes;
        // Reads until the output ends. A reply without an error would add a null to the list, so
        // an unexpected success fails the comparison as well.
        while (const std::optional<std::string> line = server.ReadLine()) {
            codes.push_back(Json::parse(*line)["error"]["code"]);
        }
        EXPECT_EQ(codes, ending.codesAfter);
        EXPECT_EQ(server.WaitForExit(), 0) << server.Errors();
    }
}

TEST(ServerProcessTest, IdsComeBackExactlyAsSent) {
    TempFolder folder{"vorlatix-server"};
    LiveServer server(folder);
    ASSERT_TRUE(server.Started());
    const std::string method = R"(,"method":"GetNumFields"})";
    // Values that a parsed number would not give back: 9007199254740993 is 2^53 + 1 and has no
    // exact double, the next two exceed 64 bits, and -0 and 1.50 would lose their spelling. Hence
    // the lines are put together and compared as text, not through Request and Json.
    for (const std::string id : {"9007199254740993", "123456789012345678901234567890",
                                 "-98765432109876543210987654321", "-0", "1.50", R"("7")", "null"}) {
        ASSERT_TRUE(server.SendLine(R"({"jsonrpc":"2.0","id":)" + id + method));
        EXPECT_EQ(server.ReadLine(), R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":0})");
    }
}

TEST(ServerProcessTest, AFifoNamedAsAFormOrAScanIsRefusedAtOnceWithItsReason) {
    TempFolder folder{"vorlatix-server"};
    const std::string ref = MakeEveryKindRef(folder);
    ASSERT_FALSE(ref.empty());
    const std::string fifo = folder.Path("scan.tif").string();
    // Opening a FIFO to read waits until someone opens it to write, and nobody does here. A server
    // that simply opened the path would never answer.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    LiveServer server(folder);
    ASSERT_TRUE(server.Started());
    // If no reply came, value_or gives a null Json, whose "result" is null too; the comparison
    // then fails without an empty optional being read.
    EXPECT_EQ(server.Call(Request(1, "OpenRefForm", {ref})).value_or(nullptr)["result"], true);
    EXPECT_EQ(server.Call(Request(2, "OpenRefForm", {fifo})).value_or(nullptr)["result"], false);
    EXPECT_EQ(server.Call(Request(3, "LoadDocForm", {fifo})).value_or(nullptr)["result"], false);
    // Still 13: the refused OpenRefForm has left the earlier form open.
    EXPECT_EQ(server.Call(Request(4, "GetNumFields")).value_or(nullptr)["result"], 13);
    ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
    EXPECT_EQ(server.WaitForExit(), 0);
    EXPECT_EQ(server.Errors(), "OpenRefForm: " + fifo + ": not a regular file (a FIFO)\n" +
                                   "LoadDocForm: " + fifo + ": not a regular file (a FIFO)\n");
}

std::string FileBytes(const std::string& path) {
    std::stringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

// The stream is a temporary that closes at the end of its statement, so the file is complete when
// its path is returned.
std::string WriteFile(const TempFolder& folder, const char* name, const std::string& bytes) {
    const std::string path = folder.Path(name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Copies four bytes in the machine's own byte order; memcpy because the offset need not be
// aligned. The caller must see to it that offset + 4 lies within the bytes.
LONG Int32At(const std::string& bytes, std::size_t offset) {
    LONG value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// A scan of the form that MakeRef wrote under `name`, filled in as `fill` says, as a G4 TIFF file;
// empty when mkscan failed.
std::string ScanFile(const TempFolder& folder, const char* name, const char* scan, const std::string& fill,
                     const std::vector<std::string>& options = {}) {
    // Takes the image and description that stand beside the form as `name`.pbm and `name`.json.
    // The fill goes to a name made from the scan's, such as blank.tif.json, so it does not
    // overwrite the description blank.json.
    const std::string base = folder.Path(name).string();
    const std::string output = folder.Path(scan).string();
    std::ofstream(output + ".json") << fill;
    std::vector<std::string> arguments{VORLATIX_MKSCAN,  "--image",      base + ".pbm",
                                       "--fields",       base + ".json", "--fill",
                                       output + ".json", "--output",     output};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunProgram(arguments) == 0 ? output : std::string();
}

// Every refusal of a form, a scan or a registration is a line on stderr that names its cause, while the
// answers stay what they always were.
TEST(ServerProcessTest, AFailedLoadOrRegistrationSaysWhyOnStderr) {
    TempFolder folder{"vorlatix-server"};
    const auto [ref, scan] = MakeScanFormFiles(folder);
    ASSERT_FALSE(ref.empty());
    ASSERT_FALSE(scan.empty());
    // A skew of 1.5 lies between the two limits set below, so the same scan is refused with
    // MaxSkew 0 and registered with MaxSkew 3.
    const std::string skewed = ScanFile(folder, "scanform", "skewed.tif", ScanFormFill(), {"--skew", "1.5"});
    ASSERT_FALSE(skewed.empty());

    // A blank page: nothing on it to register by.
    ASSERT_TRUE(WritePbm(folder.Path("blank.pbm").string(), MakeBlankPbm(850, 1100)));
    std::ofstream(folder.Path("blank.json")) << R"({"fields": []})";
    const std::string blank = ScanFile(folder, "blank", "blank.tif", "{}");
    ASSERT_FALSE(blank.empty());

    // A ruled page whose second field reaches one row below it.
    PbmImage page = MakeBlankPbm(1600, 400);
    // Uneven gaps, 90 and 210 rows here and 580 and 940 columns below, so that the ruling does not
    // also fit itself upside down.
    for (const LONG row : {50, 140, 350}) {
        FillRect(page, {20, row, 1580, row + 2});
    }
    for (const LONG column : {40, 620, 1560}) {
        FillRect(page, {column, 20, column + 2, 380});
    }
    const std::string below = MakeRef(folder, "below", "Vorlatix3.6:Below", R"([
        {"id": 1, "rect": [100, 60, 140, 100], "kind": "data"},
        {"id": 2, "rect": [100, 360, 140, 401], "kind": "data"}])",
                                      page);
    ASSERT_FALSE(below.empty());
    const std::string belowScan = ScanFile(folder, "below", "below.tif", "{}");
    ASSERT_FALSE(belowScan.empty());

    // Damaged copies of the form: its signature, its name cut off, and more fields than it holds.
    const std::string bytes = FileBytes(ref);
    // The name's length stands at 48 and the name at 52, followed by one more byte. Then come
    // records of 51 bytes, as many as the counts at 28 and 32 together, and then the field table.
    // With a name of 10 and counts of 2 and 3 the table starts at 52 + 10 + 1 + 5 * 51 = 318.
    const LONG nameLength = Int32At(bytes, 48);
    const std::size_t fieldTableAt = 52 + static_cast<std::size_t>(nameLength) + 1 +
                                     static_cast<std::size_t>(Int32At(bytes, 28) + Int32At(bytes, 32)) * 51;
    const std::string unsignedRef = WriteFile(folder, "unsigned.ref", "X" + bytes.substr(1));
    // Keeps the length at 48 to 51 but no byte of the name, so the name and the byte after it are
    // missing: nameLength + 1 in the expected message.
    const std::string nameless = WriteFile(folder, "nameless.ref", bytes.substr(0, 52));
    std::string manyFields = bytes;
    const LONG claimedFields = 100000;
    // The field count stands 3 bytes into the table and the fields follow at 7. With 2000 bytes
    // left after that, 100000 fields would lack 3800000 - 2000 = 3798000 bytes.
    std::memcpy(manyFields.data() + fieldTableAt + 3, &claimedFields, 4);
    const std::string overcounted = WriteFile(folder, "overcounted.ref", manyFields);
    // A field takes at least 38 bytes.
    const std::size_t missing = 100000 * 38 - (bytes.size() - fieldTableAt - 7);

    struct Call {
        const char* method;
        Json params;
        Json answer;
        std::string line;  // what stderr says of it; nothing for a call that did not fail
    };
    // The order matters, as one server takes all the calls and keeps its state between them. The
    // first two need it without a form and without a scan. The blank scan stays loaded although it
    // cannot be registered, so RedoRegister fails for the same reason and there are no field
    // images to save. Field 1 in the last messages counts from zero: it is the field with id 2.
    const Call calls[] = {
        {"LoadDocForm", {scan}, false, "LoadDocForm: no reference form is open"},
        {"RedoRegister", Json::array(), false, "RedoRegister: no scan is loaded"},
        {"OpenRefForm",
         {unsignedRef},
         false,
         "OpenRefForm: " + unsignedRef + ": not a reference form (bad signature)"},
        {"OpenRefForm",
         {nameless},
         false,
         "OpenRefForm: " + nameless + ": name ends " + std::to_string(nameLength + 1) + " bytes early"},
        {"OpenRefForm",
         {overcounted},
         false,
         "OpenRefForm: " + overcounted + ": field table ends " + std::to_string(missing) + " bytes early"},
        {"OpenRefForm", {ref}, true, ""},
        {"LoadDocForm", {scan}, true, ""},
        {"SetMaxSkew", {0}, nullptr, ""},
        {"LoadDocForm",
         {skewed},
         false,
         "LoadDocForm: no line found on the scan (MaxSkew is 0: no skew is searched)"},
        {"SetMaxSkew", {3}, nullptr, ""},
        {"LoadDocForm", {skewed}, true, ""},
        {"LoadDocForm", {blank}, false, "LoadDocForm: no line found on the scan"},
        {"RedoRegister", Json::array(), false, "RedoRegister: no line found on the scan"},
        {"SaveImageToFile", {0}, false, "SaveImageToFile: no field images (no scan is cut out)"},
        {"OpenRefForm", {below}, true, ""},
        {"LoadDocForm", {belowScan}, false, "LoadDocForm: field 1 lies outside the scan"},
        {"RedoRegister", Json::array(), true, "RedoRegister: field 1 lies outside the scan"},
    };
    LiveServer server(folder);
    ASSERT_TRUE(server.Started());
    // The error output seen so far. It only grows, so what follows this prefix is what the latest
    // call wrote.
    std::string said;
    int id = 0;
    for (const Call& call : calls) {
        SCOPED_TRACE(std::string(call.method) + " " + call.params.dump());
        EXPECT_EQ(server.Call(Request(++id, call.method, call.params)).value_or(nullptr)["result"],
                  call.answer);
        // The line is written before the answer goes out.
        const std::string errors = server.Errors();
        // An ASSERT, because the substr below throws when the output is shorter than what was seen
        // before.
        ASSERT_EQ(errors.substr(0, said.size()), said);
        EXPECT_EQ(errors.substr(said.size()), call.line.empty() ? "" : call.line + "\n");
        said = errors;
    }
}

TEST(ServerProcessTest, AScanThatCannotBeReadIsRefusedWithOneLineSayingWhy) {
    TempFolder folder{"vorlatix-server"};
    const std::string ref = MakeEveryKindRef(folder);
    ASSERT_FALSE(ref.empty());
    const auto write = [&folder](const char* name, const std::vector<BYTE>& bytes) {
        const std::string path = folder.Path(name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    // The header promises 64 by 10 pixels, at one bit each 8 bytes a row and 80 in all. Only 50
    // are there, so 30 are missing.
    const std::string cut = write("cut.bmp", scanbytes::Bmp(64, 10, 50));
    // Refused for its content: the ending .tif does not make it an image.
    const std::string text = write("notes.tif", {'n', 'o', 't', 'e', 's'});
    // The strip is declared with 80 bytes and holds 30, which leaves it 50 short.
    const std::string strip = write("cut.tif", scanbytes::Tiff(64, 10, 80, 30));
    LiveServer server(folder);
    ASSERT_TRUE(server.Started());
    // The form has to be open first; without one LoadDocForm would be refused for that reason and
    // the files would not be the cause reported.
    EXPECT_EQ(server.Call(Request(1, "OpenRefForm", {ref})).value_or(nullptr)["result"], true);
    EXPECT_EQ(server.Call(Request(2, "LoadDocForm", {cut})).value_or(nullptr)["result"], false);
    EXPECT_EQ(server.Call(Request(3, "LoadDocForm", {text})).value_or(nullptr)["result"], false);
    EXPECT_EQ(server.Call(Request(4, "LoadDocForm", {strip})).value_or(nullptr)["result"], false);
    ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
    EXPECT_EQ(server.WaitForExit(), 0);
    EXPECT_EQ(server.Errors(), "LoadDocForm: " + cut + ": BMP pixel data ends 30 bytes early\n" +
                                   "LoadDocForm: " + text + ": not a TIFF, BMP or PCX file\n" +
                                   "LoadDocForm: " + strip +
                                   ": row 0 cannot be read: strip 0 ends 50 bytes early\n");
}

}  // namespace

TEST(ServerProcessTest, TheWindowsMethodsAnswerOverStdio) {
    TempFolder folder{"vorlatix-server"};
    const auto [ref, scan] = MakeScanFormFiles(folder);
    ASSERT_FALSE(ref.empty());
    ASSERT_FALSE(scan.empty());
    // The window stays hidden and is drawn off screen: no display is needed.
    const ServerRun run = RunServer(
        folder, {"-Automation"},
        {Request(1, "OpenRefForm", {ref}), Request(2, "ZoomOut"), Request(3, "LoadDocForm", {scan}),
         Request(4, "DisplayFormImage"), Request(5, "HighlightSelGroup", {ScanForm::kColour + 1}),
         Request(6, "HighlightSelRgn", {ScanForm::kData + 1}), Request(7, "ScrollView", {1, -1}),
         Request(8, "ScrollViewX", {2}), Request(9, "ScrollViewY", {-2}), Request(10, "ZoomIn"),
         Request(11, "HighlightSelGroup", {0}), Request(12, "ScrollView", {1}), Request(13, "GetNumFields")});
    EXPECT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(run.replies.size(), 13u) << run.errors;
    // The first eleven calls are valid. Those at index 0 and 2 load the form and the scan and
    // answer true; the others return nothing, which is a null result.
    for (std::size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(run.replies[i]["id"], i + 1);
        const Json expected = i == 0 || i == 2 ? Json(true) : Json(nullptr);
        EXPECT_EQ(run.replies[i]["result"], expected) << run.replies[i].dump();
    }
    // ScrollView was given two values before and has only one here, which is the JSON-RPC error
    // for invalid parameters. The call after it is still answered, so the error does not end the
    // session.
    EXPECT_EQ(run.replies[11]["error"]["code"], -32602) << "a missing parameter";
    EXPECT_EQ(run.replies[12]["result"], ScanForm::kFieldCount);
}
