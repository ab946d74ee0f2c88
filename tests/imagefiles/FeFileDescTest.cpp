/*
 * Checks file descriptors against a fake module, whose FakeFile supplies the answers and records
 * what reaches it. Each test brings up the library, clears the registered modules, registers its
 * fakes and only then makes descriptors, which find their module through the registry. A read
 * descriptor draws on the attributes of the fake; a write descriptor pushes its state into
 * setValues. The counts of living interfaces and of closes show when a descriptor lets go of its
 * file. The FakeFile is declared before the descriptors that use it, so that it is destroyed after
 * them.
 */
#include "imagefiles/FeFileDesc.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "imagefiles/FeAttributes.h"
#include "imagefiles/FeFileModules.h"
#include "imagefiles/FeGenReader.h"
#include "imagefiles/FePKBPlaneCodec.h"
#include "imaging/CsSystem.h"
#include "imaging/FeImg.h"
#include "imaging/FeImgImp.h"
#include "imaging/FeInit.h"
#include "tests/imagefiles/FakeFileInterface.h"

// The library is brought up by each test: no source file of this program may hold a start-up counter.

namespace {

// Reading and writing over "null" accesses (no file name), so that only the fake module decides.
FeFileDesc readDescriptor(const char* hint = nullptr) {
    return FeFileDesc(newFeFileDesc(nullptr, hint, 0));
}

FeFileDesc writeDescriptor(const char* hint) {
    return FeFileDesc(newFeFileDesc(nullptr, hint, 1));
}

// Looks up the integer last pushed to the writer under this code. 0xDEAD stands for "never set",
// which keeps a missing value apart from a real 0, such as the photometric of a bitonal space. A
// value stored as another type makes std::get throw, and the test fails.
std::uint32_t integerSet(const FakeFile& file, std::int32_t code) {
    const auto found = file.setValues.find(code);
    return found != file.setValues.end() ? std::get<std::uint32_t>(found->second) : 0xDEADu;
}

// The position in this list is what the writer receives: "CCITT G3 1D BYTE-ALIGN" is pushed as 1
// and "TIFF LZW" as 2. Reordering the names changes the numbers expected below.
const char* const tiffCompressions[] = {"UNCOMPRESSED", "CCITT G3 1D BYTE-ALIGN", "TIFF LZW", ""};

}  // namespace

TEST(FeFileDesc, AReadDescriptorTakesSizePixelTypeAndColourSpaceFromItsReader) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    FakeFile file;
    // Neither sample size, photometric nor compression is given, so the pixel type 1, the bitonal
    // space and the name "UNKNOWN" below are what the descriptor falls back on.
    file.attributes = {{ATTR_IMAGE_WIDTH, 16u}, {ATTR_IMAGE_LENGTH, 2u}, {ATTR_X_RESOLUTION, 200.0F}};
    registerFakeModule({.format = "FAKE", .file = &file});
    {
        const FeFileDesc desc = readDescriptor();
        ASSERT_EQ(desc.isValid(), 1);
        EXPECT_EQ(desc.isWritable(), 0);
        EXPECT_EQ(desc.size(), FePoint(16, 2));
        EXPECT_EQ(desc.pixelType().code(), 1);
        EXPECT_EQ(desc.colorSpace().kind(), CsKind::bitonal);
        EXPECT_STREQ(desc.formatName(), "FAKE");
        EXPECT_STREQ(desc.longName(), "Fake format");
        EXPECT_STREQ(desc.compressionName(), "UNKNOWN");
        float resolution = 0;
        EXPECT_EQ(desc.getAttribute(ATTR_X_RESOLUTION, &resolution), 1);
        EXPECT_EQ(resolution, 200.0F);
        ASSERT_NE(desc.reader(), nullptr);
        // The count is reached through a pointer, so that holders can change it. The descriptor
        // itself accounts for the 1.
        EXPECT_EQ(*desc.reader()->refCount(), 1);
        // Here the length comes before the width, the reverse of the FePoint above.
        EXPECT_EQ(desc.reader()->imageSize(0), FeCell(2, 16));
        // Writing operations are refused.
        EXPECT_EQ(desc.setSize(FePoint(1, 1)), 0);
        EXPECT_EQ(desc.setCompression("TIFF LZW"), 0);
        EXPECT_EQ(file.interfacesAlive, 1);
    }
    // With no other holder, the descriptor takes its reader along, and the reader its interface.
    EXPECT_EQ(file.interfacesAlive, 0);
}

