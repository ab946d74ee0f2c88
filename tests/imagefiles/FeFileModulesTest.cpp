/*
 * Checks the registry of file format modules held by the current library context: how a reader or
 * writer is chosen for a file, how format names are listed, and how plug-in modules come and go. A
 * test brings up the library, in most cases empties the registry and puts fakes in, then asks
 * through findFileAnalyzer or listFileFormats. The fakes report through shared globals: fakeProbes
 * logs who was asked and at what file position, pendingFakeAnalyzers feeds the factory used for
 * direct registration, and fakeAnalyzersAlive counts analyzers not yet deleted. Registration order
 * matters, as probing and listing both follow it.
 */
#include "imagefiles/FeFileModules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imagefiles/FeDict.h"
#include "imagefiles/FeFileAccess.h"
#include "imaging/FeInit.h"
#include "imaging/FeLibrary.h"
#include "tests/imagefiles/FakeFileInterface.h"

// The library is brought up by each test: no source file of this program may hold a start-up counter.

namespace {

// A file with the given first bytes, opened for reading through a "stdio" access; removed with it.
class ProbeFile {
  public:
    // mkstemp writes the final name over the X's of pattern, so path_ is taken only afterwards.
    // The checks are EXPECT because the ASSERT form returns from the function and cannot stand in
    // a constructor.
    explicit ProbeFile(const std::string& bytes) {
        std::string pattern = (std::filesystem::temp_directory_path() / "probe-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        path_ = pattern;
        // Named from the member, not from the local pattern, so the pointer stays valid for the
        // life of the object; path_ is declared before access_ and so outlives it.
        access_->setName(path_.c_str());
        EXPECT_NE(access_->open(0), 0);
    }
    ~ProbeFile() {
        access_->close();
        std::filesystem::remove(path_);
    }
    // One object stands for one file on disk; a copy would remove the same path a second time.
    ProbeFile(const ProbeFile&) = delete;
    ProbeFile& operator=(const ProbeFile&) = delete;

    FeFileAccess* access() const { return access_.get(); }

  private:
    std::string path_;
    std::unique_ptr<FeFileAccess> access_{createFileAccess("stdio")};
};

// A failed search becomes the word "none", so that hits and misses can share one string comparison
// and one column in the case tables.
const char* formatOf(const FeFileAnalyzer* analyzer) {
    return analyzer != nullptr ? analyzer->formatName() : "none";
}

// Still mapped into the process, without loading it when it is not.
bool isLoaded(const char* path) {
    // RTLD_NOLOAD yields a handle only if the library is already mapped, but that handle still
    // adds a reference. Without the dlclose below, the check itself would keep the library in the
    // process.
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

// Copies the strings of a null-terminated list, so the result outlasts a later change of the
// registry. A null list and an empty one both give an empty vector; tests that must tell them
// apart compare the pointer itself.
std::vector<std::string> namesOf(const char* const* list) {
    std::vector<std::string> names;
    for (; list != nullptr && *list != nullptr; ++list) {
        names.emplace_back(*list);
    }
    return names;
}

// TearDown runs after the test body has returned and its FeInit is gone, so the count of zero also
// proves that ending the context deleted the fakes still registered.
class FeFileModulesTest : public testing::Test {
  protected:
    void SetUp() override { fakeProbes.clear(); }
    void TearDown() override { EXPECT_EQ(fakeAnalyzersAlive, 0); }
};

}  // namespace

TEST_F(FeFileModulesTest, TheLibraryStartsWithTheBuiltInReadersAndWriters) {
    const FeInit library;
    // The registry is not cleared in this test, so the built-in modules are what is listed; 0 asks
    // for readers and 1 for writers, whose orders differ.
    EXPECT_EQ(namesOf(listFileFormats(0)), (std::vector<std::string>{"TIFF", "BMP", "PCX"}));
    EXPECT_EQ(namesOf(listFileFormats(1)), (std::vector<std::string>{"BMP", "TIFF", "PCX"}));
    const ProbeFile file("BM\x36\0");
    EXPECT_STREQ(formatOf(findFileAnalyzer(feFileReaderRole, file.access(), nullptr)), "BMP");
    EXPECT_STREQ(formatOf(findFileAnalyzer(feFileWriterRole, nullptr, "TIFF")), "TIFF");
}

// The tests below start from an empty registry, holding only their fake modules.
TEST_F(FeFileModulesTest, ProbingAsksTheModulesOfTheRoleInOrderFromOffsetZeroAndTheFirstTakerWins) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    registerFakeModule({.format = "TIFF", .magic = "II"});
    registerFakeModule({.format = "BMP", .magic = "BM"});
    registerFakeModule({.format = "BOTH", .magic = "BM"});
    // A writer sharing its name with a reader. The expected probe lists below name BMP once at
    // most, so a search for readers must pass this one over.
    registerFakeModule({.format = "BMP", .writer = true});
    struct Case {
        const char* bytes;
        const char* hint;
        const char* found;
        // The formats asked, in order, up to and including the taker. For "BMxx" with hint "BOTH",
        // BMP is asked and its magic fits, but the hint rules it out and the search goes on to
        // BOTH.
        std::vector<std::string> probed;
    };
    const Case cases[] = {
        {"II*", nullptr, "TIFF", {"TIFF"}},
        // Both readers would take it; the earlier one does.
        {"BMxx", nullptr, "BMP", {"TIFF", "BMP"}},
        {"BMxx", "BOTH", "BOTH", {"TIFF", "BMP", "BOTH"}},
        {"BMxx", "TIFF", "none", {"TIFF", "BMP", "BOTH"}},
        {"PK", nullptr, "none", {"TIFF", "BMP", "BOTH"}},
        {"B", nullptr, "none", {"TIFF", "BMP", "BOTH"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes + std::string(" hint ") + (c.hint != nullptr ? c.hint : "null"));
        const ProbeFile file(c.bytes);
        // Left somewhere else, as a caller may leave it.
        file.access()->seek(1, 0);
        // The fixture clears the log once per test, so it is cleared again here for each case.
        fakeProbes.clear();
        EXPECT_STREQ(formatOf(findFileAnalyzer(feFileReaderRole, file.access(), c.hint)), c.found);
        std::vector<std::string> probed;
        for (const FakeProbe& probe : fakeProbes) {
            probed.push_back(probe.format);
            // The file was left at offset 1, and an earlier probe may have moved it too, so the
            // search has to rewind before every module it asks.
            EXPECT_EQ(probe.position, 0) << probe.format;
        }
        EXPECT_EQ(probed, c.probed);
    }
}

TEST_F(FeFileModulesTest, WritersAreFoundByTheirFormatNameOnlyAndReaderWritersServeBothRoles) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    registerFakeModule({.format = "TIFF", .magic = "II"});
    registerFakeModule({.format = "BMP", .writer = true});
    registerFakeModule({.format = "TIFF", .writer = true});
    // The queue is filled before the factory is registered, because registration calls the factory
    // at once and the factory takes its analyzer from here.
    pendingFakeAnalyzers.push_back({.format = "ANY"});
    feCurrentContext()->fileModules->registerFileFactory(feFileReaderWriterRole, newQueuedFakeAnalyzer, 1);

