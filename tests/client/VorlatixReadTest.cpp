/*
 * Runs the vorlatix-read program and the VorlatixClient class against a server, using a reference
 * form generated for the test. The fixture sets the environment and makes the form first. The
 * command-line tests then start the program with its two output streams sent to files, and check
 * its exit status and those files. The client tests skip the program and call the server's methods
 * from the test process, one at a time or as a pipeline, ending with Release. One further test
 * checks a text conversion and needs neither program nor form.
 */
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/FormReading.h"
#include "client/VorlatixClient.h"
#include "tests/client/ReadText.h"
#include "tests/platform/win/NonRegularFiles.h"
#include "tests/server/RefFixture.h"
#include "tools/RunProgram.h"

namespace {

class VorlatixReadTest : public ::testing::Test {
  protected:
    // The quoted names are the environment variables; the bare VORLATIX_SERVER is a macro from the
    // build. The last argument, 1, replaces a value already set in the caller's environment. A
    // failed ASSERT here makes gtest skip the test body, so no test runs without a form.
    void SetUp() override {
        setenv("VORLATIX_SERVER", VORLATIX_SERVER, 1);
        setenv("VORLATIX_CONFIG", folder_.Path("settings.ini").c_str(), 1);
        ref_ = MakeEveryKindRef(folder_);
        ASSERT_FALSE(ref_.empty());
    }

    // The arguments come by value, so putting the program's path in front changes only the copy.
    // Both output files are the same on each call, so a test must look at them before calling
    // again.
    int Read(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), VORLATIX_READ);
        return RunProgram(arguments, folder_.Path("out.txt"), folder_.Path("err.txt"));
    }

    TempFolder folder_{"vorlatix-read"};
    std::string ref_;
};

}  // namespace

TEST_F(VorlatixReadTest, ListsTheFieldsOfAReferenceForm) {
    ASSERT_EQ(Read({"--json", ref_}), 0) << ReadText(folder_.Path("err.txt"));
    const nlohmann::json listing = nlohmann::json::parse(ReadText(folder_.Path("out.txt")));
    const nlohmann::json& fields = listing.at("fields");
    // Fatal, because the list is const and nlohmann's const operator[] does not check an index;
    // the lines below reach up to index 11.
    ASSERT_EQ(fields.size(), 13u);
    EXPECT_EQ(fields[0]["kind"], "data");
    EXPECT_EQ(fields[1]["kind"], "checkbox");
    EXPECT_EQ(fields[10]["kind"], "barcode");
    EXPECT_EQ(fields[11]["kind"], "linear");
    EXPECT_EQ(fields[0]["attributes"]["name"], "Surname");
    EXPECT_EQ(fields[0]["attributes"]["inputMessage"], "Your surname");
    EXPECT_EQ(fields[2]["attributes"]["description"], "B");
    EXPECT_EQ(fields[2]["attributes"]["groupName"], "Q1");
    EXPECT_EQ(fields[2]["attributes"]["yesNoStyle"], 2);
    // The boxes of one single-select group fill one column.
    EXPECT_EQ(fields[1]["column"], fields[3]["column"]);
    EXPECT_NE(fields[0]["column"], fields[1]["column"]);

    ASSERT_EQ(Read({ref_}), 0);
    const std::string table = ReadText(folder_.Path("out.txt"));
    EXPECT_NE(table.find("index kind"), std::string::npos);
    EXPECT_NE(table.find("barcode"), std::string::npos);
    // The columns padded to their widths, whatever the lengths of the texts in them.
    std::vector<std::string> lines;
    std::istringstream rows(table);
    for (std::string line; std::getline(rows, line);) {
        lines.push_back(line);
    }
    // One heading line and 13 fields make 14 lines, so field n is on line n + 1: field 10 is
    // lines[11].
    ASSERT_EQ(lines.size(), 14u) << table;
    EXPECT_EQ(lines[0], "index kind           column head                         attributes");
    // The columns start at offsets 0, 6, 21 and 28 in each line. The attributes are the same
    // compact JSON as in the listing read above.
    EXPECT_EQ(lines[1],
              "0     data           1      Surname                      " + fields[0]["attributes"].dump());
    EXPECT_EQ(lines[11],
              "10    barcode        6      Parcel                       " + fields[10]["attributes"].dump());
}

// Status 1 means the arguments were accepted but a file could not be used; status 2 means the
// arguments themselves were wrong: none, an unknown option, or more than a form and a scan.
TEST_F(VorlatixReadTest, FailuresGiveAMessageAndANonZeroStatus) {
    EXPECT_EQ(Read({folder_.Path("missing.ref").string()}), 1);
    EXPECT_NE(ReadText(folder_.Path("err.txt")).find("not a reference form"), std::string::npos);
    EXPECT_EQ(Read({}), 2);
    EXPECT_EQ(Read({"--bogus", ref_}), 2);
    EXPECT_EQ(Read({ref_, "scan.tif", "third"}), 2);

    EXPECT_EQ(Read({ref_, folder_.Path("missing.tif").string()}), 1);
    EXPECT_NE(ReadText(folder_.Path("err.txt")).find("could not be read as a scan"), std::string::npos);
    // The form was good and only the scan was missing, yet no partial listing may reach the
    // output.
    EXPECT_TRUE(ReadText(folder_.Path("out.txt")).empty());
}

