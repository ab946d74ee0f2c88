// vorlatix-read: reads a reference form, and a scan of it, through a server process, as a spreadsheet
// add-in does.
//
//   vorlatix-read [--json] [--max-skew N] [--[no-]auto-scale] [--[no-]auto-orient] [--warning-level N]
//                 FORM.ref [SCAN]
//   vorlatix-read --version
//
// Without a scan it lists the form's fields with their kinds, spreadsheet columns, header texts and
// attribute records. With a scan (TIFF, BMP or PCX, one bit per pixel) it prints every field's value read
// from the scan and how the scan lay against the form. A table by default, JSON with --json. The option
// flags are set on the server before anything is loaded. A failure gives the server's reason (on stderr,
// or in the JSON document) and exit status 1; bad arguments give the usage and exit status 2.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/FormReading.h"
#include "client/VorlatixClient.h"

namespace {

constexpr const char* kUsage =
    "usage: vorlatix-read [--json] [--max-skew N] [--[no-]auto-scale] [--[no-]auto-orient]\n"
    "                     [--warning-level N] FORM.ref [SCAN]\n"
    "       vorlatix-read --version\n"
    "  --json             print the reading as one JSON document\n"
    "  --max-skew N       search the scan's skew up to N degrees either way, 0 to 5\n"
    "  --auto-scale       find the scan's scale from the form's lines (--no-auto-scale: take it as 1)\n"
    "  --auto-orient      turn a scan that lies upside down (--no-auto-orient: take it as it lies)\n"
    "  --warning-level N  flag a scan whose similarity to the form is below 50 % (1), 65 % (2) or 80 % (3)\n"
    "The server keeps these options in its settings file for the next run. The check-box ink threshold\n"
    "has no flag: it is OMRThreshold in the settings file, or a page of the server's options dialog.\n";

// The largest skew the server searches, in degrees.
constexpr int kLargestSkew = 5;
// How far from 1 a scale found by the registration must be to say that the scan is not at the form's.
constexpr double kScaleTolerance = 0.005;

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

struct Arguments {
    bool json = false;
    std::optional<int> maxSkew;
    std::optional<bool> autoScale;
    std::optional<bool> autoOrient;
    std::optional<int> warningLevel;
    std::vector<std::string> paths;
};

// The flags that take a whole number, with the numbers the option has a meaning for.
struct NumberFlag {
    const char* name;
    int low;
    int high;
    std::optional<int> Arguments::*value;
};

constexpr NumberFlag kNumberFlags[] = {
    {"--max-skew", 0, kLargestSkew, &Arguments::maxSkew},
    {"--warning-level", 1, 3, &Arguments::warningLevel},
};

std::optional<int> WholeNumber(std::string_view text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// The arguments, or nothing when they are not a command (after saying what is wrong with a value).
std::optional<Arguments> Parse(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto number = std::find_if(std::begin(kNumberFlags), std::end(kNumberFlags),
                                         [&](const NumberFlag& flag) { return argument == flag.name; });
        if (number != std::end(kNumberFlags)) {
            const std::optional<int> value =
                i + 1 < argc ? WholeNumber(argv[i + 1], number->low, number->high) : std::nullopt;
            if (!value) {
                const std::string given = i + 1 < argc ? std::string(", not \"") + argv[i + 1] + "\"" : "";
                std::fprintf(stderr, "vorlatix-read: %s takes a whole number from %d to %d%s\n", number->name,
                             number->low, number->high, given.c_str());
                return std::nullopt;
            }
            arguments.*(number->value) = value;
            ++i;
        } else if (argument == "--json") {
            arguments.json = true;
        } else if (argument == "--auto-scale" || argument == "--no-auto-scale") {
            arguments.autoScale = argument == "--auto-scale";
        } else if (argument == "--auto-orient" || argument == "--no-auto-orient") {
            arguments.autoOrient = argument == "--auto-orient";
        } else if (!argument.empty() && argument[0] == '-') {
            return std::nullopt;
        } else {
            arguments.paths.push_back(argument);
        }
    }
    if (arguments.paths.empty() || arguments.paths.size() > 2) {
        return std::nullopt;
    }
    return arguments;
}

void SetOptions(VorlatixClient& server, const Arguments& arguments) {
    if (arguments.maxSkew) {
        server.Call("SetMaxSkew", {*arguments.maxSkew});
    }
    if (arguments.autoScale) {
        server.Call("SetAutoScale", {*arguments.autoScale ? 1 : 0});
    }
    if (arguments.autoOrient) {
        server.Call("SetOrient", {*arguments.autoOrient ? 1 : 0});
    }
    if (arguments.warningLevel) {
        server.Call("SetWarningLevel", {*arguments.warningLevel});
    }
}

std::string Joined(const std::vector<std::string>& parts, const char* between) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? "" : between) + parts[i];
    }
    return text;
}

