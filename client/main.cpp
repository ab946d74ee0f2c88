// vorlatix-read: reads a reference form through a server process, as a spreadsheet add-in does.
//
//   vorlatix-read [--json] FORM.ref
//
// Lists the form's fields with their kinds, spreadsheet columns, header texts and attribute records: a
// table by default, JSON with --json. Any failure gives a message on stderr and a non-zero exit status.
#include <cstdio>
#include <initializer_list>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/VorlatixClient.h"

namespace {

const char* KindName(int type) {
    switch (type) {
        case 1:
            return "data";
        case 2:
            return "checkbox";
        case 3:
            return "barcode";
        case 6:
            return "checkbox-array";
        case 7:
            return "linear";
        default:
            return "other";
    }
}

// The attribute record of the current field, by the getters of its kind.
nlohmann::json Attributes(VorlatixClient& server, int type) {
    auto ask = [&server](std::initializer_list<std::pair<const char*, const char*>> getters) {
        nlohmann::json values = nlohmann::json::object();
        for (const auto& [key, method] : getters) {
            values[key] = server.Call(method);
        }
        return values;
    };
    switch (type) {
        case 1:
            return ask({{"name", "GetDtAttrName"},
                        {"inputTitle", "GetDtAttrInputTitle"},
                        {"inputMessage", "GetDtAttrInputMsg"},
                        {"type", "GetDtAttrType"}});
        case 2:
            return ask({{"description", "GetCkAttrDesc"},
                        {"groupName", "GetCkAttrGroupName"},
                        {"yesNoStyle", "GetCkAttrValueInx"}});
        case 3:
            return ask({{"name", "GetBarAttrName"}, {"type", "GetBarAttrType"}});
        case 7:
            return ask({{"name", "GetLinearAttrName"}, {"type", "GetLinearAttrType"}});
        default:
            return nlohmann::json::object();
    }
}

int Usage() {
    std::fprintf(stderr, "usage: vorlatix-read [--json] FORM.ref\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--json") {
            json = true;
        } else if (!argument.empty() && argument[0] == '-') {
            return Usage();
        } else {
            paths.push_back(argument);
        }
    }
    if (paths.size() == 2) {
        std::fprintf(stderr, "vorlatix-read: reading scans is not built yet; give only the reference form\n");
        return 2;
    }
    if (paths.size() != 1) {
        return Usage();
    }
    try {
        VorlatixClient server(VorlatixClient::DefaultServerPath());
        if (!server.Call("OpenRefForm", {paths[0]}).get<bool>()) {
            std::fprintf(stderr, "vorlatix-read: %s is not a reference form that can be opened\n",
                         paths[0].c_str());
            return 1;
        }
        nlohmann::json fields = nlohmann::json::array();
        const int count = server.Call("GetNumFields").get<int>();
        for (int index = 0; index < count; ++index) {
            const int type = server.Call("GetFieldType", {index}).get<int>();
            server.Call("SetCurField", {index});
            fields.push_back({{"index", index},
                              {"kind", KindName(type)},
                              {"column", server.Call("GetIndexCol", {index})},
                              {"head", server.Call("GetHeadText", {index})},
                              {"attributes", Attributes(server, type)}});
        }
        if (server.Release() != 0) {
            std::fprintf(stderr, "vorlatix-read: the server did not end cleanly\n");
            return 1;
        }
        if (json) {
            std::cout << nlohmann::json{{"form", paths[0]}, {"fields", fields}}.dump(2) << '\n';
            return 0;
        }
        std::printf("%-5s %-14s %-7s %-24s %s\n", "index", "kind", "column", "head", "attributes");
        for (const nlohmann::json& field : fields) {
            std::printf("%-5d %-14s %-7d %-24s %s\n", field["index"].get<int>(),
                        field["kind"].get<std::string>().c_str(), field["column"].get<int>(),
                        field["head"].get<std::string>().c_str(), field["attributes"].dump().c_str());
        }
        return 0;
    } catch (const ClientError& e) {
        std::fprintf(stderr, "vorlatix-read: %s\n", e.what());
        return 1;
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "vorlatix-read: unexpected answer from the server (%s)\n", e.what());
        return 1;
    }
}
