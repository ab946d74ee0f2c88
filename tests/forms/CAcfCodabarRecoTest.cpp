#include "forms/CAcfCodabarReco.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfRecognizerSet.h"
#include "tests/forms/ZintBarcode.h"

namespace {

constexpr int kZintCodabar = 18;

}  // namespace

TEST(CAcfCodabarReco, ReadsZintSymbolsAtEveryModuleAndDirection) {
    struct Case {
        std::string data;
        bool withCheck;  // zint adds the check character
        int fieldType;
        std::string text;
        std::string zbarText;  // empty: not asked
    };
    const std::vector<Case> cases = {
        {"A123456B", false, 17, "123456", "A123456B"},
        // Without a check character the symbol fails the check rather than give a wrong text.
        {"A123456B", false, 18, "", ""},
        {"A123456B", true, 17, "123456-", "A123456-B"},
        {"A123456B", true, 18, "123456", ""},
        // A field that asks for any type is read by the plain recogniser first, check character kept.
        {"A123456B", true, 0, "123456-", ""},
        {"A0123456789-$:/.+B", false, 17, "0123456789-$:/.+", "A0123456789-$:/.+B"},
        // Start, one character, stop: 23 runs.
        {"C5D", false, 17, "5", ""},
        // The other characters add up to 48, so the check character is "0".
        {"A88A", true, 18, "88", "A880A"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::vector<bool> modules =
            ZintModules(folder, kZintCodabar, c.data,
                        c.withCheck ? std::vector<std::string>{"--vers=1"} : std::vector<std::string>{});
        ASSERT_FALSE(modules.empty()) << c.data;
        for (int module = 2; module <= 4; ++module) {
            for (int gain = -1; gain <= 1; ++gain) {
                for (int orientation = 0; orientation < 4; ++orientation) {
                    EXPECT_EQ(ReadPrint(modules, module, gain, orientation, c.fieldType, {17, 18}), c.text)
                        << c.data << " type " << c.fieldType << ", module " << module << ", gain " << gain
                        << ", orientation " << orientation;
                }
                if (c.zbarText.empty()) {
                    continue;
                }
                const std::string peer =
                    ZbarText(folder, PrintBarcode(modules, module, gain, 0), {"-Scodabar.enable"});
                // zbarimg reads every one of these prints, start and stop characters included.
                EXPECT_EQ(peer, c.zbarText) << c.data << ", module " << module << ", gain " << gain;
            }
        }
    }
}

// Off-size scans leave narrow and wide widths each over two neighbouring pixel counts; the two-means
// split parts them where the largest gap does not.
TEST(CAcfCodabarReco, ReadsZintSymbolsScannedOffScale) {
    struct Case {
        std::string data;
        int module;
        int gain;
        double scale;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"A123456B", 2, 0, 0.90, "123456"},
        {"C40156D", 2, 0, 0.94, "40156"},
        {"A31-17$:/.+B", 2, 0, 0.97, "31-17$:/.+"},
        {"C40156D", 2, 0, 1.06, "40156"},
        {"A31-17$:/.+B", 2, 1, 0.90, "31-17$:/.+"},
        {"A123456B", 2, 1, 1.06, "123456"},
        // Once read as "12345B": a stop character inside the symbol is a misread element.
        {"A123456B", 2, 0, 1.03, "123456"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::vector<bool> modules = ZintModules(folder, kZintCodabar, c.data);
        ASSERT_FALSE(modules.empty()) << c.data;
        EXPECT_EQ(ReadScaledPrint(modules, c.module, c.gain, c.scale, 17, {17, 18}), c.text)
            << c.data << ", module " << c.module << ", gain " << c.gain << ", scale " << c.scale;
    }
}
