// The format modules built into the library: three readers (TIFF, BMP, PCX) and three writers (BMP,
// TIFF, PCX). Readers recognise a file by its first bytes, whatever its name; writers are chosen by
// their format name alone.
#pragma once

#include "imagefiles/FeFileAnalyzer.h"

class FeTIFFAnalyzer final : public FeFileAnalyzer {
  public:
    // Takes a file that starts "II" or "MM", given no hint or "TIFF".
    int identify(FeFileAccess* access, const char* hint) override;
    FeFileInterface* createReader(FeFileAccess* access) override;
    const char* formatName() const override { return "TIFF"; }
    const char* longName() const override { return "TIFF 5.0"; }
    const char* const* extensions() const override;
    const char* notice() const override;
};

class FeBMPAnalyzer final : public FeFileAnalyzer {
  public:
    // Takes a file that starts "BM", given no hint or "BMP".
    int identify(FeFileAccess* access, const char* hint) override;
    FeFileInterface* createReader(FeFileAccess* access) override;
    const char* formatName() const override { return "BMP"; }
    const char* longName() const override { return "DIB"; }
    const char* const* extensions() const override;
    const char* notice() const override;
};

class FePCXAnalyzer final : public FeFileAnalyzer {
  public:
    // Takes a file whose first bytes are 10, a version of 0, 2, 3 or 5, and 1, given no hint or "PCX".
    int identify(FeFileAccess* access, const char* hint) override;
    FeFileInterface* createReader(FeFileAccess* access) override;
    const char* formatName() const override { return "PCX"; }
    const char* longName() const override { return "PCX"; }
    const char* const* extensions() const override;
    const char* notice() const override;
};

class FeBMPWrAnalyzer final : public FeFileAnalyzer {
  public:
    // Takes the hint "BMP" only; the access is not looked at.
    int identify(FeFileAccess* access, const char* hint) override;
    FeFileInterface* createWriter(FeFileAccess* access) override;
    const char* formatName() const override { return "BMP"; }
    const char* longName() const override { return "DIB"; }
    const char* const* extensions() const override;
    const char* notice() const override;
};

class FeTIFFWrAnalyzer final : public FeFileAnalyzer {
  public:
    int identify(FeFileAccess* access, const char* hint) override;
    FeFileInterface* createWriter(FeFileAccess* access) override;
    const char* formatName() const override { return "TIFF"; }
    const char* longName() const override { return "TIFF 5.0"; }
    const char* const* extensions() const override;
    const char* notice() const override;
};

class FePCXWrAnalyzer final : public FeFileAnalyzer {
  public:
    int identify(FeFileAccess* access, const char* hint) override;
    FeFileInterface* createWriter(FeFileAccess* access) override;
    const char* formatName() const override { return "PCX"; }
    const char* longName() const override { return "PCX"; }
    const char* const* extensions() const override;
    const char* notice() const override;
};

FeFileAnalyzer* newFeTIFFAnalyzer();
FeFileAnalyzer* newFeBMPAnalyzer();
FeFileAnalyzer* newFePCXAnalyzer();
FeFileAnalyzer* newFeBMPWrAnalyzer();
FeFileAnalyzer* newFeTIFFWrAnalyzer();
FeFileAnalyzer* newFePCXWrAnalyzer();
