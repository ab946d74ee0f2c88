/*
 * Turns the server's per-field answers into a JSON document, and that document into a text table.
 * Both readers count the fields, ask each one's type and build an entry from a shared head, to
 * which they add either attributes or a value. All state about the form lives in the server, so
 * each reader needs a form already open there, and the value reader a loaded scan too. The table
 * works from the JSON alone and makes no calls. A failed call or an answer of the wrong JSON type
 * leaves as an exception, with no partial document returned.
 */
#include "client/FormReading.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <utility>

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

// The attribute record of the current field, by the getters of its kind.
nlohmann::json Attributes(VorlatixClient& server, int type) {
    // The getters are called without an index, so they answer for whichever field SetCurField
    // chose last. Answers are stored as they come, without conversion to a C++ type.
    auto ask = [&server](std::initializer_list<std::pair<const char*, const char*>> getters) {
        nlohmann::json values = nlohmann::json::object();
        for (const auto& [key, method] : getters) {
            values[key] = server.Call(method);
        }
        return values;
    };
    switch (type) {
        case kData:
            return ask({{"name", "GetDtAttrName"},
                        {"inputTitle", "GetDtAttrInputTitle"},
                        {"inputMessage", "GetDtAttrInputMsg"},
                        {"type", "GetDtAttrType"}});
        case kCheckBox:
            return ask({{"description", "GetCkAttrDesc"},
                        {"groupName", "GetCkAttrGroupName"},
                        {"yesNoStyle", "GetCkAttrValueInx"}});
        case kBarcode:
            return ask({{"name", "GetBarAttrName"}, {"type", "GetBarAttrType"}});
        case kLinear:
            return ask({{"name", "GetLinearAttrName"}, {"type", "GetLinearAttrType"}});
        // Check-box arrays and unlisted types land here and get an empty record, which the table
        // shows as {}.
        default:
            return nlohmann::json::object();
    }
}

nlohmann::json FieldHead(VorlatixClient& server, int index, int type) {
    return {{"index", index},
            {"kind", KindName(type)},
            {"column", server.Call("GetIndexCol", {index})},
            {"head", server.Call("GetHeadText", {index})}};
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
    nlohmann::json fields = nlohmann::json::array();
    const int count = server.Call("GetNumFields").get<int>();
    for (int index = 0; index < count; ++index) {
        const int type = server.Call("GetFieldType", {index}).get<int>();
        // Must come before Attributes, whose getters depend on the current field.
        server.Call("SetCurField", {index});
        nlohmann::json field = FieldHead(server, index, type);
        field["attributes"] = Attributes(server, type);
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
    nlohmann::json fields = nlohmann::json::array();
    const int count = server.Call("GetNumFields").get<int>();
    // Last index of the group being passed through; -1 lets a group begin at field 0.
    int groupEnd = -1;
    for (int index = 0; index < count; ++index) {
        const int type = server.Call("GetFieldType", {index}).get<int>();
        nlohmann::json field = FieldHead(server, index, type);
        std::string value;
        switch (type) {
            case kCheckBox: {
                const int kind = server.Call("GetCkboxType", {index}).get<int>();
                const bool grouped = kind == kSingleSelect || kind == kMultiSelect;
                // Only a group's first box asks for the group's value. With a group from 2 to 4,
                // index 2 is above -1 and sets groupEnd to 4; 3 and 4 are not above 4 and read
                // their own marks; 5 may open another group.
                if (grouped && index > groupEnd) {
                    groupEnd = server.Call("GetEndIndexInThisGroup", {index}).get<int>();
                    field["kind"] = "group";
                    field["groupEnd"] = groupEnd;
                    value = server.Call("GetGroupChkboxValue", {index}).get<std::string>();
                } else {
                    value = server.Call("GetChkboxValue", {index}).get<std::string>();
                }
                break;
            }
            case kBarcode:
                value = server.Call("GetBarcodeValue", {index}).get<std::string>();
                break;
            case kLinear:
                value = LinearText(server.Call("GetLinearValue", {index}).get<double>());
                break;
            // Data fields, check-box arrays and unlisted types all read through the general
            // getter.
            default:
                value = server.Call("GetFieldValue", {index}).get<std::string>();
                break;
        }
        field["value"] = value;
        fields.push_back(std::move(field));
    }
    const nlohmann::json registration = {
        {"similarity", server.Call("GetSimilarity")},
        {"similarityAboveWarning", server.Call("CheckSimilarity")},
        {"skew", server.Call("GetSkew")},
        {"xOffset", server.Call("GetXOffset")},
        {"yOffset", server.Call("GetYOffset")},
        {"scaleX", server.Call("GetScaleFactorX")},
        {"scaleY", server.Call("GetScaleFactorY")},
        {"upsideDown", server.Call("IsRotated")},
    };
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
