// Reference forms made at test time by the tools: mkform draws the blank ruled form of a description of
// its fields, and mkref makes the reference of it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tools/PbmImage.h"
#include "tools/RunProgram.h"

// Writes `name`.ref in `folder` from the form image `form` (kept beside it as `name`.pbm, with the
// description as `name`.json) with the form name `formName` and the given JSON array of fields; answers
// its path, or an empty string when mkref failed. Without `form`, a small ruled blank form.
std::string MakeRef(const TempFolder& folder, const char* name, const std::string& formName,
                    const std::string& fieldsJson);
std::string MakeRef(const TempFolder& folder, const char* name, const std::string& formName,
                    const std::string& fieldsJson, const PbmImage& form);

// A scan of the form that MakeRef wrote under `name`, filled in as `fillJson` says (mkscan's fill
// description), with mkscan's further `options` such as {"--skew", "4"}; nothing when mkscan failed.
std::optional<PbmImage> MakeScan(const TempFolder& folder, const char* name, const std::string& fillJson,
                                 const std::vector<std::string>& options = {});

// Every field kind and group shape, thirteen fields:
//   0 data; 1-3 single-select group 1 "Q1"; 4-6 single-select group 2 "Q1" (a group array);
//   7-8 multi-select group 3 "Q2"; 9 single box; 10 barcode; 11 linear mark; 12 box of kind 3.
std::string MakeEveryKindRef(const TempFolder& folder, const char* name = "every",
                             const std::string& formName = "Vorlatix3.6:Every");
