#include "forms/CAcfCodabarReco.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfRecognizerSet.h"
#include "tests/forms/ZintReadBack.h"

namespace {

constexpr int kZintCodabar = 18;

}  // namespace

// zbarimg reads every one of these prints, start and stop characters included.
TEST(CAcfCodabarReco, ReadsZintSymbolsAtEveryModuleAndDirection) {
    const PeerReader zbar = Zbar({"-Scodabar.enable"});
    const std::vector<std::string> withCheck = {"--vers=1"};  // zint adds the check character
    ReadZintSymbols(
        {17, 18},
        {
            {kZintCodabar, "A123456B", 17, "123456", zbar, "A123456B"},
            // Without a check character the symbol fails the check rather than give a wrong
            // text.
            {kZintCodabar, "A123456B", 18, "", nullptr, ""},
            {kZintCodabar, "A123456B", 17, "123456-", zbar, "A123456-B", withCheck},
            {kZintCodabar, "A123456B", 18, "123456", nullptr, "", withCheck},
            // A field that asks for any type is read by the plain recogniser first, check
            // character kept.
            {kZintCodabar, "A123456B", 0, "123456-", nullptr, "", withCheck},
            {kZintCodabar, "A0123456789-$:/.+B", 17, "0123456789-$:/.+", zbar, "A0123456789-$:/.+B"},
            // Start, one character, stop: 23 runs.
            {kZintCodabar, "C5D", 17, "5", nullptr, ""},
            // The other characters add up to 48, so the check character is "0".
            {kZintCodabar, "A88A", 18, "88", zbar, "A880A", withCheck},
        },
        PeerReads::kEveryPrint);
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
