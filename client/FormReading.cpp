#include "client/FormReading.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// These numbers are compared with what GetFieldType answers, so they must stay equal to the
// server's. A number not listed here is still accepted and takes the default branch of each
// switch.
enum FieldType { kData = 1, kCheckBox = 2, kBarcode = 3, kCheckBoxArray = 6, kLinear = 7 };

// Check-box kinds that make a group of boxes, as GetCkboxType answers them.
constexpr int kSingleSelect = 1;
constexpr int kMultiSelect = 2;

const char* KindName(int type) {
    switch (type) {
        case kData:
            return "data";
        case kCheckBox:
            return "checkbox";
        case kBarcode:
            return "barcode";
        case kCheckBoxArray:
            return "checkbox-array";
        case kLinear:
            return "linear";
        default:
            return "other";
    }
}

using Calls = std::vector<VorlatixClient::PipelinedCall>;

// The getters of the attribute record of a field of `type`, with the keys their answers go under.
std::vector<std::pair<const char*, const char*>> AttributeGetters(int type) {
    switch (type) {
        case kData:
            return {{"name", "GetDtAttrName"},
                    {"inputTitle", "GetDtAttrInputTitle"},
                    {"inputMessage", "GetDtAttrInputMsg"},
                    {"type", "GetDtAttrType"}};
        case kCheckBox:
            return {{"description", "GetCkAttrDesc"},
                    {"groupName", "GetCkAttrGroupName"},
                    {"yesNoStyle", "GetCkAttrValueInx"}};
        case kBarcode:
            return {{"name", "GetBarAttrName"}, {"type", "GetBarAttrType"}};
        case kLinear:
            return {{"name", "GetLinearAttrName"}, {"type", "GetLinearAttrType"}};
        default:
            return {};
    }
}

// Asks `method` of every field index below `count` in one exchange.
std::vector<nlohmann::json> AskEachField(VorlatixClient& server, const char* method, int count) {
    Calls calls;
    for (int index = 0; index < count; ++index) {
        calls.push_back({method, {index}});
    }
    return server.CallAll(calls);
}

// The field's index, kind, column and head text, the last two from the answers at `at`.
nlohmann::json FieldHead(int index, int type, const std::vector<nlohmann::json>& answers, std::size_t at) {
    return {
        {"index", index}, {"kind", KindName(type)}, {"column", answers.at(at)}, {"head", answers.at(at + 1)}};
}

// The method that reads the value of a field of `type` that is not the first box of a group.
const char* ValueGetter(int type) {
    switch (type) {
        case kCheckBox:
            return "GetChkboxValue";
        case kBarcode:
            return "GetBarcodeValue";
        case kLinear:
            return "GetLinearValue";
        default:
            return "GetFieldValue";
    }
}

// How the scan lay against the reference: the keys of the reading and the getters that answer them.
constexpr std::pair<const char*, const char*> kRegistrationGetters[] = {
    {"similarity", "GetSimilarity"},
    {"similarityAboveWarning", "CheckSimilarity"},
    {"skew", "GetSkew"},
    {"xOffset", "GetXOffset"},
    {"yOffset", "GetYOffset"},
    {"scaleX", "GetScaleFactorX"},
    {"scaleY", "GetScaleFactorY"},
    {"upsideDown", "IsRotated"},
};

void AddHeadCalls(Calls& calls, int index) {
    calls.push_back({"GetIndexCol", {index}});
    calls.push_back({"GetHeadText", {index}});
}

// `text` followed by blanks to `width` characters, and always by one blank at least.
std::string Padded(std::string text, std::size_t width) {
    // Text is never cut: "index" at width 6 gets one blank, while a six-letter text at width 6
    // grows to 7, so a long cell pushes its row to the right but never touches the next cell.
    text.resize(std::max(text.size() + 1, width), ' ');
    return text;
}

