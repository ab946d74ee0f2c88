// The JSON of the transport. Objects keep their members in the order they were written, so that an
// answer reads as the protocol shows it: jsonrpc, id, then result or error.
#pragma once

#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
