#include "forms/CAcfInt2of5Reco.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfRecognizerSet.h"
#include "tests/forms/ZintBarcode.h"

namespace {

constexpr int kZintInterleaved2of5 = 3;

}  // namespace

TEST(CAcfInt2of5Reco, ReadsZintSymbolsAtEveryModuleAndDirection) {
    struct Case {
        std::string data;
        bool withCheck;  // zint adds the check digit
        int fieldType;
        std::string text;
        std::string zbarText;  // empty: not asked
    };
    const std::vector<Case> cases = {
        {"1234567890", false, 19, "1234567890", "1234567890"},
        // Without a check digit the symbol fails the check rather than give a wrong text.
        {"1234567890", false, 20, "", ""},
        {"1234567", true, 19, "12345670", "12345670"},
        {"1234567", true, 20, "12345670", ""},
        {"1234567", true, 0, "12345670", ""},
        // zint pads an odd count of digits with a leading 0.
        {"12345", false, 19, "012345", "012345"},
        // Start, one pair, stop: 17 runs.
        {"12", false, 19, "12", ""},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::vector<bool> modules =
            ZintModules(folder, kZintInterleaved2of5, c.data,
                        c.withCheck ? std::vector<std::string>{"--vers=1"} : std::vector<std::string>{});
        ASSERT_FALSE(modules.empty()) << c.data;
        for (int module = 2; module <= 4; ++module) {
            for (int gain = -1; gain <= 1; ++gain) {
                for (int orientation = 0; orientation < 4; ++orientation) {
                    EXPECT_EQ(ReadPrint(modules, module, gain, orientation, c.fieldType, {19, 20}), c.text)
                        << c.data << " type " << c.fieldType << ", module " << module << ", gain " << gain
                        << ", orientation " << orientation;
                }
                if (c.zbarText.empty()) {
                    continue;
                }
                const std::string peer = ZbarText(folder, PrintBarcode(modules, module, gain, 0));
                // zbarimg reads every one of these prints.
                EXPECT_EQ(peer, c.zbarText) << c.data << ", module " << module << ", gain " << gain;
            }
        }
    }
}
