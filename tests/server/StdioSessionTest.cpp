// The session on the event loop: a call that runs a loop of its own (a message box over the shown
// window) is answered whole before the next call is taken, even when that call arrives meanwhile.
#include "server/StdioSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/server/OffscreenApp.h"

TEST(StdioSessionTest, ACallThatRunsALoopOfItsOwnIsAnsweredBeforeTheNextIsTaken) {
    TheApplication();
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const std::string second = R"({"jsonrpc":"2.0","id":2,"method":"Second","params":[]})"
                               "\n";
    std::vector<std::string> events;
    DispatchTable table;
    table.Add({"First", 1, {}, AutomationType::Void, [&](AutomationCall&) {
                   events.push_back("first begins");
                   EXPECT_EQ(write(pipeEnds[1], second.data(), second.size()),
                             static_cast<ssize_t>(second.size()));
                   for (int i = 0; i < 10; ++i) {
                       QCoreApplication::processEvents();
                   }
                   events.push_back("first ends");
                   return AutomationValue();
               }});
    table.Add({"Second", 2, {}, AutomationType::Void, [&](AutomationCall&) {
                   events.push_back("second");
                   return AutomationValue();
               }});
    std::ostringstream diagnostics;
    RpcDispatcher dispatcher(table, diagnostics);
    int outEnds[2];
    ASSERT_EQ(pipe2(outEnds, O_CLOEXEC | O_NONBLOCK), 0);
    StdioSession session(dispatcher, pipeEnds[0], outEnds[1], -1, [](RpcServer::EndReason) {});
    const std::string first = R"({"jsonrpc":"2.0","id":1,"method":"First","params":[]})"
                              "\n";
    ASSERT_EQ(write(pipeEnds[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    for (int i = 0; i < 10 && events.size() < 3; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(events, (std::vector<std::string>{"first begins", "first ends", "second"}));
    char answers[4096];
    const ssize_t got = read(outEnds[0], answers, sizeof answers);
    EXPECT_EQ(
        std::string(answers, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":null}\n{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":null}\n");
    for (int end : {pipeEnds[0], pipeEnds[1], outEnds[0], outEnds[1]}) {
        close(end);
    }
}
