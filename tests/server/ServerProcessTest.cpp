#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/automation/Json.h"
#include "tests/server/RefFixture.h"

extern char** environ;

namespace {

struct ServerRun {
    int status = -1;
    std::vector<Json> replies;
    std::string errors;
};

// Runs vorlatix-server with the requests as its whole input, the settings file in `folder`, and answers
// its exit status, the reply lines of its output and its error output.
ServerRun RunServer(const TempFolder& folder, const std::vector<std::string>& arguments,
                    const std::vector<Json>& requests) {
    const std::string in = folder.Path("requests.jsonl").string();
    const std::string out = folder.Path("replies.jsonl").string();
    const std::string err = folder.Path("errors.txt").string();
    {
        std::ofstream requestFile(in);
        for (const Json& request : requests) {
            requestFile << request.dump() << '\n';
        }
    }
    setenv("VORLATIX_CONFIG", folder.Path("Vorlatix.ini").c_str(), 1);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv{VORLATIX_SERVER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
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
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) {
        return run;
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream replies(out);
    for (std::string line; std::getline(replies, line);) {
        run.replies.push_back(Json::parse(line));
    }
    std::stringstream errors;
    errors << std::ifstream(err).rdbuf();
    run.errors = errors.str();
    return run;
}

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
    const std::vector<Json> expected{true, 13, 3, "Parcel", nullptr, "Q1", nullptr};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(run.replies[i]["id"], i + 1);
        if (i == 4) {
            EXPECT_EQ(run.replies[i]["error"]["code"], -32001);
        } else {
            EXPECT_EQ(run.replies[i]["result"], expected[i]) << i;
        }
    }
    // The end of input released the object, which wrote its options back.
    std::stringstream settings;
    settings << std::ifstream(folder.Path("Vorlatix.ini")).rdbuf();
    EXPECT_NE(settings.str().find("MaxSkew=2"), std::string::npos) << settings.str();
}

TEST(ServerProcessTest, CloseAppAnswersAndEndsTheProcess) {
    TempFolder folder{"vorlatix-server"};
    for (const char* flag : {"-Automation", "/automation", "-EMBEDDING", "/Embedding", "--automation"}) {
        const ServerRun run = RunServer(folder, {flag}, {Request(1, "CloseApp"), Request(2, "GetNumFields")});
        EXPECT_EQ(run.status, 0) << flag;
        ASSERT_EQ(run.replies.size(), 1u) << flag;
        EXPECT_EQ(run.replies[0]["result"], nullptr) << flag;
    }
}

TEST(ServerProcessTest, WithoutASwitchItRefusesOnStderr) {
    TempFolder folder{"vorlatix-server"};
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"-Automate"},
          std::vector<std::string>{"Automation"}}) {
        const ServerRun run = RunServer(folder, arguments, {Request(1, "GetNumFields")});
        EXPECT_NE(run.status, 0);
        EXPECT_TRUE(run.replies.empty());
        EXPECT_NE(run.errors.find("window"), std::string::npos) << run.errors;
    }
}

}  // namespace