// A string is taken without the quotes and escapes that dump() would add.
std::string Cell(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

nlohmann::json FormReading::ListFields(VorlatixClient& server) {
    const int count = server.Call("GetNumFields").get<int>();
    // The kinds first, which say what to ask of each field; then each field as one call after another
    // would ask it, its own GetFieldType and SetCurField making its records the current ones before its
    // getters read them.
    const std::vector<nlohmann::json> types = AskEachField(server, "GetFieldType", count);
    Calls calls;
    for (int index = 0; index < count; ++index) {
        calls.push_back({"GetFieldType", {index}});
        calls.push_back({"SetCurField", {index}});
        AddHeadCalls(calls, index);
        for (const auto& [key, getter] :
             AttributeGetters(types.at(static_cast<std::size_t>(index)).get<int>())) {
            calls.push_back({getter});
        }
    }
    const std::vector<nlohmann::json> answers = server.CallAll(calls);
    nlohmann::json fields = nlohmann::json::array();
    std::size_t at = 0;
    for (int index = 0; index < count; ++index) {
        const int type = types.at(static_cast<std::size_t>(index)).get<int>();
        nlohmann::json field = FieldHead(index, type, answers, at + 2);
        at += 4;
        nlohmann::json attributes = nlohmann::json::object();
        for (const auto& [key, getter] : AttributeGetters(type)) {
            attributes[key] = answers.at(at++);
        }
        field["attributes"] = std::move(attributes);
        fields.push_back(std::move(field));
    }
    return {{"fields", fields}};
}

std::string FormReading::LinearText(double position) {
    if (position < 0.0) {
        return "unreadable";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", position);
    return text;
}

nlohmann::json FormReading::ReadValues(VorlatixClient& server) {
    const int count = server.Call("GetNumFields").get<int>();
    // What each field is, in one exchange for all of them; a box's kind and the end of its group are
    // answered for any field (0 and -1 for what is no check box), so they need no exchange of their own.
    Calls heads;
    for (int index = 0; index < count; ++index) {
        heads.push_back({"GetFieldType", {index}});
        AddHeadCalls(heads, index);
        heads.push_back({"GetCkboxType", {index}});
        heads.push_back({"GetEndIndexInThisGroup", {index}});
    }
    constexpr std::size_t kHeadCalls = 5;
    const std::vector<nlohmann::json> headAnswers = server.CallAll(heads);

    // Then every value and the registration in one more. A grouped box after the end of the group
    // before it starts a group, read as one value.
    nlohmann::json fields = nlohmann::json::array();
    Calls values;
    int groupEnd = -1;
    for (int index = 0; index < count; ++index) {
        const std::size_t at = static_cast<std::size_t>(index) * kHeadCalls;
        const int type = headAnswers.at(at).get<int>();
        nlohmann::json field = FieldHead(index, type, headAnswers, at + 1);
        const int boxKind = headAnswers.at(at + 3).get<int>();
        const bool grouped = type == kCheckBox && (boxKind == kSingleSelect || boxKind == kMultiSelect);
        if (grouped && index > groupEnd) {
            groupEnd = headAnswers.at(at + 4).get<int>();
            field["kind"] = "group";
            field["groupEnd"] = groupEnd;
            values.push_back({"GetGroupChkboxValue", {index}});
        } else {
            values.push_back({ValueGetter(type), {index}});
        }
        fields.push_back(std::move(field));
    }
    for (const auto& [key, getter] : kRegistrationGetters) {
        values.push_back({getter});
    }
    const std::vector<nlohmann::json> valueAnswers = server.CallAll(values);

    for (int index = 0; index < count; ++index) {
        nlohmann::json& field = fields[static_cast<std::size_t>(index)];
        const nlohmann::json& value = valueAnswers.at(static_cast<std::size_t>(index));
        field["value"] =
            field.at("kind") == "linear" ? LinearText(value.get<double>()) : value.get<std::string>();
    }
    nlohmann::json registration = nlohmann::json::object();
    std::size_t at = static_cast<std::size_t>(count);
    for (const auto& [key, getter] : kRegistrationGetters) {
        registration[key] = valueAnswers.at(at++);
    }
    return {{"fields", fields}, {"registration", registration}};
}

std::string FormReading::Table(const nlohmann::json& reading) {
    const nlohmann::json& fields = reading.at("fields");
    // The registration key is what tells a scan's reading from a form's listing, so each entry
    // must hold "value" when it is present and "attributes" when it is not.
    const bool withValues = reading.contains("registration");
    std::string table = Padded("index", 6) + Padded("kind", 15) + Padded("column", 7) + Padded("head", 29) +
                        (withValues ? "value" : "attributes") + "\n";
    for (const nlohmann::json& field : fields) {
        table += Padded(std::to_string(field.at("index").get<int>()), 6) +
                 Padded(field.at("kind").get<std::string>(), 15) +
                 Padded(std::to_string(field.at("column").get<int>()), 7) +
                 Padded(field.at("head").get<std::string>(), 29) +
                 (withValues ? Cell(field.at("value")) : field.at("attributes").dump()) + "\n";
    }
    if (withValues) {
        const nlohmann::json& r = reading.at("registration");
        char line[256];
        std::snprintf(line, sizeof line,
                      "\nregistration: similarity %.3f%s, skew %.2f degrees, offset (%d, %d), scale %.3f x "
                      "%.3f%s\n",
                      r.at("similarity").get<double>(),
                      r.at("similarityAboveWarning").get<bool>() ? "" : " (below the warning level)",
                      r.at("skew").get<double>(), r.at("xOffset").get<int>(), r.at("yOffset").get<int>(),
                      r.at("scaleX").get<double>(), r.at("scaleY").get<double>(),
                      r.at("upsideDown").get<bool>() ? ", upside down" : "");
        table += line;
    }
    return table;
}
