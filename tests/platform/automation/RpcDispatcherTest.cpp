/*
 * Sends single JSON-RPC 2.0 lines to RpcDispatcher::HandleLine and mostly compares the reply as
 * text, so that member order and number spelling are checked along with the values. The fixture
 * joins a dispatcher to the shared test table and to a string stream that collects its
 * diagnostics, while Call, Result and Error build the lines sent and expected. Each Outcome
 * carries an optional reply, empty for notifications and blank lines, and an endSession flag that
 * a handler can raise.
 */
#include "platform/automation/RpcDispatcher.h"

#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/automation/RpcTestTable.h"

namespace {

// A line sent and the line answered; nothing for no answer.
struct Exchange {
    std::string request;
    std::optional<std::string> reply;
};

class RpcDispatcherTest : public ::testing::Test {
  protected:
    void ExpectExchanges(std::initializer_list<Exchange> exchanges) {
        // One dispatcher takes the whole list in order, so a failed exchange must leave it able to
        // answer the next.
        for (const Exchange& e : exchanges) {
            EXPECT_EQ(dispatcher_.HandleLine(e.request).reply, e.reply) << e.request;
        }
    }

    DispatchTable table_ = MakeRpcTestTable();
    std::ostringstream diagnostics_;
    // Declared last because it is built from the two members above: members are initialised in
    // declaration order and destroyed in reverse.
    RpcDispatcher dispatcher_{table_, diagnostics_};
};

// Both strings go in as raw text: params must already be JSON, and method must need no escaping.
// This lets a test send parameters of a wrong type or with broken bytes.
std::string Call(const std::string& method, const std::string& params, int id = 1) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" +
           params + "}";
}

// The id is JSON text, so a string id brings its own quotes and an absent one is passed as null.
std::string Result(const std::string& result, const std::string& id = "1") {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":)" + result + "}";
}

// The message is put between quotes unescaped, so one that holds quotes must come already escaped,
// as the jsonrpc cases do. Errors with a data member are written out whole by the tests instead.
std::string Error(int code, const std::string& message, const std::string& id = "1") {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"error":{"code":)" + std::to_string(code) +
           R"(,"message":")" + message + R"("}})";
}

}  // namespace

TEST_F(RpcDispatcherTest, CallsAnswerTheirResultsWithTheRequestId) {
    // Values take the declared type: true becomes 1 for a short, 0 and 5 become false and true for
    // a bool. A float is printed with the fewest digits that identify it, so 0.65f answers 0.65
    // and not the longer digits of its double value. A void result answers null. A method without
    // parameters may leave params out, the unknown member "extra" is ignored, and blanks around
    // the message or a trailing \r do no harm.
    ExpectExchanges({
        {Call("EchoShort", "[-32768]"), Result("-32768")},
        {Call("EchoShort", "[true]"), Result("1")},
        {Call("EchoLong", "[70000]"), Result("70000")},
        {Call("EchoBool", "[0]"), Result("false")},
        {Call("EchoBool", "[5]"), Result("true")},
        {Call("EchoFloat", "[0.65]"), Result("0.65")},
        {Call("EchoDouble", "[0.1]"), Result("0.1")},
        {Call("EchoString", R"(["caf\u00e9"])"), Result("\"caf\xC3\xA9\"")},
        {Call("EchoVariant", R"(["x"])"), Result("\"x\"")},
        {Call("GetSkew", "[]"), Result("0.65")},
        {Call("Add", "[2,3]"), Result("5")},
        {Call("Throw", "[0]"), Result("null")},
        {R"({"jsonrpc":"2.0","id":"abc","method":"getskew"})", Result("0.65", "\"abc\"")},
        {R"({"jsonrpc":"2.0","id":null,"method":"#8","params":[]})", Result("0.65", "null")},
        {R"({"method":"GetSkew","id":2.5,"jsonrpc":"2.0","extra":{}})", Result("0.65", "2.5")},
        {"  " + Call("GetSkew", "[]") + " \r", Result("0.65")},
    });
}

TEST_F(RpcDispatcherTest, IdsAreAnsweredExactlyAsTheyWereWritten) {
    struct Case {
        std::string sent;
        std::string answered;  // a number as sent, a string or null written from its value
    };
    const Case cases[] = {
        {"9007199254740993", "9007199254740993"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"-123456789012345678901234567890", "-123456789012345678901234567890"},
        {"18446744073709551616", "18446744073709551616"},
        {"-9223372036854775809", "-9223372036854775809"},
        {"0", "0"},
        {"-0", "-0"},
        {"1.5", "1.5"},
        {"1.50", "1.50"},
        {"-2.5e-3", "-2.5e-3"},
        {"1E5", "1E5"},
        {"1e308", "1e308"},
        {R"("str")", R"("str")"},
        {R"("caf\u00e9 \"q\"")", "\"caf\xC3\xA9 \\\"q\\\"\""},
        {"null", "null"},
    };
    for (const Case& c : cases) {
        // Each id passes through a success, a failed lookup and an invalid request, standing in
        // the middle, first and last in its message. The second puts blanks around it; the third
        // has another "id" nested in params, which must not be taken for the message's own.
        ExpectExchanges({
            {R"({"jsonrpc":"2.0","id":)" + c.sent + R"(,"method":"GetSkew"})", Result("0.65", c.answered)},
            {R"({ "id" : )" + c.sent + R"( ,"jsonrpc":"2.0","method":"NoSuchMethod"})",
             Error(-32601, "Method not found", c.answered)},
            {R"({"jsonrpc":"1.0","params":[{"id":7}],"id":)" + c.sent + "}",
             Error(-32600, R"(Invalid Request: jsonrpc must be \"2.0\")", c.answered)},
        });
    }
    ExpectExchanges({
        // The member the parser keeps: the last of that name, however its name is written.
        {R"({"jsonrpc":"2.0","id":1,"method":"GetSkew","\u0069d":12345678901234567890123})",
         Result("0.65", "12345678901234567890123")},
        {"\xEF\xBB\xBF"
         R"({"id":-0,"jsonrpc":"2.0","method":"GetSkew"})",
         Result("0.65", "-0")},
        // A number past a double's range does not parse at all.
        {R"({"jsonrpc":"2.0","id":1e400,"method":"GetSkew"})", Error(-32700, "Parse error", "null")},
    });
}