    EXPECT_STREQ(formatOf(findFileAnalyzer(feFileWriterRole, nullptr, "TIFF")), "TIFF");
    EXPECT_STREQ(formatOf(findFileAnalyzer(feFileWriterRole, nullptr, "BMP")), "BMP");
    // The BMP writer was the last one asked. A search for a writer has no file, which the fake
    // logs as position -1.
    EXPECT_EQ(fakeProbes.back().position, -1);
    // The reader/writer module takes any hint of its own name and, as a reader, any file.
    EXPECT_STREQ(formatOf(findFileAnalyzer(feFileWriterRole, nullptr, nullptr)), "ANY");
    const ProbeFile file("MM");
    EXPECT_STREQ(formatOf(findFileAnalyzer(feFileReaderRole, file.access(), nullptr)), "ANY");
    EXPECT_STREQ(formatOf(findFileAnalyzer(feFileReaderRole, file.access(), "PCX")), "none");
}

TEST_F(FeFileModulesTest, AModuleRegisteredAtTheFrontIsProbedFirst) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    registerFakeModule({.format = "TIFF", .magic = "II"});
    registerFakeModule({.format = "LATE", .magic = "II"});
    // Position 0 puts the module in front of those already registered; the other registrations go
    // to the back.
    registerFakeModule({.format = "EARLY", .magic = "II"}, 0);
    const ProbeFile file("II");
    EXPECT_STREQ(formatOf(findFileAnalyzer(feFileReaderRole, file.access(), nullptr)), "EARLY");
    EXPECT_STREQ(formatOf(findFileAnalyzer(feFileReaderRole, file.access(), "LATE")), "LATE");
}