TEST(FeFileDesc, TheReaderOutlivesItsDescriptorWhileAnotherHolderCountsIt) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    FakeFile file;
    registerFakeModule({.format = "FAKE", .file = &file});
    FeGenReader* reader = nullptr;
    {
        const FeFileDesc desc = readDescriptor();
        reader = desc.reader();
        ASSERT_NE(reader, nullptr);
        // The second holder raises the count from 1 to 2. When the descriptor goes it falls back
        // to 1, so the reader must survive the block.
        ++*reader->refCount();
    }
    EXPECT_EQ(file.interfacesAlive, 1);
    EXPECT_EQ(reader->opened(), 1);
    // Whoever brings the count to 0 has to delete the reader; lowering the number does not do it.
    if (--*reader->refCount() == 0) {
        delete reader;
    }
    EXPECT_EQ(file.interfacesAlive, 0);
}

TEST(FeFileDesc, ACompressedFileIsNamedByItsDecoder) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    // The attribute keeps only the address of this array, so it must live as long as the
    // descriptor may read it. It describes one strip of 2 bytes.
    static const std::uint32_t byteCounts[] = {2};
    FakeFile file;
    file.attributes = {{ATTR_IMAGE_WIDTH, 8u},
                       {ATTR_IMAGE_LENGTH, 1u},
                       {ATTR_COMPRESSION, static_cast<const void*>(fePackBitsName)},
                       {ATTR_STRIP_BYTE_COUNTS, static_cast<const void*>(byteCounts)}};
    registerFakeModule({.format = "FAKE", .file = &file});
    const FeFileDesc desc = readDescriptor();
    ASSERT_EQ(desc.isValid(), 1);
    // The attribute passed in and the name expected are the same constant, so this holds only if
    // the name survives the way through the reader.
    EXPECT_STREQ(desc.compressionName(), fePackBitsName);
}