// The id comes back as sent when the message has one of a permitted type, and as null otherwise.
// An invalid request is answered even without an id, as the case with params 3 shows, because it
// does not count as a notification. An object is a permitted shape for params, so it fails later,
// as invalid parameters. Forty brackets pass the nesting limit of 32, and a stray "x" after a
// complete object spoils the whole message.
TEST_F(RpcDispatcherTest, EveryFailureHasItsErrorAnswer) {
    // The Throw cases show how exceptions map to codes: both memory exceptions answer -32002,
    // another std::exception answers -32603 with its what() text, and a thrown int answers -32603
    // without any. The result type is checked after the handler has run, so WrongResult fails
    // there and is not converted. Bytes that are not UTF-8 inside a string are reported as invalid
    // parameters with the id kept, unlike text that does not parse.
    ExpectExchanges({
        {"{", Error(-32700, "Parse error", "null")},
        {"nonsense", Error(-32700, "Parse error", "null")},
        {Call("GetSkew", "[]") + "x", Error(-32700, "Parse error", "null")},
        {std::string(40, '[') + std::string(40, ']'),
         Error(-32700, "Parse error: nested deeper than 32 levels", "null")},
        {"[]", Error(-32600, "Invalid Request: a message is one JSON object (no batches)", "null")},
        {"7", Error(-32600, "Invalid Request: a message is one JSON object (no batches)", "null")},
        {R"({"jsonrpc":"1.0","id":4,"method":"GetSkew"})",
         Error(-32600, R"(Invalid Request: jsonrpc must be \"2.0\")", "4")},
        {R"({"id":4,"method":"GetSkew"})", Error(-32600, R"(Invalid Request: jsonrpc must be \"2.0\")", "4")},
        {R"({"jsonrpc":"2.0","id":4})", Error(-32600, "Invalid Request: method must be a string", "4")},
        {R"({"jsonrpc":"2.0","id":4,"method":8})",
         Error(-32600, "Invalid Request: method must be a string", "4")},
        {R"({"jsonrpc":"2.0","id":[4],"method":"GetSkew"})",
         Error(-32600, "Invalid Request: id must be a string, a number or null", "null")},
        {R"({"jsonrpc":"2.0","id":4,"method":"GetSkew","params":3})",
         Error(-32600, "Invalid Request: params must be an array", "4")},
        {R"({"jsonrpc":"2.0","method":"GetSkew","params":3})",
         Error(-32600, "Invalid Request: params must be an array", "null")},
        {Call("NoSuchMethod", "[]"), Error(-32601, "Method not found")},
        {Call("#99", "[]"), Error(-32601, "Method not found")},
        {Call("GetSkew", "[1]"), Error(-32602, "Invalid params: GetSkew takes 0 parameters, not 1")},
        {Call("Add", "[1]"), Error(-32602, "Invalid params: Add takes 2 parameters, not 1")},
        {Call("EchoShort", "[]"), Error(-32602, "Invalid params: EchoShort takes 1 parameter, not 0")},
        {Call("EchoShort", "[32768]"),
         Error(-32602, "Invalid params: parameter 1 must be an integer in -32768..32767")},
        {Call("Add", R"([1,"2"])"),
         Error(-32602, "Invalid params: parameter 2 must be an integer in -32768..32767")},
        {Call("EchoShort", R"({"a":1})"),
         Error(-32602, "Invalid params: parameters go by position, in an array")},
        {Call("EchoString", R"(["\u0416"])"),
         Error(-32602, "Invalid params: parameter 1 holds a character outside the ANSI code page")},
        {Call("EchoString", "[\"a\xFF\"]"), Error(-32602, "Invalid params: the message is not valid UTF-8")},
        {Call("Throw", "[1]"),
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32001,"message":"Internal application error.","data":{"exception":"invalid_argument"}}})"},
        {Call("Throw", "[2]"),
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":"Out of memory.","data":{"exception":"out_of_memory"}}})"},
        {Call("Throw", "[3]"),
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":"Out of memory.","data":{"exception":"out_of_memory"}}})"},
        {Call("Throw", "[5]"),
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"Internal error: broken","data":{"exception":"exception"}}})"},
        {Call("Throw", "[6]"),
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"Internal error","data":{"exception":"unknown"}}})"},
        {Call("WrongResult", "[]"),
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"Internal error: WrongResult answered i32 for a bool result","data":{"exception":"exception"}}})"},
        {Call("NotYet", "[1]"),
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32003,"message":"Not implemented","data":{"method":"NotYet"}}})"},
    });
}

