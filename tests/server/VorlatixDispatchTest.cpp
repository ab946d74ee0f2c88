/*
 * Checks the table that maps method names and dispatch ids to the document, without a process or a
 * pipe. The fixture builds a document, its table and a dispatcher, and Call sends one JSON line
 * through the dispatcher and parses the reply, so names, parameter conversion, results and error
 * codes are tested together. Many getters take no index and read the field that an earlier call
 * made current, so the lists of steps depend on their order. The forms and scans come from the
 * shared fixtures and lie in the temporary folder of the test.
 */
#include "server/VorlatixDispatch.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/automation/Json.h"
#include "platform/automation/RpcDispatcher.h"
#include "tests/server/RefFixture.h"
#include "tests/server/ScanFixture.h"

namespace {

// Swallows the document's messages, so that a test neither waits for an answer nor needs a window.
class SilentPrompter : public Prompter {
  public:
    void ShowMessage(std::string_view) override {}
};

// The members are built in the order written, and each is handed to one below it: folder,
// settings, document, table, dispatcher. Moving one up would pass on an object that does not exist
// yet. They are destroyed in the reverse order, so the document goes while its settings and
// prompter still live.
class VorlatixDispatchTest : public ::testing::Test {
  protected:
    // The reply to one call, parsed.
    Json Call(const std::string& method, const Json& params = Json::array()) {
        // Each call gets a new id, and the request goes through its text form, so the tests cover
        // the parsing of a line as well.
        const Json request{{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", params}};
        const RpcDispatcher::Outcome outcome = dispatcher_.HandleLine(request.dump());
        // Without a reply this answers a null Json.
        return outcome.reply ? Json::parse(*outcome.reply) : Json();
    }

    TempFolder folder_{"vorlatix-dispatch"};
    SettingsStore settings_{folder_.Path("Vorlatix.ini").string()};
    SilentPrompter prompter_;
    CVorlatixDoc doc_{settings_, prompter_};
    DispatchTable table_ = MakeVorlatixDispatchTable(doc_);
    std::ostringstream diagnostics_;
    RpcDispatcher dispatcher_{table_, diagnostics_};
    int id_ = 0;
};

TEST_F(VorlatixDispatchTest, ListsAllMethodsByDispatchId) {
    ASSERT_EQ(table_.Entries().size(), 93u);
    // The ids run from 1 without gaps in the order of the table, so entry i has id i + 1 and the
    // last of the 93 entries has id 93.
    for (std::size_t i = 0; i < table_.Entries().size(); ++i) {
        EXPECT_EQ(table_.Entries()[i].dispid, static_cast<DISPID>(i + 1));
    }
    struct Case {
        DISPID dispid;
        const char* name;
        std::vector<AutomationType> params;
        AutomationType result;
        // Tells whether the entry has a handler. ScrollView is listed with its parameters but has
        // none in this table, and a call to it is answered with error -32003.
        bool built;
    };
    using T = AutomationType;
    for (const Case& c :
         {Case{1, "OpenRefForm", {T::String}, T::Bool, true},
          Case{2, "LoadDocForm", {T::String}, T::Bool, true},
          Case{31, "GetDtattrErrTitle", {}, T::String, true}, Case{48, "GetSimilarity", {}, T::Double, true},
          Case{59, "GetSettingLevel", {}, T::Float, true},
          Case{60, "ScrollView", {T::Short, T::Short}, T::Void, false},
          Case{80, "GetGroupArrayChkboxValue", {T::Short}, T::Variant, true},
          Case{90, "SaveImageToFile", {T::Short}, T::Bool, true},
          Case{92, "GetLanguageID", {T::Short}, T::Long, true},
          Case{93, "GetSavedImageTempPath", {T::Short}, T::String, true}}) {
        const DispatchEntry* entry = table_.FindById(c.dispid);
        // An ASSERT, because the lines below use the pointer.
        ASSERT_NE(entry, nullptr) << c.dispid;
        EXPECT_EQ(entry->name, c.name);
        EXPECT_EQ(entry->params, c.params) << c.name;
        EXPECT_EQ(entry->result, c.result) << c.name;
        EXPECT_EQ(static_cast<bool>(entry->handler), c.built) << c.name;
    }
}

TEST_F(VorlatixDispatchTest, AnswersTheFieldMethodsOfAFormWithEveryKind) {
    const std::string ref = MakeEveryKindRef(folder_);
    ASSERT_FALSE(ref.empty());
    ASSERT_EQ(Call("OpenRefForm", {ref})["result"], true);

    // In order: the getters read what the calls before them made current.
    struct Step {
        const char* method;
        Json params;
        Json expected;
    };
    // Some methods take a column and others a field. Column 2 holds two groups of three boxes,
    // fields 1 to 3 and 4 to 6. So GetIndexField of column 2 gives 1, the end of the group of
    // field 1 is 3, and the end of its whole group array is 6. A getter without an index follows
    // the call that selects its field: after GetFieldType of field 4 the list is "D,E,F", the
    // second group.
    const std::vector<Step> steps{
        {"GetNumFields", Json::array(), 13},
        {"GetIndexField", {2}, 1},
        {"GetIndexField", {8}, 0},
        {"IsGroupArray", {2}, true},
        {"GetCkAttrDesc", Json::array(), "A"},
        {"IsGroupArray", {1}, false},
        {"GetDtAttrName", Json::array(), "Surname"},
        {"GetEndIndexColInGroupArray", {2}, 2},
        {"GetEndIndexColInGroupArray", {3}, 4},
        {"GetEndIndexFieldInGroupArray", {1}, 6},
        {"GetEndIndexFieldInGroupArray", {9}, 9},
        {"GetEndIndexInThisGroup", {1}, 3},
        {"GetEndIndexInThisGroup", {0}, -1},
        {"GetEndIndexInThisGroup", {9}, 9},
        {"GetFieldType", {4}, 2},
        {"GetSingleSelCkboxListStr", Json::array(), "D,E,F"},
        {"GetHeadText", {0}, "Surname"},
        {"GetHeadText", {5}, "Q1"},
        {"GetHeadText", {9}, "Single"},
        {"GetHeadText", {10}, "Parcel"},
        {"GetHeadText", {11}, "Satisfaction"},
        {"IsSingleSelGroup", {1}, true},
        {"IsSingleSelGroup", {7}, false},
        {"IsSingleSelGroup", {0}, false},
        {"GetCkboxType", {7}, 2},
        {"GetCkboxType", {12}, 3},
        {"GetCkboxType", {0}, 0},
        {"IsForDetectingComments", {7}, true},
        {"IsForDetectingComments", {8}, false},
        {"GetFieldName", {3}, ""},
        {"GetFieldType", {0}, 1},
        {"GetDtAttrShowInput", Json::array(), true},
        {"GetDtAttrInputTitle", Json::array(), "Enter"},
        {"GetDtAttrInputMsg", Json::array(), "Your surname"},
        {"GetDtAttrType", Json::array(), 2},
        {"GetDtAttrDataEq", Json::array(), 3},
        {"GetDtAttrFormu1", Json::array(), "=1"},
        {"GetDtAttrFormu2", Json::array(), "=9"},
        {"GetDtAttrIgBlank", Json::array(), true},
        {"GetDtAttrShowErr", Json::array(), true},
        {"GetDtAttrErrStyle", Json::array(), 2},
        {"GetDtattrErrTitle", Json::array(), "Oops"},
        {"GetDtAttrErrMsg", Json::array(), "Bad"},
        {"GetOCR", {0}, true},
        {"GetLanguageID", {0}, 21},
        {"GetFieldType", {10}, 3},
        {"GetBarAttrName", Json::array(), "Parcel"},
        {"GetBarAttrType", Json::array(), 4},
        {"GetBarAttrShowInput", Json::array(), true},
        {"GetBarAttrInputTitle", Json::array(), "BT"},
        {"GetBarAttrInputMsg", Json::array(), "BM"},
        {"GetFieldType", {11}, 7},
        {"GetLinearAttrName", Json::array(), "Satisfaction"},
        {"GetLinearAttrType", Json::array(), 7},
        {"GetLinearAttrShowInput", Json::array(), true},
        {"GetLinearAttrInputTitle", Json::array(), "LT"},
        {"GetLinearAttrInputMsg", Json::array(), "LM"},
        // A barcode record stands in for the data record with the fields they share.
        {"IsChkbox", {10}, false},
        {"GetDtAttrName", Json::array(), "Parcel"},
        {"GetDtAttrType", Json::array(), 4},
        {"GetDtAttrInputTitle", Json::array(), "BT"},
        {"GetDtAttrFormu1", Json::array(), ""},
        {"GetDtAttrDataEq", Json::array(), 0},
        {"GetDtAttrShowErr", Json::array(), false},
        {"IsChkbox", {9}, true},
        {"GetCkAttrDesc", Json::array(), "Single"},
        {"GetCkAttrValueInx", Json::array(), 5},
        {"GetYesNoStr", Json::array(), "True, "},
        {"GetCkAttrGroupIndex", Json::array(), 0},
        {"GetCkAttrType", Json::array(), 0},
        {"GetCkAttrShowInput", Json::array(), true},
        {"GetCkAttrInputTitle", Json::array(), "CT"},
        {"GetCkAttrInputMsg", Json::array(), "CM"},
        {"SetCurField", {2}, nullptr},
        {"GetCkAttrDesc", Json::array(), "B"},
        {"GetCkAttrGroupName", Json::array(), "Q1"},
        {"GetCkAttrGroupIndex", Json::array(), 1},
        {"GetCkAttrType", Json::array(), 1},
        {"GetYesNoStr", Json::array(), "Y,N"},
        // SetCurField leaves the current index at field 9.
        {"GetSingleSelCkboxListStr", Json::array(), "Single"},
        {"GetOCR", {1}, false},
        {"GetLanguageID", {1}, 0},
        {"GetDtAttrName", Json::array(), "Parcel"},
        {"GetFieldType", {0}, 1},
        {"GetSingleSelCkboxListStr", Json::array(), ""},
    };
    for (const Step& step : steps) {
        const Json reply = Call(step.method, step.params);
        EXPECT_EQ(reply["result"], step.expected) << step.method << step.params.dump() << " " << reply.dump();
    }

    // One column for each field index: field 0 is in column 1, the six boxes of fields 1 to 6
    // share column 2, and field 12 is in no column, which is answered as 0.
    const std::vector<int> columns{1, 2, 2, 2, 2, 2, 2, 3, 4, 5, 6, 7, 0};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(Call("GetIndexCol", {i})["result"], columns[i]) << i;
    }
}

TEST_F(VorlatixDispatchTest, TheOptionSettersReachTheDocumentAndTheGettersReadItBack) {
    // In order, each option set one way and then the other while the others stay, so that a getter
    // answering another option's value shows.
    struct Step {
        const char* method;
        Json params;
        Json expected;
    };
    // The sign of the largest skew is dropped and its size is limited to 5, so -9 comes back as 5.
    // The setting level is a float and is compared exactly: it has to be written as 0.8, since the
    // same float widened to a double would read 0.800000011920929.
    const std::vector<Step> steps{
        {"SetOrient", {1}, nullptr},
        {"SetAutoScale", {0}, nullptr},
        {"IsAutoOrient", Json::array(), true},
        {"IsAutoScale", Json::array(), false},
        {"SetOrient", {0}, nullptr},
        {"SetAutoScale", {1}, nullptr},
        {"IsAutoOrient", Json::array(), false},
        {"IsAutoScale", Json::array(), true},
        {"SetMaxSkew", {4}, nullptr},
        {"GetMaxSkew", Json::array(), 4},
        {"SetMaxSkew", {-9}, nullptr},
        {"GetMaxSkew", Json::array(), 5},
        // Fixed when the document is made, from the largest skew it read then.
        {"IsMaxSkew", Json::array(), false},
        {"SetWarningLevel", {3}, nullptr},
        {"GetSettingLevel", Json::array(), 0.8},
        {"SetWarningLevel", {1}, nullptr},
        {"GetSettingLevel", Json::array(), 0.5},
        {"GetMaxSkew", Json::array(), 5},
        {"IsAutoOrient", Json::array(), false},
    };
    for (const Step& step : steps) {
        const Json reply = Call(step.method, step.params);
        EXPECT_EQ(reply["result"], step.expected) << step.method << step.params.dump() << " " << reply.dump();
    }
}

TEST_F(VorlatixDispatchTest, ErrorsReachTheClientAndTheObjectGoesOn) {
    ASSERT_TRUE(Call("OpenRefForm", {MakeEveryKindRef(folder_)})["result"]);
    struct Case {
        const char* method;
        Json params;
        int code;
    };
    // The form has fields 0 to 12, so 13 is the first index past the end, and the document refuses
    // it with -32001. 32767 still fits a short and gets as far as the document, while 40000 does
    // not fit and fails as a parameter with -32602, like a wrong type or a wrong number of
    // parameters. An unknown method gives -32601, and a listed one without a handler gives -32003.
    for (const Case& c : {Case{"GetIndexCol", {13}, -32001}, Case{"GetHeadText", {-1}, -32001},
                          Case{"IsChkbox", {32767}, -32001}, Case{"ScrollView", {1, 2}, -32003},
                          Case{"ZoomIn", Json::array(), -32003}, Case{"GetFieldValue", {13}, -32001},
                          Case{"NoSuchMethod", Json::array(), -32601}, Case{"GetIndexCol", {1, 2}, -32602},
                          Case{"GetIndexCol", {"one"}, -32602}, Case{"GetIndexCol", {40000}, -32602}}) {
        const Json reply = Call(c.method, c.params);
        EXPECT_EQ(reply["error"]["code"], c.code) << c.method << " " << reply.dump();
    }
    EXPECT_EQ(Call("GetIndexCol", {13})["error"]["data"]["exception"], "invalid_argument");
    // Method names match without regard to case, and the form is still open after the errors
    // above.
    EXPECT_EQ(Call("getnumfields")["result"], 13);
}

TEST_F(VorlatixDispatchTest, AnswersTheResultsAndValuesOfARegisteredScan) {
    const std::string ref = MakeScanFormRef(folder_);
    ASSERT_FALSE(ref.empty());
    const std::optional<PbmImage> scan = MakeScan(folder_, "scanform", ScanFormFill());
    ASSERT_TRUE(scan);
    ASSERT_EQ(Call("OpenRefForm", {ref})["result"], true);
    // Asked before a scan is loaded, so the similarity is 0 and registering again is refused. The
    // same two calls succeed further down.
    EXPECT_EQ(Call("GetSimilarity")["result"], 0.0) << "no scan yet";
    EXPECT_EQ(Call("RedoRegister")["result"], false);
    // These options have to be in place before the load, which registers the scan with them.
    Call("SetWarningLevel", {2});
    Call("SetMaxSkew", {3});
    Call("SetAutoScale", {1});
    // Hands the image straight to the document, so that no scan file has to be read.
    ASSERT_TRUE(doc_.LoadDocFormWith(ImageOf(*scan)));

    using namespace ScanForm;
    // GetGroupArrayChkboxValue takes a column where the other value methods here take a field. The
    // four groups of the grid share this column, and their marks 3, 1, 0 and 2 are joined to
    // "3102".
    const SHORT grid = doc_.GetIndexCol(kIdGrid);
    struct Step {
        const char* method;
        Json params;
        Json expected;
    };
    const std::vector<Step> steps{
        {"CheckSimilarity", Json::array(), true},
        {"GetSkew", Json::array(), 0.0},
        {"GetXOffset", Json::array(), 0},
        {"GetYOffset", Json::array(), 0},
        {"GetScaleFactorX", Json::array(), 1.0},
        {"GetScaleFactorY", Json::array(), 1.0},
        {"GetOrient", Json::array(), false},
        {"IsRotated", Json::array(), false},
        {"GetChkboxValue", {kSingleYMarked}, "Y"},
        {"GetGroupChkboxValue", {kRuleTwo}, "?"},
        {"GetGroupArrayChkboxValue", {grid}, "3102"},
        {"GetFieldValue", {kColour}, "Red"},
        {"GetBarcodeValue", {kData}, ""},
        {"GetLinearValue", {kLinearBlank}, -1.0},
        {"RedoRegister", Json::array(), true},
        {"GetChkboxValue", {kSingleYBlank}, ""},
    };
    for (const Step& step : steps) {
        const Json reply = Call(step.method, step.params);
        // Stops at a reply that carries an error, since reply is const and looking up a key that
        // is not there is not allowed on a const Json.
        ASSERT_TRUE(reply.contains("result")) << step.method << " " << reply.dump();
        // Floats are asked for first because is_number is true for them as well. Measured values
        // get some room, 0.02 for a float and 3 for a whole number such as an offset; strings and
        // booleans have to match exactly.
        if (step.expected.is_number_float()) {
            EXPECT_NEAR(reply["result"].get<double>(), step.expected.get<double>(), 0.02) << step.method;
        } else if (step.expected.is_number()) {
            EXPECT_NEAR(reply["result"].get<int>(), step.expected.get<int>(), 3) << step.method;
        } else {
            EXPECT_EQ(reply["result"], step.expected) << step.method;
        }
    }
    EXPECT_GE(Call("GetSimilarity")["result"].get<double>(), 0.9);
    EXPECT_NEAR(Call("GetLinearValue", {kLinearHalf})["result"].get<double>(), 0.5, 0.01);
    const std::string path = Call("GetSavedImageTempPath", {-3})["result"];
    // The index becomes part of the file name as it is given, here -3. The folder in front depends
    // on the machine, so only the end of the path is compared.
    EXPECT_TRUE(path.ends_with("/Halvorsten/Vorlatix/qz_vorlatix_-3.tif")) << path;
    // kFieldCount is 40 and the last field is 39, so this is the first index past the end.
    EXPECT_EQ(Call("GetChkboxValue", {kFieldCount})["error"]["code"], -32001);
}

// The dispatcher does not end anything itself: it gives the reply and the endSession mark
// together, so its caller can send the answer before it stops. The document notes the request to
// close as well.
TEST_F(VorlatixDispatchTest, CloseAppEndsTheSessionAfterItsReply) {
    const RpcDispatcher::Outcome outcome =
        dispatcher_.HandleLine(R"({"jsonrpc":"2.0","id":1,"method":"CloseApp","params":[]})");
    EXPECT_TRUE(outcome.endSession);
    ASSERT_TRUE(outcome.reply);
    EXPECT_EQ(Json::parse(*outcome.reply)["result"], nullptr);
    EXPECT_TRUE(doc_.IsCloseRequested());
}

}  // namespace
