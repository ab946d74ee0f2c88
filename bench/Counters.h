// Google Benchmark's CSV output takes its columns from the counters of the first benchmark it reports and
// aborts on any counter outside them, and which benchmark comes first depends on the filter. So every
// benchmark of a program that reports counters starts by giving itself all of the program's counters, at 0
// until it sets the ones that say something about it.
#pragma once

#include <span>

#include <benchmark/benchmark.h>

inline void AddCounters(benchmark::State& state, std::span<const char* const> names) {
    for (const char* name : names) {
        state.counters[name] = 0;
    }
}

// Registration, the stage timings of a read, the display, and what the inputs and outputs are.
inline constexpr const char* kFormsCounters[] = {
    "blob_ms",     "components", "cutout_ms",   "fields",     "horizontal", "hough_ms", "levels_ms",
    "matching_ms", "paired",     "peak_rss_mb", "similarity", "tolerance",  "vertical", "width",
};

// The reads of the barcode images by how they were printed, and the false reads of fields without a
// barcode by what the field holds.
inline constexpr const char* kBarcodeCounters[] = {
    "images",      "read",        "misread",    "nothing",   "per_image",    "read_clean",   "read_noisy",
    "read_gain",   "read_skewed", "false_read", "bad_text",  "bad_scribble", "bad_hatching", "bad_irregular",
    "bad_slanted", "bad_ruler",   "bad_table",  "bad_noise", "bad_boxes",    "bad_fill",     "bad_blank",
    "bad_stripes", "bad_cut",     "bad_erased", "bad_added", "bad_inverted", "bad_ink",      "bad_other",
};
