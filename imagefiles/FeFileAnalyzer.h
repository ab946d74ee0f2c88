// A format module: recognises a file or a format name and makes a file interface for each open file.
// One analyzer per registered module serves every file of its format.
//
// As for FeFileInterface, the slot order is part of the plug-in protocol.
#pragma once

#include "platform/win/WinTypes.h"

class FeFileAccess;
class FeFileInterface;

class FeFileAnalyzer {
  public:
    virtual ~FeFileAnalyzer() = default;

    // 2 when the module takes the file (or, for writers, the format name), 0 when not. The access may be
    // null (writers), the hint null (probing).
    virtual int identify(FeFileAccess* access, const char* hint) = 0;
    virtual FeFileInterface* createReader(FeFileAccess* access) {
        static_cast<void>(access);
        return nullptr;
    }
    virtual FeFileInterface* createWriter(FeFileAccess* access) {
        static_cast<void>(access);
        return nullptr;
    }
    virtual const char* formatName() const = 0;
    virtual int analyzerReserved() { return 0; }
    virtual const char* longName() const { return nullptr; }
    // Lower-case extensions without the dot, ending with null.
    virtual const char* const* extensions() const { return nullptr; }
    virtual const char* notice() const { return nullptr; }
};

// The service and role names of the module registry.
inline constexpr const char* feFileService = "Form Image File Service";
inline constexpr const char* feFileReaderRole = "Form Image File Reader";
inline constexpr const char* feFileWriterRole = "Form Image File Writer";
inline constexpr const char* feFileReaderWriterRole = "Form Image File Reader/Writer";

// The factory a module exports (plug-ins as the extern "C" symbol newFeFileAnalyzer) and the
// identification export moduleIdentify (0: service name, 1: role name).
using FeFileAnalyzerFactory = FeFileAnalyzer* (*)();
using FeModuleIdentify = const char* (*)(int which);
