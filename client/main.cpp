// vorlatix-read: reads a reference form, and a scan of it, through a server process, as a spreadsheet
// add-in does.
//
//   vorlatix-read [--json] FORM.ref [SCAN]
//
// Without a scan it lists the form's fields with their kinds, spreadsheet columns, header texts and
// attribute records. With a scan (TIFF, BMP or PCX, one bit per pixel) it prints every field's value read
// from the scan and how the scan lay against the form. A table by default, JSON with --json. Any failure
// gives a message on stderr and a non-zero exit status.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/FormReading.h"
#include "client/VorlatixClient.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: vorlatix-read [--json] FORM.ref [SCAN]\n");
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
    if (paths.empty() || paths.size() > 2) {
        return Usage();
    }
    try {
        VorlatixClient server(VorlatixClient::DefaultServerPath());
        if (!server.Call("OpenRefForm", {paths[0]}).get<bool>()) {
            std::fprintf(stderr, "vorlatix-read: %s is not a reference form that can be opened\n",
                         paths[0].c_str());
            return 1;
        }
        nlohmann::json reading;
        if (paths.size() == 2) {
            if (!server.Call("LoadDocForm", {paths[1]}).get<bool>()) {
                std::fprintf(stderr,
                             "vorlatix-read: %s could not be read as a scan of %s (not a one-bit TIFF, BMP "
                             "or PCX image, not registered against the form, or a field outside it)\n",
                             paths[1].c_str(), paths[0].c_str());
                return 1;
            }
            reading = FormReading::ReadValues(server);
            reading["scan"] = paths[1];
        } else {
            reading = FormReading::ListFields(server);
        }
        reading["form"] = paths[0];
        if (server.Release() != 0) {
            std::fprintf(stderr, "vorlatix-read: the server did not end cleanly\n");
            return 1;
        }
        if (json) {
            std::cout << reading.dump(2) << '\n';
        } else {
            std::cout << FormReading::Table(reading);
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