TEST_F(FeFileModulesTest, NameListsFollowTheRegistryOrderPerRoleAndAreCachedInTheContext) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    registerFakeModule({.format = "TIFF", .magic = "II"});
    registerFakeModule({.format = "BMP", .writer = true});
    registerFakeModule({.format = "PCX", .magic = "\x0a\x05"});
    registerFakeModule({.format = "TIFF", .writer = true});
    pendingFakeAnalyzers.push_back({.format = "ANY"});
    feCurrentContext()->fileModules->registerFileFactory(feFileReaderWriterRole, newQueuedFakeAnalyzer, 1);

    const char* const* readers = listFileFormats(0);
    EXPECT_EQ(namesOf(readers), (std::vector<std::string>{"TIFF", "PCX", "ANY"}));
    EXPECT_EQ(namesOf(listFileFormats(1)), (std::vector<std::string>{"BMP", "TIFF", "ANY"}));
    // The same pointer comes back, so the second call answers from the list kept in the context
    // instead of building a new one.
    EXPECT_EQ(listFileFormats(0), readers);
    EXPECT_EQ(feCurrentContext()->readerNames, readers);
    EXPECT_EQ(listFileFormats(2), nullptr);
    EXPECT_EQ(listFileFormats(-1), nullptr);
}

TEST_F(FeFileModulesTest, AtMostSixtyFourNamesAreListed) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    for (int i = 0; i < 70; ++i) {
        // Indexes 0 to 63 are KEPT and 64 to 69 DROPPED. Equal names are not merged, so the 64
        // places are filled by 64 modules.
        registerFakeModule({.format = i < 64 ? "KEPT" : "DROPPED"});
    }
    const std::vector<std::string> names = namesOf(listFileFormats(0));
    EXPECT_EQ(names, std::vector<std::string>(64, "KEPT"));
}

TEST_F(FeFileModulesTest, ClearingTheRegistryOrEndingTheContextDeletesEveryAnalyzer) {
    {
        const FeInit library;
        clearFileModules();  // the fakes of the test only
        registerFakeModule({.format = "A"});
        registerFakeModule({.format = "B", .writer = true});
        EXPECT_EQ(fakeAnalyzersAlive, 2);
        EXPECT_EQ(namesOf(listFileFormats(0)), std::vector<std::string>{"A"});
        clearFileModules();  // the fakes of the test only
        EXPECT_EQ(fakeAnalyzersAlive, 0);
        EXPECT_EQ(namesOf(listFileFormats(0)), std::vector<std::string>{});
        // Left registered on purpose: the end of this scope destroys the library, and the count
        // after it shows that the context deletes what it still holds.
        registerFakeModule({.format = "C"});
    }
    EXPECT_EQ(fakeAnalyzersAlive, 0);
    // Without a library every operation answers nothing.
    EXPECT_EQ(findFileAnalyzer(feFileReaderRole, nullptr, nullptr), nullptr);
    EXPECT_EQ(listFileFormats(0), nullptr);
    EXPECT_EQ(loadFileModule(VORLATIX_TEST_FORMAT_MODULE, 1), nullptr);
}

TEST_F(FeFileModulesTest, AFactoryThatMakesNoAnalyzerRegistersNothing) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    FeFileDict& modules = *feCurrentContext()->fileModules;
    // Nothing was queued, so the factory has no analyzer to hand out.
    EXPECT_EQ(modules.registerFileFactory(feFileReaderRole, newQueuedFakeAnalyzer, 1), nullptr);
    EXPECT_EQ(modules.registerFileFactory(feFileReaderRole, nullptr, 1), nullptr);
    EXPECT_EQ(modules.count(), 0);
}

