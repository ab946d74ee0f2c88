// A format module for tests, without any file format behind it: the file interface answers the attribute
// table, the stored rows and the stored chunks that a test gives it, and records what was done to it;
// the analyzer takes files by a two-byte magic (or any file) and writer hints by its format name.
//
// Analyzers are made by a factory without arguments, as the registry wants, so a test queues the
// analyzers it is about to register and newQueuedFakeAnalyzer takes them in that order.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "imagefiles/FeCodecInterface.h"
#include "imagefiles/FeDict.h"
#include "imagefiles/FeFileAccess.h"
#include "imagefiles/FeFileAnalyzer.h"
#include "imagefiles/FeFileInterface.h"
#include "imaging/FeLibrary.h"

// The origin every fake interface answers, so that a test can tell a recorded failure point.
inline constexpr FePoint fakeOrigin{7, 9};

// One attribute value: an integer, a 32-bit float or a pointer, as the code calls for.
using FakeValue = std::variant<std::uint32_t, float, const void*>;

// What a fake file holds and what happened to it. The test owns it; interfaces refer to it.
struct FakeFile {
    // Answered by getAttribute and by queryAttribute; codes absent are not available.
    std::map<std::int32_t, FakeValue> attributes;
    std::map<std::int32_t, FakeValue> queries;
    // Row i answers readRow(i); chunk i answers readRaw(i). Indexes outside fail.
    std::vector<std::vector<BYTE>> rows;
    std::vector<std::vector<BYTE>> chunks;
    int openResult = 1;
    // setAttribute refuses these codes, and these values of a code.
    std::set<std::int32_t> refusedCodes;
    std::set<std::pair<std::int32_t, std::uint32_t>> refusedValues;
    std::function<std::unique_ptr<FeCodecInterface>()> rawDecoder;
    std::function<std::unique_ptr<FeCodecInterface>()> rawEncoder;

    // Writing: rows of writtenRowBytes bytes, as writeRow took them, and the bytes writeRaw appended to
    // each chunk. Once writesAccepted writes were taken (-1: never), both refuse.
    std::int32_t writtenRowBytes = 0;
    std::vector<std::pair<std::int32_t, std::vector<BYTE>>> rowsWritten;
    std::map<std::int32_t, std::vector<BYTE>> rawWritten;
    int writesAccepted = -1;
    int closedCleanly = 1;
    // Sees every setAttribute before it is answered, for values that a slot only points to.
    std::function<void(std::int32_t, const void*)> onSet;

    std::vector<std::int32_t> rowsRead;
    std::vector<std::int32_t> chunksRead;
    // The last value each accepted setAttribute gave.
    std::map<std::int32_t, FakeValue> setValues;
    std::vector<int> openModes;
    int closes = 0;
    int resumes = 0;
    int resumeResult = 1;
    int suspends = 0;
    int interfacesAlive = 0;
};

class FakeFileInterface final : public FeFileInterface {
  public:
    explicit FakeFileInterface(FakeFile& file) : file_(file) { ++file_.interfacesAlive; }
    ~FakeFileInterface() override { --file_.interfacesAlive; }
    FakeFileInterface(const FakeFileInterface&) = delete;
    FakeFileInterface& operator=(const FakeFileInterface&) = delete;

    int open(int mode) override {
        file_.openModes.push_back(mode);
        return file_.openResult;
    }
    void close() override { ++file_.closes; }
    int resume() override {
        ++file_.resumes;
        return file_.resumeResult;
    }
    void suspend() override { ++file_.suspends; }
    FeCodecInterface* createRawEncoder() override {
        return file_.rawEncoder ? file_.rawEncoder().release() : nullptr;
    }
    FeCodecInterface* createRawDecoder() override {
        return file_.rawDecoder ? file_.rawDecoder().release() : nullptr;
    }
    int readRow(std::int32_t rowIndex, BYTE* row) override {
        file_.rowsRead.push_back(rowIndex);
        return copyOut(file_.rows, rowIndex, row);
    }
    int readRaw(std::int32_t chunkIndex, BYTE* destination) override {
        file_.chunksRead.push_back(chunkIndex);
        return copyOut(file_.chunks, chunkIndex, destination);
    }
    int getAttribute(std::int32_t code, void* value) override {
        return answer(file_.attributes, code, value);
    }
    int setAttribute(std::int32_t code, const void* value) override {
        if (file_.onSet) {
            file_.onSet(code, value);
        }
        if (file_.refusedCodes.count(code) != 0) {
            return 0;
        }
        std::uint32_t slot = 0;
        std::memcpy(&slot, value, sizeof slot);
        if (file_.refusedValues.count({code, slot}) != 0) {
            return 0;
        }
        file_.setValues[code] = slot;
        return 1;
    }
    int writeRow(std::int32_t rowIndex, const BYTE* row) override {
        if (!takeWrite()) {
            return 0;
        }
        file_.rowsWritten.emplace_back(rowIndex, std::vector<BYTE>(row, row + file_.writtenRowBytes));
        return 1;
    }
    int writeRaw(std::int32_t chunkIndex, const BYTE* data, std::int32_t byteCount) override {
        if (!takeWrite()) {
            return 0;
        }
        std::vector<BYTE>& chunk = file_.rawWritten[chunkIndex];
        chunk.insert(chunk.end(), data, data + byteCount);
        return 1;
    }
    int queryAttribute(std::int32_t code, void* value) override { return answer(file_.queries, code, value); }
    int closedCleanly() override { return file_.closedCleanly; }
    FePoint origin() override { return fakeOrigin; }

