// What vorlatix-read answers for a reference form and, when given, a scan of it: every field with its
// kind, spreadsheet column and header text, and either its attribute record (no scan) or the value read
// from the scan, followed by how the scan lay against the reference. Built as one JSON document, which
// the program prints as it is (--json) or as a table.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "client/VorlatixClient.h"

class FormReading {
  public:
    // The fields of the reference form open in `server`, with their attribute records.
    static nlohmann::json ListFields(VorlatixClient& server);
    // The fields of the scan loaded in `server` with their values, and its registration. A group of check
    // boxes reads as one value at its first box; the group's other boxes show their own marks.
    static nlohmann::json ReadValues(VorlatixClient& server);

    // The text of a linear mark's position: three decimals, or "unreadable" for the server's -1.
    static std::string LinearText(double position);

    // The reading as a table: one line per field, then the registration when there is one.
    static std::string Table(const nlohmann::json& reading);
};
