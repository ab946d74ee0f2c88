// The settings object: swap turned on and off with the pixels kept, memory freed on request, format
// names listed and plug-in modules loaded and unloaded; and the null image that the process shares.
#include "imaging/FeImp.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/FeImg.h"
#include "imaging/FeInit.h"
#include "imaging/FeLibrary.h"
#include "imaging/FeTileMemory.h"
#include "tests/imaging/ImageFixtures.h"

// The library is brought up by each test: no source file of this program may hold a start-up counter.

namespace {

std::vector<std::string> NamesOf(const char* const* list) {
    std::vector<std::string> names;
    for (; list != nullptr && *list != nullptr; ++list) {
        names.emplace_back(*list);
    }
    return names;
}

fetest::Pixels Gradient(std::int32_t width, std::int32_t height) {
    fetest::Pixels pixels{width, height, FePixelType(2), {}};
    for (std::int32_t i = 0; i < width * height; ++i) {
        pixels.values.push_back(static_cast<std::uint32_t>((i * 7 + i / width) & 0xFF));
    }
    return pixels;
}

}  // namespace

TEST(FeImp, SwapTurnsOnAndOffWithThePixelsKept) {
    const FeInit library;
    FeRep& settings = *feSettings();
    // 16 tiles of 4 KiB, made in memory: nothing but a swap copy lets them go.
    const fetest::Pixels pixels = Gradient(256, 256);
    const FeImg image = fetest::ImageOf(pixels, FePoint(64, 64));
    const std::uint64_t held = settings.memoryInUse();
    ASSERT_GE(held, 16U * 4096);
    EXPECT_EQ(settings.flushToSwap(), 0) << "no swap yet";
    EXPECT_EQ(settings.freeMemory(0, false), 0) << "nothing can be had again";

    ASSERT_EQ(settings.setSwapFile(8192, 0), 1);
    EXPECT_TRUE(isSwapEnabled());
    EXPECT_EQ(settings.setSwapFile(8192, 0), 0) << "one swap file at a time";
    EXPECT_GE(settings.flushToSwap(), 16);
    EXPECT_GE(settings.freeMemory(0, false), 16 * 4096);
    EXPECT_LT(settings.memoryInUse(), held - 16 * 4096 + 1);

    // Off: what lived only in the file is back in memory before the file goes.
    EXPECT_EQ(settings.setSwapFile(0, 1), 1);
    EXPECT_FALSE(isSwapEnabled());
    EXPECT_EQ(feCurrentContext()->swapFile, nullptr);
    EXPECT_EQ(feCurrentContext()->swapMode, 1);
    EXPECT_EQ(settings.memoryInUse(), held);
    EXPECT_EQ(settings.freeMemory(0, false), 0) << "no swap copy is left to free against";
    EXPECT_EQ(fetest::ImagePixels(image), pixels);
    // And on again, with a file of its own.
    EXPECT_EQ(settings.setSwapFile(4096, 0), 1);
    EXPECT_GE(settings.flushToSwap(), 16);
    EXPECT_GT(settings.freeMemory(0, false), 0);
    EXPECT_EQ(fetest::ImagePixels(image), pixels);
    closeSwapFile();
}

TEST(FeImp, ConfigureOpensASwapFileWhenGivenABlockSize) {
    const FeInit library;
    EXPECT_EQ(feConfigure(0x400000), 0x180000U);
    EXPECT_FALSE(isSwapEnabled());
    EXPECT_EQ(feConfigure(0x200000, 0, 16384), 1U);
    EXPECT_EQ(feCurrentContext()->limitWords, 0x80000U);
    EXPECT_TRUE(isSwapEnabled());
    EXPECT_EQ(feCurrentContext()->swapBlockBytes, 16384);
    EXPECT_EQ(feConfigure(0x200000, 0, 16384), 0U) << "a swap file is open already";
    closeSwapFile();
}

TEST(FeImp, ListsFormatsAndLoadsAndUnloadsPlugInModules) {
    const FeInit library;
    FeRep& settings = *feSettings();
    const std::vector<std::string> builtIn{"TIFF", "BMP", "PCX"};
    EXPECT_EQ(NamesOf(settings.formatNames(0)), builtIn);
    EXPECT_EQ(NamesOf(settings.formatNames(1)), (std::vector<std::string>{"BMP", "TIFF", "PCX"}));
    EXPECT_EQ(settings.formatNames(2), nullptr);

    const HMODULE module = settings.loadModule(VORLATIX_TEST_FORMAT_MODULE, 1);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(NamesOf(settings.formatNames(0)), (std::vector<std::string>{"TIFF", "BMP", "PCX", "PLUG"}));
    EXPECT_EQ(settings.unloadModule(module), module);
    EXPECT_EQ(NamesOf(settings.formatNames(0)), builtIn);
    EXPECT_EQ(settings.unloadModule(module), nullptr);

    EXPECT_EQ(settings.loadModule(VORLATIX_TEST_FOREIGN_MODULE, 1), nullptr);
    EXPECT_EQ(settings.loadModule("/nonexistent/format-module.so", 0), nullptr);
    EXPECT_EQ(NamesOf(settings.formatNames(0)), builtIn);
}

TEST(FeImp, EveryEmptyImageIsTheOneNullImage) {
    FeImgRep* body = nullptr;
    {
        const FeInit library;
        body = feNullImage().rep();
        ASSERT_NE(body, nullptr);
        EXPECT_FALSE(body->hasPixels());
        const std::int32_t holders = body->refCount();
        const FeImg a;
        const FeImg b;
        EXPECT_EQ(a.rep(), body);
        EXPECT_EQ(b.rep(), body);
        EXPECT_EQ(body->refCount(), holders + 2);
        FeImg copy = a;
        copy.makeUnique();
        EXPECT_NE(copy.rep(), body) << "a holder that wants a body of its own gets one";
        EXPECT_EQ(body->refCount(), holders + 2);
    }
    // It outlives the library and serves the next start.
    const FeInit library;
    EXPECT_EQ(feNullImage().rep(), body);
    EXPECT_EQ(FeImg().rep(), body);
}