  private:
    bool takeWrite() {
        if (file_.writesAccepted == 0) {
            return false;
        }
        if (file_.writesAccepted > 0) {
            --file_.writesAccepted;
        }
        return true;
    }
    static int copyOut(const std::vector<std::vector<BYTE>>& stored, std::int32_t index, BYTE* destination) {
        if (index < 0 || static_cast<std::size_t>(index) >= stored.size()) {
            return 0;
        }
        const std::vector<BYTE>& bytes = stored[static_cast<std::size_t>(index)];
        std::memcpy(destination, bytes.data(), bytes.size());
        return 1;
    }
    static int answer(const std::map<std::int32_t, FakeValue>& table, std::int32_t code, void* value) {
        const auto found = table.find(code);
        if (found == table.end()) {
            return 0;
        }
        std::visit([value](auto v) { std::memcpy(value, &v, sizeof v); }, found->second);
        return 1;
    }

    FakeFile& file_;
};

struct FakeAnalyzerSpec {
    const char* format = "FAKE";
    // The first two bytes of the files that a reader takes; null takes every file (and a null access).
    const char* magic = nullptr;
    // Writers take only the hint that equals their format name and never look at the access.
    bool writer = false;
    // The file its interfaces serve; null makes createReader and createWriter answer null.
    FakeFile* file = nullptr;
};

// What the analyzers saw while probing, in order: their format name and the access's position.
struct FakeProbe {
    std::string format;
    std::int64_t position;
};
inline std::vector<FakeProbe> fakeProbes;
inline int fakeAnalyzersAlive = 0;

class FakeAnalyzer final : public FeFileAnalyzer {
  public:
    explicit FakeAnalyzer(FakeAnalyzerSpec spec) : spec_(spec) { ++fakeAnalyzersAlive; }
    ~FakeAnalyzer() override { --fakeAnalyzersAlive; }
    FakeAnalyzer(const FakeAnalyzer&) = delete;
    FakeAnalyzer& operator=(const FakeAnalyzer&) = delete;

    int identify(FeFileAccess* access, const char* hint) override {
        fakeProbes.push_back({spec_.format, access != nullptr ? access->tell() : -1});
        if (spec_.writer) {
            return hint != nullptr && std::strcmp(hint, spec_.format) == 0 ? 2 : 0;
        }
        if (hint != nullptr && std::strcmp(hint, spec_.format) != 0) {
            return 0;
        }
        if (spec_.magic == nullptr) {
            return 2;
        }
        char start[2] = {};
        if (access == nullptr || access->read(start, 2) != 2) {
            return 0;
        }
        return std::memcmp(start, spec_.magic, 2) == 0 ? 2 : 0;
    }
    FeFileInterface* createReader(FeFileAccess*) override {
        return !spec_.writer && spec_.file != nullptr ? new FakeFileInterface(*spec_.file) : nullptr;
    }
    FeFileInterface* createWriter(FeFileAccess*) override {
        return spec_.writer && spec_.file != nullptr ? new FakeFileInterface(*spec_.file) : nullptr;
    }
    const char* formatName() const override { return spec_.format; }
    const char* longName() const override { return "Fake format"; }

  private:
    FakeAnalyzerSpec spec_;
};

inline std::deque<FakeAnalyzerSpec> pendingFakeAnalyzers;

inline FeFileAnalyzer* newQueuedFakeAnalyzer() {
    if (pendingFakeAnalyzers.empty()) {
        return nullptr;
    }
    auto* analyzer = new FakeAnalyzer(pendingFakeAnalyzers.front());
    pendingFakeAnalyzers.pop_front();
    return analyzer;
}

// Registers a fake module in the current context under the reader or writer role of its spec.
inline FeDictEntry* registerFakeModule(const FakeAnalyzerSpec& spec, int atEnd = 1) {
    pendingFakeAnalyzers.push_back(spec);
    return feCurrentContext()->fileModules->registerFileFactory(
        spec.writer ? feFileWriterRole : feFileReaderRole, newQueuedFakeAnalyzer, atEnd);
}