TEST(FeFileDesc, AReadDescriptorThatCannotBeOpenedIsInvalidAndAnswersNothing) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    FakeFile unopenable;
    unopenable.openResult = 0;
    FakeFile refused;
    // The interface opens, but a width of 0 is a geometry the reader refuses, so the failure comes
    // one step later than with the first fake.
    refused.attributes = {{ATTR_IMAGE_WIDTH, 0u}};
    registerFakeModule({.format = "BROKEN", .file = &unopenable});
    registerFakeModule({.format = "ZERO", .file = &refused});
    // Without a FakeFile the module still takes its hint but has no interface to hand out.
    registerFakeModule({.format = "NOREADER"});
    struct Case {
        const char* name;
        FeFileDesc desc;
    };
    // The hint steers each descriptor to one failure. "PCX" matches none of the three fakes, and
    // the last row has no hint and fails on its file name.
    const Case cases[] = {
        {"no module takes the hint", readDescriptor("PCX")},
        {"the interface does not open", readDescriptor("BROKEN")},
        {"the reader refuses the geometry", readDescriptor("ZERO")},
        {"the module makes no reader", readDescriptor("NOREADER")},
        {"the file does not exist", FeFileDesc(newFeFileDesc("/nonexistent/scan.tif", nullptr, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.desc.isValid(), 0);
        EXPECT_EQ(c.desc.reader(), nullptr);
        EXPECT_EQ(c.desc.size(), FePoint(0, 0));
        EXPECT_STREQ(c.desc.compressionName(), "UNKNOWN");
        std::uint32_t value = 0;
        EXPECT_EQ(c.desc.getAttribute(ATTR_IMAGE_WIDTH, &value), 0);
        EXPECT_EQ(c.desc.queryAttribute(ATTR_IMAGE_WIDTH, &value), 0);
    }
    // The descriptors in cases are still alive here, so an interface that could not be used must
    // be released while the descriptor is being made, not when it is destroyed.
    EXPECT_EQ(unopenable.interfacesAlive, 0);
    EXPECT_EQ(refused.interfacesAlive, 0);
}

TEST(FeFileDesc, AWriteDescriptorPushesItsStateToTheWriterAndFinishesTheFileWhenItGoes) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    FakeFile file;
    file.queries = {{ATTR_COMPRESSION, static_cast<const void*>(tiffCompressions)}};
    // Only this pair of code and value is refused; other sample counts get through.
    file.refusedValues = {{ATTR_SAMPLES_PER_PIXEL, 4u}};
    registerFakeModule({.format = "TIFF", .writer = true, .file = &file});
    {
        const FeFileDesc desc = writeDescriptor("TIFF");
        ASSERT_EQ(desc.isValid(), 1);
        EXPECT_EQ(desc.isWritable(), 1);
        // The writer is opened once, already while the descriptor is made, and in mode 1.
        EXPECT_EQ(file.openModes, std::vector<int>{1});
        // Set without any call from the test: a tile length of 1 belongs to the state pushed at
        // the start.
        EXPECT_EQ(integerSet(file, ATTR_TILE_LENGTH), 1u);

        EXPECT_EQ(desc.setCompression("CCITT G3 1D BYTE-ALIGN"), 1);
        EXPECT_EQ(integerSet(file, ATTR_COMPRESSION), 1u);
        EXPECT_STREQ(desc.compressionName(), "CCITT G3 1D BYTE-ALIGN");
        // This name is not in the list the writer offers, so it is refused, and the choice made
        // before stays in force.
        EXPECT_EQ(desc.setCompression("ZSOFT PACKBITS"), 0);
        EXPECT_EQ(desc.setCompression(""), 0);
        EXPECT_STREQ(desc.compressionName(), "CCITT G3 1D BYTE-ALIGN");
        // The attribute call takes the address of the name pointer, not the name itself. It goes
        // through the same list, so the writer again receives a position, here 2.
        const char* lzw = "TIFF LZW";
        EXPECT_EQ(desc.setAttribute(ATTR_COMPRESSION, &lzw), 1);
        EXPECT_EQ(integerSet(file, ATTR_COMPRESSION), 2u);

        EXPECT_EQ(desc.setSize(FePoint(1728, 40)), 1);
        EXPECT_EQ(desc.size(), FePoint(1728, 40));
        EXPECT_EQ(integerSet(file, ATTR_IMAGE_WIDTH), 1728u);
        EXPECT_EQ(integerSet(file, ATTR_IMAGE_LENGTH), 40u);

        // Four samples refused: three are asked for instead.
        EXPECT_EQ(desc.setPixelType(FePixelType(4)), 1);
        // The fallback keeps 8 bits per sample and changes only the number of samples, from 4 to
        // 3, and the call still counts as a success.
        EXPECT_EQ(integerSet(file, ATTR_BITS_PER_SAMPLE), 8u);
        EXPECT_EQ(integerSet(file, ATTR_SAMPLES_PER_PIXEL), 3u);
        EXPECT_EQ(desc.setPixelType(FePixelType(0)), 0);

        EXPECT_EQ(desc.setColorSpace(csGraySpace()), 1);
        EXPECT_EQ(integerSet(file, ATTR_PHOTOMETRIC), 1u);
        EXPECT_EQ(desc.setColorSpace(csBitonalSpace()), 1);
        EXPECT_EQ(integerSet(file, ATTR_PHOTOMETRIC), 0u);
        // The bitonal space left a 0 here. Without erasing it, the count below could not show that
        // a non-visual space is accepted but pushes no photometric.
        file.setValues.erase(ATTR_PHOTOMETRIC);
        EXPECT_EQ(desc.setColorSpace(csNonVisualSpace()), 1);
        EXPECT_EQ(file.setValues.count(ATTR_PHOTOMETRIC), 0u);

        desc.setResolution(300);
        float resolution = 0;
        // The fake keeps a resolution as the 32 bits of the float, 0x43960000 for 300, so the bits
        // are copied back. Converting the integer would give a huge number instead.
        std::memcpy(&resolution, &std::get<std::uint32_t>(file.setValues.at(ATTR_Y_RESOLUTION)),
                    sizeof resolution);
        EXPECT_EQ(resolution, 300.0F);
        // None of the calls above may close the file, since that is left to the descriptor's end.
        // The pair of 0 here and 1 after the block pins that down.
        EXPECT_EQ(file.closes, 0);
    }
    EXPECT_EQ(file.closes, 1);
    EXPECT_EQ(file.interfacesAlive, 0);
}

TEST(FeFileDesc, AWriterWithoutANameListTakesAnyCompressionItAccepts) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    FakeFile file;
    // The fake has no queries, so the descriptor finds no list of names to check against and
    // passes the name on.
    registerFakeModule({.format = "BMP", .writer = true, .file = &file});
    const FeFileDesc desc = writeDescriptor("BMP");
    ASSERT_EQ(desc.isValid(), 1);
    EXPECT_EQ(desc.setCompression("UNCOMPRESSED"), 1);
    EXPECT_STREQ(desc.compressionName(), "UNCOMPRESSED");
    // From here the writer refuses compression. The call still answers 1, and the refusal shows
    // only in the name, which falls back to "UNKNOWN".
    file.refusedCodes = {ATTR_COMPRESSION};
    EXPECT_EQ(desc.setCompression("TIFF LZW"), 1);
    EXPECT_STREQ(desc.compressionName(), "UNKNOWN");
}