TEST_F(VorlatixReadTest, VersionPrintsTheBuildsVersionAndExitsZero) {
    EXPECT_EQ(Read({"--version"}), 0);
    EXPECT_EQ(ReadText(folder_.Path("out.txt")), "vorlatix-read " VORLATIX_VERSION "\n");
    EXPECT_TRUE(ReadText(folder_.Path("err.txt")).empty());
    // Among other arguments it is not a command.
    EXPECT_EQ(Read({"--version", ref_}), 2);
}

TEST(FormReadingTest, LinearPositionsHaveThreeDecimalsAndMinusOneIsUnreadable) {
    EXPECT_EQ(FormReading::LinearText(0.5), "0.500");
    EXPECT_EQ(FormReading::LinearText(0.7), "0.700");
    EXPECT_EQ(FormReading::LinearText(0.0), "0.000");
    // Minus one is a marker and not a position, so it must not come out as "-1.000"; 0.0 above is
    // a real position.
    EXPECT_EQ(FormReading::LinearText(-1.0), "unreadable");
}

TEST_F(VorlatixReadTest, TheClientClassCallsMethodsAndReleasesTheServer) {
    VorlatixClient client(VorlatixClient::DefaultServerPath());
    EXPECT_TRUE(client.Call("OpenRefForm", {ref_}).get<bool>());
    EXPECT_EQ(client.Call("GetNumFields").get<int>(), 13);
    try {
        // With 13 fields the valid indexes are 0 to 12.
        client.Call("GetFieldType", {99});
        FAIL() << "an index outside the field list is an error";
    } catch (const ClientError& e) {
        EXPECT_EQ(e.code(), -32001);
    }
    EXPECT_THROW(client.Call("NoSuchMethod"), ClientError);
    EXPECT_EQ(client.Release(), 0);
    // A released client refuses further calls.
    EXPECT_THROW(client.Call("GetNumFields"), ClientError);
}

// Far more calls in flight than the pipes hold either way: the client writes while it reads, and every
// answer is the one of its own call, in order.
TEST_F(VorlatixReadTest, PipelinedCallsAreAnsweredInOrderHoweverManyAreInFlight) {
    // Two full pipes would block the test instead of failing it, so the guard is made before the
    // client.
    const HangGuard guard;
    VorlatixClient client(VorlatixClient::DefaultServerPath());
    ASSERT_TRUE(client.Call("OpenRefForm", {ref_}).get<bool>());
    std::vector<nlohmann::json> columns;
    std::vector<nlohmann::json> heads;
    // The expected answers are fetched by single calls first, so the pipeline is compared with the
    // plain path.
    for (int index = 0; index < 13; ++index) {
        columns.push_back(client.Call("GetIndexCol", {index}));
        heads.push_back(client.Call("GetHeadText", {index}));
    }
    constexpr int kCalls = 20000;
    std::vector<VorlatixClient::PipelinedCall> calls;
    for (int i = 0; i < kCalls; ++i) {
        // Even calls ask for a column and odd ones for a head, both for field (i / 2) % 13. Calls
        // 0 and 1 are about field 0, calls 2 and 3 about field 1, and call 26 is back at field 0.
        // An answer shifted by one place therefore meets the wrong kind of value.
        calls.push_back({i % 2 == 0 ? "GetIndexCol" : "GetHeadText", {(i / 2) % 13}});
    }
    const std::vector<nlohmann::json> answers = client.CallAll(calls);
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) {
        const std::vector<nlohmann::json>& expected = i % 2 == 0 ? columns : heads;
        ASSERT_EQ(answers[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>((i / 2) % 13)])
            << i;
    }
    EXPECT_TRUE(client.TakeReason().empty());
    EXPECT_EQ(client.Release(), 0);
}

// The reasons of failing calls among others are kept in their order; an error answer is thrown once
// every answer is in, and the calls after it are answered as their own.
TEST_F(VorlatixReadTest, APipelineKeepsItsReasonsAndStaysInStepAfterAnError) {
    const std::string missing = folder_.Path("missing.ref").string();
    VorlatixClient client(VorlatixClient::DefaultServerPath());
    // A call that answers false is no error: CallAll returns normally and the false stands in its
    // own place.
    const std::vector<nlohmann::json> answers = client.CallAll(
        {{"OpenRefForm", {missing}}, {"GetMaxSkew"}, {"LoadDocForm", {"scan.tif"}}, {"GetNumFields"}});
    EXPECT_EQ(answers, (std::vector<nlohmann::json>{false, client.Call("GetMaxSkew"), false, 0}));
    // The reasons of the first batch were never taken, yet just the two of this batch are expected
    // below.
    client.CallAll({{"OpenRefForm", {missing}}, {"GetMaxSkew"}, {"LoadDocForm", {"scan.tif"}}});
    EXPECT_EQ(client.TakeReason(),
              (std::vector<std::string>{
                  "OpenRefForm: " + missing + ": cannot be opened (no such file or directory)",
                  "LoadDocForm: no reference form is open"}));

    ASSERT_TRUE(client.Call("OpenRefForm", {ref_}).get<bool>());
    try {
        // Two calls fail here, but one exception comes out. If answers were left unread after it,
        // the GetNumFields below would receive one of them instead of 13.
        client.CallAll({{"GetNumFields"}, {"GetFieldType", {99}}, {"GetFieldType", {98}}, {"GetMaxSkew"}});
        FAIL() << "an index outside the field list is an error";
    } catch (const ClientError& e) {
        EXPECT_EQ(e.code(), -32001);
        EXPECT_EQ(std::string(e.what()).rfind("GetFieldType: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(client.Call("GetNumFields").get<int>(), 13);
    EXPECT_EQ(client.CallAll({}), std::vector<nlohmann::json>{});
    EXPECT_EQ(client.Release(), 0);
}