TEST_F(FeFileModulesTest, APlugInModuleIsLoadedProbedListedAndUnloadedWithItsAnalyzerFirst) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    const char* path = VORLATIX_TEST_FORMAT_MODULE;
    registerFakeModule({.format = "TIFF", .magic = "II"});
    // Takes every file, so that only a module probed before it is ever asked.
    registerFakeModule({.format = "ANY"});
    EXPECT_EQ(namesOf(listFileFormats(0)), (std::vector<std::string>{"TIFF", "ANY"}));

    const HMODULE module = loadFileModule(path, 0);
    ASSERT_NE(module, nullptr);
    // The plug-in counts its own analyzers, apart from fakeAnalyzersAlive, and exports the count
    // as a function.
    const auto alive = reinterpret_cast<int (*)()>(GetProcAddress(module, "pluginAnalyzersAlive"));
    ASSERT_NE(alive, nullptr);
    EXPECT_EQ(alive(), 1);
    const FeDictEntry* entry = feCurrentContext()->fileModules->findByModule(module);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->role(), feFileReaderRole);
    EXPECT_STREQ(entry->service(), feFileService);

    const ProbeFile plugFile("PLUGdata");
    EXPECT_STREQ(formatOf(findFileAnalyzer(feFileReaderRole, plugFile.access(), nullptr)), "PLUG");
    const ProbeFile tiffFile("II*");
    EXPECT_STREQ(formatOf(findFileAnalyzer(feFileReaderRole, tiffFile.access(), nullptr)), "TIFF");
    // The list was already built before the load, so seeing PLUG here means that loading a module
    // discards the cached names.
    EXPECT_EQ(namesOf(listFileFormats(0)), (std::vector<std::string>{"PLUG", "TIFF", "ANY"}));

    // A second load is the same module, registered and loaded once.
    EXPECT_EQ(loadFileModule(path, 1), module);
    EXPECT_EQ(feCurrentContext()->fileModules->count(), 3);
    EXPECT_EQ(alive(), 1);

    // One unload is enough after two loads, so the second load must not have kept a reference. The
    // analyzer has to be deleted before the library is unmapped, since its code lives there; for
    // the same reason alive is not called from here on.
    EXPECT_EQ(unloadFileModule(module), module);
    EXPECT_FALSE(isLoaded(path));
    EXPECT_EQ(namesOf(listFileFormats(0)), (std::vector<std::string>{"TIFF", "ANY"}));
    EXPECT_EQ(unloadFileModule(module), nullptr);
    EXPECT_EQ(unloadFileModule(nullptr), nullptr);
}

TEST_F(FeFileModulesTest, APlugInAtTheBackTakesOnlyWhatNoEarlierModuleTakes) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    registerFakeModule({.format = "ANY"});
    const HMODULE module = loadFileModule(VORLATIX_TEST_FORMAT_MODULE, 1);
    ASSERT_NE(module, nullptr);
    const ProbeFile plugFile("PLUGdata");
    EXPECT_STREQ(formatOf(findFileAnalyzer(feFileReaderRole, plugFile.access(), nullptr)), "ANY");
    // The hint makes ANY refuse the file, so the search reaches the plug-in at the back.
    EXPECT_STREQ(formatOf(findFileAnalyzer(feFileReaderRole, plugFile.access(), "PLUG")), "PLUG");
}

TEST_F(FeFileModulesTest, ALibraryThatIsNotAFormatModuleIsRefusedAndReleased) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    EXPECT_EQ(loadFileModule(VORLATIX_TEST_FOREIGN_MODULE, 1), nullptr);
    // The library could be loaded but was refused, so loadFileModule has to give back the handle
    // it opened itself.
    EXPECT_FALSE(isLoaded(VORLATIX_TEST_FOREIGN_MODULE));
    EXPECT_EQ(loadFileModule("/nonexistent/format-module.so", 1), nullptr);
    EXPECT_EQ(loadFileModule(nullptr, 1), nullptr);
    EXPECT_EQ(feCurrentContext()->fileModules->count(), 0);
    // A loaded library without moduleIdentify is no module either.
    const HMODULE math = LoadLibraryA("libm.so.6");
    ASSERT_NE(math, nullptr);
    EXPECT_EQ(feCurrentContext()->fileModules->registerIfFileModule(math, 1), nullptr);
    EXPECT_EQ(feCurrentContext()->fileModules->registerIfFileModule(nullptr, 1), nullptr);
    // Here the test opened the library, and a refused registration leaves the handle with it to
    // release.
    EXPECT_TRUE(FreeLibrary(math));
}