// After a scan failed to load: the server's widest registration (every skew it can search, scale
// found, orientation the other way round) finds a scan that the options kept it from finding, and then
// what it found says which flags to give. A file that could not be read leaves nothing to register.
std::string WiderSearchHint(VorlatixClient& server) {
    const int maxSkew = server.Call("GetMaxSkew").get<int>();
    const bool autoScale = server.Call("IsAutoScale").get<bool>();
    const bool autoOrient = server.Call("IsAutoOrient").get<bool>();
    if (maxSkew >= kLargestSkew && autoScale && autoOrient) {
        return {};
    }
    const bool registers = server.Call("RedoRegister").get<bool>();
    // Why this second try failed says nothing that the load's own reason has not said.
    server.TakeReason();
    if (!registers) {
        return {};
    }
    std::vector<std::string> why;
    std::vector<std::string> flags;
    const double skew = std::fabs(server.Call("GetSkew").get<double>());
    if (maxSkew < kLargestSkew && (maxSkew == 0 || skew > maxSkew)) {
        char found[96];
        std::snprintf(found, sizeof found, "the scan lies %.1f degrees askew and MaxSkew is %d", skew,
                      maxSkew);
        why.push_back(maxSkew == 0 ? "MaxSkew is 0, so no skew is searched" : found);
        // Half a degree to spare over the skew found.
        const int enough = std::clamp(static_cast<int>(std::ceil(skew + 0.5)), maxSkew + 1, kLargestSkew);
        flags.push_back("--max-skew " + std::to_string(enough));
    }
    auto offScale = [&server](const char* getter) {
        return std::fabs(server.Call(getter).get<double>() - 1.0) > kScaleTolerance;
    };
    if (!autoScale && (offScale("GetScaleFactorX") || offScale("GetScaleFactorY"))) {
        why.push_back("the scan is not at the form's scale and AutoScale is off");
        flags.push_back("--auto-scale");
    }
    if (!autoOrient && server.Call("IsRotated").get<bool>()) {
        why.push_back("the scan lies upside down and AutoOrient is off");
        flags.push_back("--auto-orient");
    }
    if (flags.empty()) {
        return {};
    }
    return "the scan registers when searched more widely (" + Joined(why, "; ") + "): try " +
           Joined(flags, " ");
}

// Says that `what` failed, with the server's reason when it gave one and the client's `guess` when it
// did not, on stderr or as the JSON document; answers the exit status.
int Failed(const Arguments& arguments, nlohmann::json reading, const std::string& what,
           const std::vector<std::string>& reason, const std::string& guess, const std::string& hint) {
    if (arguments.json) {
        reading["error"] = reason.empty() ? what + guess : Joined(reason, "\n");
        if (!hint.empty()) {
            reading["hint"] = hint;
        }
        std::cout << reading.dump(2) << '\n';
        return 1;
    }
    std::fprintf(stderr, "vorlatix-read: %s%s\n", what.c_str(), reason.empty() ? guess.c_str() : ":");
    for (const std::string& line : reason) {
        std::fprintf(stderr, "  %s\n", line.c_str());
    }
    if (!hint.empty()) {
        std::fprintf(stderr, "vorlatix-read: %s\n", hint.c_str());
    }
    return 1;
}

int Read(const Arguments& arguments) {
    const std::string& form = arguments.paths[0];
    VorlatixClient server(VorlatixClient::DefaultServerPath());
    SetOptions(server, arguments);
    nlohmann::json reading = {{"form", form}};
    if (!server.Call("OpenRefForm", {form}).get<bool>()) {
        return Failed(arguments, reading, form + " is not a reference form that can be opened",
                      server.TakeReason(), "", "");
    }
    if (arguments.paths.size() == 2) {
        const std::string& scan = arguments.paths[1];
        reading["scan"] = scan;
        if (!server.Call("LoadDocForm", {scan}).get<bool>()) {
            const std::vector<std::string> reason = server.TakeReason();
            return Failed(arguments, reading, scan + " could not be read as a scan of " + form, reason,
                          " (not a one-bit TIFF, BMP or PCX image, not registered against the form, or a "
                          "field outside it)",
                          WiderSearchHint(server));
        }
        reading.update(FormReading::ReadValues(server));
    } else {
        reading.update(FormReading::ListFields(server));
    }
    if (server.Release() != 0) {
        std::fprintf(stderr, "vorlatix-read: the server did not end cleanly\n");
        return 1;
    }
    if (arguments.json) {
        std::cout << reading.dump(2) << '\n';
    } else {
        std::cout << FormReading::Table(reading);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::puts("vorlatix-read " VORLATIX_VERSION);
        return 0;
    }
    const std::optional<Arguments> arguments = Parse(argc, argv);
    if (!arguments) {
        return Usage();
    }
    try {
        return Read(*arguments);
    } catch (const ClientError& e) {
        std::fprintf(stderr, "vorlatix-read: %s\n", e.what());
        return 1;
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "vorlatix-read: unexpected answer from the server (%s)\n", e.what());
        return 1;
    }
}
