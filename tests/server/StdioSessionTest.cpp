// The session on the event loop: a call that runs a loop of its own (a message box over the shown
// window) is answered whole before the next call is taken, even when that call arrives meanwhile.
#include "server/StdioSession.h"

#include <fcntl.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <optional>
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

// The end of input that comes while a call runs a loop of its own (a box) is told at once, so the loop
// can give way; the calls read before it are answered all the same. Forty calls pass the line limit, so
// the input is no longer read while the first runs and only its hang-up is seen.
TEST(StdioSessionTest, TheEndOfInputUnderACallsOwnLoopIsToldAtOnceAndTheCallsReadAreAnswered) {
    TheApplication();
    for (const int following : {1, 40}) {
        SCOPED_TRACE(following);
        int inEnds[2];
        int outEnds[2];
        ASSERT_EQ(pipe2(inEnds, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(outEnds, O_CLOEXEC | O_NONBLOCK), 0);
        QEventLoop* box = nullptr;
        DispatchTable table;
        table.Add({"Box", 1, {}, AutomationType::Void, [&](AutomationCall&) {
                       QEventLoop loop;
                       box = &loop;
                       // Only for a session that never tells: the test then fails instead of hanging.
                       QTimer::singleShot(5000, &loop, &QEventLoop::quit);
                       loop.exec();
                       box = nullptr;
                       return AutomationValue();
                   }});
        table.Add({"Next", 2, {}, AutomationType::Short, [](AutomationCall&) {
                       return AutomationValue::Short(7);
                   }});
        std::ostringstream diagnostics;
        RpcDispatcher dispatcher(table, diagnostics);
        std::optional<RpcServer::EndReason> reason;
        bool toldUnderTheBox = false;
        StdioSession session(
            dispatcher, inEnds[0], outEnds[1], -1,
            [&](RpcServer::EndReason why) {
                reason = why;
                toldUnderTheBox = box != nullptr;
                if (box != nullptr) {
                    box->quit();
                }
            },
            100);
        std::string calls = R"({"jsonrpc":"2.0","id":1,"method":"Box"})"
                            "\n";
        std::string expected = R"({"jsonrpc":"2.0","id":1,"result":null})"
                               "\n";
        for (int id = 2; id < 2 + following; ++id) {
            calls += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"Next"})" + "\n";
            expected += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"result":7})" + "\n";
        }
        ASSERT_EQ(write(inEnds[1], calls.data(), calls.size()), static_cast<ssize_t>(calls.size()));
        close(inEnds[1]);
        std::string answers;
        char piece[4096];
        for (int round = 0; round < 100 && answers.size() < expected.size(); ++round) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            for (ssize_t got; (got = read(outEnds[0], piece, sizeof piece)) > 0;) {
                answers.append(piece, static_cast<std::size_t>(got));
            }
        }
        EXPECT_EQ(reason, RpcServer::EndReason::EndOfInput);
        EXPECT_TRUE(toldUnderTheBox);
        EXPECT_EQ(answers, expected);
        for (int end : {inEnds[0], outEnds[0], outEnds[1]}) {
            close(end);
        }
    }
}