TEST(FeFileDesc, AWriteDescriptorWhoseWriterDoesNotOpenIsInvalidAndAnswersNothing) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    FakeFile file;
    file.openResult = 0;
    // The list is offered although the writer does not open, so the zeros below come from the
    // invalid descriptor and not from a missing list.
    file.queries = {{ATTR_COMPRESSION, static_cast<const void*>(tiffCompressions)}};
    registerFakeModule({.format = "TIFF", .writer = true, .file = &file});
    const FeFileDesc desc = writeDescriptor("TIFF");
    EXPECT_EQ(desc.isValid(), 0);
    EXPECT_EQ(file.interfacesAlive, 0);
    EXPECT_EQ(desc.setCompression("TIFF LZW"), 0);
    EXPECT_STREQ(desc.compressionName(), "UNKNOWN");
    const std::uint32_t width = 10;
    EXPECT_EQ(desc.setAttribute(ATTR_IMAGE_WIDTH, &width), 0);
    EXPECT_EQ(desc.setSize(FePoint(10, 10)), 0);
    const char* const* offered = nullptr;
    EXPECT_EQ(desc.queryAttribute(ATTR_COMPRESSION, &offered), 0);
    // Nothing may reach the writer, not even the tile length that a valid descriptor pushes at the
    // start.
    EXPECT_EQ(file.setValues.size(), 0u);
}

TEST(FeFileDesc, WriteDescriptorsWithoutAWriterModuleAreInvalid) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    registerFakeModule({.format = "TIFF", .writer = true});
    // Writing needs a format name: a single registered writer is not picked by default.
    EXPECT_EQ(writeDescriptor(nullptr).isValid(), 0);
    EXPECT_EQ(writeDescriptor("PCX").isValid(), 0);
    // The module takes the hint but makes no writer.
    EXPECT_EQ(writeDescriptor("TIFF").isValid(), 0);

    const FeFileDesc empty(newEmptyFileDescWrite());
    EXPECT_EQ(empty.isValid(), 0);
    // This tells which kind of descriptor it is, not whether it can be used, so it is 1 even while
    // isValid is 0.
    EXPECT_EQ(empty.isWritable(), 1);
    EXPECT_EQ(empty.fileName(), nullptr);
    EXPECT_EQ(empty.formatName(), nullptr);
    EXPECT_EQ(empty.reader(), nullptr);
    EXPECT_EQ(empty.colorSpace().kind(), CsKind::nonVisual);
}

TEST(FeFileDesc, AWriteDescriptorCopiesAnImagesGeometryAndStopsAtTheFirstRefusal) {
    const FeInit library;
    clearFileModules();  // the fakes of the test only
    FakeFile file;
    registerFakeModule({.format = "FAKEW", .writer = true, .file = &file});
    const FeImg image(newFeImgBlank(FePoint(12, 5), FePixelType(2), csGraySpace(), FePoint(-1, -1)));
    const FeFileDesc desc = writeDescriptor("FAKEW");
    // One call does the work of setSize, setPixelType and setColorSpace: the size 12 by 5, 8 bits
    // for pixel type 2, and photometric 1 for gray.
    ASSERT_EQ(desc.copyGeometry(*image.rep()), 1);
    EXPECT_EQ(desc.size(), FePoint(12, 5));
    EXPECT_EQ(integerSet(file, ATTR_IMAGE_WIDTH), 12u);
    EXPECT_EQ(integerSet(file, ATTR_BITS_PER_SAMPLE), 8u);
    EXPECT_EQ(integerSet(file, ATTR_PHOTOMETRIC), 1u);
    // The built-in modules answer interfaceReservedB with 0.
    EXPECT_EQ(desc.copyAttributes(*image.rep()), 0);
    ASSERT_NE(desc.createWriter(*static_cast<FeImgImp*>(image.rep())->pixels()), nullptr);

    // Refusing the bits per sample makes the pixel type fail. The colour space comes after it, so
    // no photometric may be pushed; the values are cleared first, because the successful copy
    // above left one.
    file.refusedCodes = {ATTR_BITS_PER_SAMPLE};
    file.setValues.clear();
    EXPECT_EQ(desc.copyGeometry(*image.rep()), 0);
    EXPECT_EQ(file.setValues.count(ATTR_PHOTOMETRIC), 0u);
    // The same refusal still holds, and copyAttributes now answers 4, where it gave 0 before.
    EXPECT_EQ(desc.copyAttributes(*image.rep()), 4);

    // Reading descriptors and descriptors without an interface take nothing and make no writer.
    const FeFileDesc empty(newEmptyFileDescWrite());
    EXPECT_EQ(empty.copyAttributes(*image.rep()), 0);
    EXPECT_EQ(empty.createWriter(*static_cast<FeImgImp*>(image.rep())->pixels()), nullptr);
    const FeFileDesc reading = readDescriptor();
    // A reading descriptor refuses the copy because of its kind, although its interface opened.
    EXPECT_EQ(reading.copyGeometry(*image.rep()), 0);
    EXPECT_EQ(reading.createWriter(*static_cast<FeImgImp*>(image.rep())->pixels()), nullptr);
}