TEST_F(RpcDispatcherTest, AFileExceptionIsAnInternalErrorNamingItsKind) {
    // Parsed rather than compared as text, so the wording of the message stays open. Taking the
    // reply without a check relies on Call sending an id, which makes an answer due.
    Json reply = Json::parse(*dispatcher_.HandleLine(Call("Throw", "[4]")).reply);
    EXPECT_EQ(reply["error"]["code"], -32603);
    EXPECT_EQ(reply["error"]["data"]["exception"], "file");
}

TEST_F(RpcDispatcherTest, NotificationsAreRunButNeverAnswered) {
    // A request without an id is a notification. An unknown method, a wrong argument, parameters
    // in an object and a throwing handler all stay silent, and so do empty and blank lines.
    ExpectExchanges({
        {R"({"jsonrpc":"2.0","method":"GetSkew"})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":"NoSuchMethod","params":[]})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":"EchoShort","params":["x"]})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":"EchoShort","params":{"a":1}})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":"Throw","params":[1]})", std::nullopt},
        {"", std::nullopt},
        {" \t\r", std::nullopt},
    });
    // The failures still show, on the diagnostics channel only.
    EXPECT_NE(diagnostics_.str().find("NoSuchMethod"), std::string::npos);
    // This code can only come from the Throw notification, so it also proves that the handler was
    // run.
    EXPECT_NE(diagnostics_.str().find("-32001"), std::string::npos);

    // A notification can still end the session: the flag is set although there is no reply to
    // send.
    RpcDispatcher::Outcome closed = dispatcher_.HandleLine(R"({"jsonrpc":"2.0","method":"CloseApp"})");
    EXPECT_FALSE(closed.reply);
    EXPECT_TRUE(closed.endSession);
}

TEST_F(RpcDispatcherTest, AHandlerCanEndTheSessionAfterItsAnswer) {
    RpcDispatcher::Outcome closed = dispatcher_.HandleLine(Call("closeapp", "[]", 9));
    EXPECT_EQ(closed.reply, Result("null", "9"));
    EXPECT_TRUE(closed.endSession);
    // The flag belongs to one Outcome and not to the dispatcher, so the next line does not inherit
    // it.
    EXPECT_FALSE(dispatcher_.HandleLine(Call("GetSkew", "[]")).endSession);
}

TEST_F(RpcDispatcherTest, MethodsListsTheTableInDispatchIdOrder) {
    // No table entry can take this name, because DispatchTable::Add refuses "$methods"; the
    // dispatcher answers it from the table it was given.
    std::optional<std::string> reply = dispatcher_.HandleLine(Call("$methods", "[]", 3)).reply;
    ASSERT_TRUE(reply);
    Json methods = Json::parse(*reply)["result"];
    ASSERT_EQ(methods.size(), table_.Entries().size());
    // Ids in the test table run from 1 to 13 without gaps, so each index is one less than the id:
    // methods[6] is id 7.
    EXPECT_EQ(methods[0].dump(), R"({"name":"EchoShort","dispid":1,"params":["i16"],"result":"i16"})");
    EXPECT_EQ(methods[6].dump(),
              R"({"name":"EchoVariant","dispid":7,"params":["variant"],"result":"variant"})");
    EXPECT_EQ(methods[12].dump(), R"({"name":"Add","dispid":13,"params":["i16","i16"],"result":"i32"})");
    EXPECT_EQ(methods[10].dump(), R"({"name":"CloseApp","dispid":11,"params":[],"result":"void"})");

    // The name is in capitals and params is left out, but the id is again 3, so the reply must be
    // the same text.
    EXPECT_EQ(dispatcher_.HandleLine(R"({"jsonrpc":"2.0","id":3,"method":"$METHODS"})").reply, reply);
    EXPECT_EQ(dispatcher_.HandleLine(Call("$methods", "[1]")).reply,
              Error(-32602, "Invalid params: $methods takes 0 parameters, not 1"));
}

TEST_F(RpcDispatcherTest, OversizedMessagesAreRefusedWithoutAnId) {
    // The first number is the size of the message and the second the limit; the reply names only
    // the limit. No text is passed in, so there is no id to answer with.
    EXPECT_EQ(dispatcher_.RefuseOversized(2000000, 1048576),
              Error(-32600, "Invalid Request: message longer than 1048576 bytes", "null"));
}
