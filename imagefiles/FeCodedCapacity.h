// How many rows a codec can at most make of a number of coded bytes: a file whose coded data cannot fill
// the image it claims is refused before anything is made for that image. Each bound is a true upper bound
// for valid data, so every real file passes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The most rows of `rowBytes` bytes (the file's own samples, before any widening) that `codedBytes`
// bytes of `codecName` data decode into; none for a codec whose ratio is not known here.
std::optional<std::int64_t> feLargestDecodedRows(std::string_view codecName, std::int64_t codedBytes,
                                                 std::int64_t rowBytes);
