/*
 * Runs RpcServer over string streams and checks both what it writes and why it stops, after
 * testing how LineReader cuts a stream into lines. Serve puts the requests in an input stream, has
 * a dispatcher over the shared table handle them and returns the end reason from Run. Replies
 * collect in out_ and reports of skipped messages in diagnostics_. Run ends at the end of input,
 * when a handler asks for it or when the output fails.
 */
#include "platform/automation/RpcServer.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/automation/RpcTestTable.h"

namespace {

struct ReadCase {
    std::string input;
    std::vector<std::string> lines;  // "!" marks an oversized line
};

std::vector<std::string> ReadAll(const std::string& input, std::size_t limit) {
    std::istringstream in(input);
    LineReader reader(in, limit);
    std::vector<std::string> lines;
    // End is tested before a line is stored, so an empty line in the input is kept as an empty
    // string and not taken for the end.
    for (auto read = reader.Next(); read.status != LineReader::Status::End; read = reader.Next()) {
        lines.push_back(read.status == LineReader::Status::Oversized ? "!" : read.line);
    }
    return lines;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline adds no empty element after a final newline, so the vector holds one element for
    // each reply.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class RpcServerTest : public ::testing::Test {
  protected:
    // The input stream, dispatcher and server last only for this call. The table and both output
    // streams belong to the fixture, so a test can read the output after Run has returned or break
    // the stream before it starts.
    RpcServer::EndReason Serve(const std::string& input, std::size_t limit = LineReader::kMaxLineSize) {
        std::istringstream in(input);
        RpcDispatcher dispatcher(table_, diagnostics_);
        RpcServer server(dispatcher, in, out_, limit);
        return server.Run();
    }

    DispatchTable table_ = MakeRpcTestTable();
    std::ostringstream out_;
    std::ostringstream diagnostics_;
};

}  // namespace

TEST(LineReaderTest, LinesEndAtNewlinesAndLongOnesAreSkippedWhole) {
    // The same cases as for LineBuffer, so both must cut a text into the same lines. An oversized
    // line is skipped up to its newline: after "123456" the next read gives "1234" whole.
    const ReadCase cases[] = {
        {"", {}},
        {"a\nbc\n", {"a", "bc"}},
        {"a\r\nbc", {"a", "bc"}},
        {"\n\n", {"", ""}},
        {"12345\n123456\n1234\r\n12345\r\nx", {"12345", "!", "1234", "12345", "x"}},
        {"1234567890123\nok", {"!", "ok"}},
        {"1234567890123", {"!"}},
        {"1234\r\r\n", {"1234\r"}},
        {"12345\r\r\n", {"!"}},
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const ReadCase& c : cases) {
        EXPECT_EQ(ReadAll(c.input, 5), c.lines) << c.input;
    }
}

TEST(LineReaderTest, TheDefaultLimitIsOneMebibyte) {
    // A line of exactly the limit passes and one byte more is oversized; "end" shows that reading
    // picks up again behind it.
    std::string limit(LineReader::kMaxLineSize, 'x');
    std::vector<std::string> lines = ReadAll(limit + "\n" + limit + "x\nend\n", LineReader::kMaxLineSize);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), LineReader::kMaxLineSize);
    EXPECT_EQ(lines[1], "!");
    EXPECT_EQ(lines[2], "end");
}

TEST_F(RpcServerTest, AMixedStreamIsAnsweredInOrderAndTheServerGoesOn) {
    // The spaces take this line past the limit of 100 set below but leave it valid JSON, so only
    // its size can be the cause of the refusal. No reply carries id 2.
    std::string oversized = std::string(200, ' ') + R"({"jsonrpc":"2.0","id":2,"method":"GetSkew"})";
    // Seven lines go in: a call, broken JSON, a notification, an empty line, the oversized
    // message, a call that throws and a last call without a newline. The notification and the
    // empty line get no answer, which leaves five replies.
    std::string input = R"({"jsonrpc":"2.0","id":1,"method":"GetSkew"})"
                        "\n{broken\n"
                        R"({"jsonrpc":"2.0","method":"EchoShort","params":[1]})"
                        "\n\n" +
                        oversized +
                        "\n"
                        R"({"jsonrpc":"2.0","id":3,"method":"Throw","params":[1]})"
                        "\n"
                        R"({"jsonrpc":"2.0","id":4,"method":"Add","params":[40,2]})";
    EXPECT_EQ(Serve(input, 100), RpcServer::EndReason::EndOfInput);
    EXPECT_EQ(
        SplitLines(out_.str()),
        (std::vector<std::string>{
            R"({"jsonrpc":"2.0","id":1,"result":0.65})",
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})",
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: message longer than 100 bytes"}})",
            R"({"jsonrpc":"2.0","id":3,"error":{"code":-32001,"message":"Internal application error.","data":{"exception":"invalid_argument"}}})",
            R"({"jsonrpc":"2.0","id":4,"result":42})",
        }));
    // The diagnostics give the real size of the message, while the reply names the limit.
    EXPECT_NE(diagnostics_.str().find("skipped a message of " + std::to_string(oversized.size()) + " bytes"),
              std::string::npos);
}

TEST_F(RpcServerTest, EndOfInputEndsTheLoop) {
    EXPECT_EQ(Serve(""), RpcServer::EndReason::EndOfInput);
    EXPECT_EQ(out_.str(), "");
}

TEST_F(RpcServerTest, AHandlerAskingToEndStopsTheLoopAfterItsAnswer) {
    // The second request is already waiting in the stream when CloseApp is handled, so its missing
    // reply shows that the loop stopped there.
    std::string input = R"({"jsonrpc":"2.0","id":1,"method":"CloseApp"})"
                        "\n"
                        R"({"jsonrpc":"2.0","id":2,"method":"GetSkew"})"
                        "\n";
    EXPECT_EQ(Serve(input), RpcServer::EndReason::Requested);
    // Compared as one string, so that the newline ending the reply is checked too.
    EXPECT_EQ(out_.str(), "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":null}\n");
}

TEST_F(RpcServerTest, AClientThatStopsReadingEndsTheLoop) {
    // With badbit set, each write to the stream fails. The input holds a single request, yet the
    // reason must be OutputClosed and not EndOfInput.
    out_.setstate(std::ios::badbit);
    EXPECT_EQ(Serve(R"({"jsonrpc":"2.0","id":1,"method":"GetSkew"})"), RpcServer::EndReason::OutputClosed);
}
