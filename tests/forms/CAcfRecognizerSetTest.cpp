#include "forms/CAcfRecognizerSet.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms/CAcfBarcodeImage.h"
#include "forms/CAcfBarcodeReco.h"
#include "forms/CAcfCheckBoxImage.h"
#include "forms/CAcfCode39Reco.h"
#include "forms/CAcfLinearMarkImage.h"
#include "tests/forms/ZintBarcode.h"

namespace {

// What the set did with a recogniser, as calls in order: "begin", "read", "end".
using Calls = std::vector<std::string>;

// Serves one image kind and answers `text` from its `readsOnCall`-th call of a recognition on (never
// when 0), telling `calls` what it was asked to do.
class ScriptedReco : public CAcfRecognizer {
  public:
    ScriptedReco(const char* name, int kind, Calls& calls, int readsOnCall = 0, const char* text = "read")
        : CAcfRecognizer(name, kind), calls_(calls), readsOnCall_(readsOnCall), text_(text) {}

    BOOL CanRecognize(const CAcfDataImage* image) const override {
        return image != nullptr && image->GetKind() == GetImageKind() ? TRUE : FALSE;
    }
    void Begin() override {
        calls_.push_back("begin");
        reads_ = 0;
        CAcfRecognizer::Begin();
    }
    CString Recognize(CAcfDataImage*) override {
        calls_.push_back("read");
        return ++reads_ == readsOnCall_ ? CString(text_) : CString();
    }
    void End() override {
        calls_.push_back("end");
        CAcfRecognizer::End();
    }
    int GetImageKind() const override { return GetKind(); }

  private:
    Calls& calls_;
    int readsOnCall_;
    const char* text_;
    int reads_ = 0;
};

CAcfBarcodeImage BlankBarcode(int barcodeType) {
    return CAcfBarcodeImage(1, {}, 64, 32, barcodeType, CAcfBarcodeImage::kLeftToRight);
}

Calls Repeat(const Calls& calls, int times) {
    Calls repeated;
    for (int i = 0; i < times; ++i) {
        repeated.insert(repeated.end(), calls.begin(), calls.end());
    }
    return repeated;
}

Calls Concat(Calls first, const Calls& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

}  // namespace

TEST(CAcfRecognizerSet, RefusesDuplicatesAndUnknownCodes) {
    CAcfRecognizerSet set;
    EXPECT_TRUE(set.AddLinearMarkRecognizer());
    EXPECT_TRUE(set.AddBarcodeRecognizer(13));
    EXPECT_TRUE(set.AddBarcodeRecognizer(14));
    EXPECT_TRUE(set.AddCheckBoxRecognizer());
    ASSERT_EQ(set.GetCount(), 4);

    for (int refused : {13, 14, 0, 21, -1}) {
        EXPECT_FALSE(set.AddBarcodeRecognizer(refused)) << refused;
    }
    EXPECT_FALSE(set.AddLinearMarkRecognizer());
    EXPECT_FALSE(set.AddCheckBoxRecognizer());
    EXPECT_FALSE(set.AddRecognizer(nullptr));
    // Every barcode recogniser has the same name, so another one cannot come in by name either; the
    // caller keeps what is refused.
    auto another = std::make_unique<CAcfCode39Reco>(true);
    EXPECT_FALSE(set.AddRecognizer(another.get()));
    EXPECT_EQ(set.GetCount(), 4);

    EXPECT_EQ(set.GetAt(0)->GetName(), "BUILD_IN_LMR");
    EXPECT_EQ(set.GetAt(3)->GetName(), "BUILD_IN_OMR");
    EXPECT_EQ(set.GetAt(4), nullptr);
}

TEST(CAcfRecognizerSet, RemovesTheFirstMatchAndDeletesIt) {
    CAcfRecognizerSet set;
    Calls calls;
    ASSERT_TRUE(set.AddBarcodeRecognizer(13));
    ASSERT_TRUE(set.AddBarcodeRecognizer(14));
    ASSERT_TRUE(set.AddLinearMarkRecognizer());
    ASSERT_TRUE(set.AddRecognizer(new ScriptedReco("OWN", 9, calls)));

    EXPECT_FALSE(set.RemoveBarcodeRecognizer(15));
    EXPECT_TRUE(set.RemoveBarcodeRecognizer(14));
    EXPECT_FALSE(set.RemoveBarcodeRecognizer(14));
    EXPECT_FALSE(set.RemoveCheckBoxRecognizer());
    EXPECT_TRUE(set.RemoveLinearMarkRecognizer());
    EXPECT_TRUE(set.RemoveRecognizer("OWN"));
    EXPECT_FALSE(set.RemoveRecognizer("OWN"));
    ASSERT_EQ(set.GetCount(), 1);
    EXPECT_EQ(static_cast<CAcfBarcodeReco*>(set.GetAt(0))->GetBarcodeType(), 13);
    EXPECT_TRUE(set.RemoveRecognizer("BUILD_IN_BARCODE"));
    EXPECT_EQ(set.GetCount(), 0);
    // Once free, the type can come back.
    EXPECT_TRUE(set.AddBarcodeRecognizer(14));
}

TEST(CAcfRecognizerSet, TriesEveryAcceptingRecognizerPassByPassUntilOneReads) {
    struct Case {
        const char* what;
        int readsOnCall;  // of the second recogniser; 0 never
        Calls first;      // calls on the recogniser tried first, which never reads
        Calls second;
        const char* text;
    };
    const Calls begin = {"begin", "read"};
    const Calls read = {"read"};
    const Case cases[] = {
        {"the first line reads", 1, Concat(begin, {"end"}), Concat(begin, {"end"}), "read"},
        {"the fourth line reads: both are ended, having begun once", 4,
         Concat(Concat(begin, Repeat(read, 3)), {"end"}), Concat(Concat(begin, Repeat(read, 3)), {"end"}),
         "read"},
        {"the first extra line reads, after six that did not", 7,
         Concat(Concat(begin, Repeat(read, 6)), {"end"}), Concat(Concat(begin, Repeat(read, 6)), {"end"}),
         "read"},
        {"the first full-length line reads, after thirteen that did not", 14,
         Concat(Concat(begin, Repeat(read, 13)), {"end"}), Concat(Concat(begin, Repeat(read, 13)), {"end"}),
         "read"},
        {"no line reads: six lines, the seven extra ones and six full-length ones, then both are ended", 0,
         Concat(Concat(begin, Repeat(read, 18)), {"end"}), Concat(Concat(begin, Repeat(read, 18)), {"end"}),
         ""},
    };
    for (const Case& c : cases) {
        Calls first;
        Calls second;
        Calls never;
        CAcfRecognizerSet set;
        ASSERT_TRUE(set.AddRecognizer(new ScriptedReco("FIRST", 3, first)));
        ASSERT_TRUE(set.AddRecognizer(new ScriptedReco("SECOND", 3, second, c.readsOnCall)));
        ASSERT_TRUE(set.AddRecognizer(new ScriptedReco("CHECKBOX", 2, never, 1)));
        CAcfBarcodeImage image = BlankBarcode(0);
        EXPECT_EQ(set.Recognize(&image), c.text) << c.what;
        EXPECT_EQ(image.GetValue(), c.text) << c.what;
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(second, c.second) << c.what;
        EXPECT_TRUE(never.empty()) << c.what;
        for (INT_PTR i = 0; i < set.GetCount(); ++i) {
            EXPECT_FALSE(set.GetAt(i)->IsActive()) << c.what;
        }
    }
}

TEST(CAcfRecognizerSet, OtherImagesHaveOnePassAndNullIsNotRecognized) {
    Calls calls;
    CAcfRecognizerSet set;
    ASSERT_TRUE(set.AddRecognizer(new ScriptedReco("MARK", 7, calls)));
    CAcfLinearMarkImage image(1, 600, 60);
    image.SetValue("old");
    EXPECT_EQ(set.Recognize(&image), "");
    EXPECT_EQ(image.GetValue(), "");
    EXPECT_EQ(calls, (Calls{"begin", "read", "end"}));
    EXPECT_EQ(set.Recognize(nullptr), "");
}

TEST(CAcfRecognizerSet, ACheckBoxIsNotReadByTheBuiltInRecognizers) {
    CAcfRecognizerSet set;
    ASSERT_TRUE(set.AddLinearMarkRecognizer());
    ASSERT_TRUE(set.AddBarcodeRecognizer(13));
    ASSERT_TRUE(set.AddBarcodeRecognizer(14));
    std::vector<BYTE> inked(static_cast<std::size_t>(CAcfDataImage::RowBytesOf(40)) * 40, 0xFF);
    CAcfCheckBoxImage box(1, inked, 40, 40, 0.3);
    EXPECT_EQ(set.Recognize(&box), "");
}

TEST(CAcfRecognizerSet, BarcodeRecognizersServeTheirOwnTypeOrAny) {
    const CAcfCode39Reco plain(false);
    const CAcfCode39Reco checked(true);
    const CAcfBarcodeImage any = BlankBarcode(0);
    const CAcfBarcodeImage wantsChecked = BlankBarcode(14);
    const CAcfDataImage notABarcodeImage(3, 1, 8, 8);
    EXPECT_TRUE(plain.CanRecognize(&any));
    EXPECT_TRUE(checked.CanRecognize(&any));
    EXPECT_FALSE(plain.CanRecognize(&wantsChecked));
    EXPECT_TRUE(checked.CanRecognize(&wantsChecked));
    EXPECT_FALSE(plain.CanRecognize(&notABarcodeImage));
    EXPECT_FALSE(plain.CanRecognize(nullptr));
    EXPECT_EQ(plain.GetImageKind(), 3);
    EXPECT_EQ(plain.GetBarcodeType(), 13);
    EXPECT_EQ(checked.GetBarcodeType(), 14);
}

// The two-width recognisers in the order of the built-in set. Symbols of the three symbologies share
// run counts (a Code 39 line of 79 runs is also a Codabar count), so only their start and stop patterns
// keep each symbol from being read by another symbology's recogniser.
TEST(CAcfRecognizerSet, AFieldReadsWithTheRecognizersItAsksFor) {
    struct Case {
        int symbology;  // zint's
        std::string data;
        bool withCheck;
        int fieldType;
        std::string text;
    };
    const std::vector<Case> cases = {
        {8, "A1B2C3", false, 0, "A1B2C3"},
        {8, "AB", true, 0, "ABL"},
        {8, "AB", true, 14, "AB"},
        {8, "A1B2C3", false, 17, ""},
        {18, "A123456B", true, 0, "123456-"},
        {18, "A123456B", true, 18, "123456"},
        {18, "A123456B", true, 13, ""},
        {3, "1234567", true, 0, "12345670"},
        {3, "1234567", true, 20, "12345670"},
        {3, "1234567", true, 16, ""},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        const std::vector<bool> modules =
            ZintModules(folder, c.symbology, c.data,
                        c.withCheck ? std::vector<std::string>{"--vers=1"} : std::vector<std::string>{});
        ASSERT_FALSE(modules.empty()) << c.data;
        CAcfRecognizerSet set;
        for (int type : {17, 18, 13, 14, 19, 20}) {
            ASSERT_TRUE(set.AddBarcodeRecognizer(type));
        }
        CAcfBarcodeImage image = FieldImage(PrintBarcode(modules, 3, 0, 0), c.fieldType, 0);
        EXPECT_EQ(std::string(set.Recognize(&image).View()), c.text) << c.data << " type " << c.fieldType;
        // A second recognition of the same image scans the same lines again.
        EXPECT_EQ(std::string(set.Recognize(&image).View()), c.text) << c.data << " type " << c.fieldType;
    }
}

namespace {

// Widens one bar of the symbol by a module at the expense of the space after it: the first bar of one
// module past the middle that is followed by a space of two modules or more, so that the bars stay
// apart and the space lies in the same character, which then spells another one.
std::vector<bool> WidenBar(std::vector<bool> modules) {
    for (std::size_t i = modules.size() / 2; i + 2 < modules.size(); ++i) {
        if (!modules[i - 1] && modules[i] && !modules[i + 1] && !modules[i + 2]) {
            modules[i + 1] = true;
            return modules;
        }
    }
    ADD_FAILURE() << "no bar to widen";
    return modules;
}

}  // namespace

// Symbols damaged so that they spell other characters or carry a wrong check character, read by every
// built-in recogniser at every module width, ink gain and direction in a field that asks for a checked
// type: none may be answered with text. Where the damage is a widened bar, the sound print reads.
TEST(CAcfRecognizerSet, DamagedSymbolsReadAsNoText) {
    struct Case {
        const char* what;
        int symbology;  // zint's
        std::string data;
        bool withCheck;  // zint adds the optional check character
        int fieldType;
        std::string soundText;  // what the sound print reads; empty where the print itself is wrong
    };
    const std::vector<Case> cases = {
        {"Code 39, the check character M for L", 8, "ABM", false, 14, ""},
        {"Code 39, a bar widened", 8, "AB", true, 14, "AB"},
        {"Codabar, the check character 0 for -", 18, "A1234560B", false, 18, ""},
        {"Codabar, a bar widened", 18, "A123456B", true, 18, "123456"},
        {"Interleaved 2 of 5, the check digit 1 for 0", 3, "12345671", false, 20, ""},
        {"Interleaved 2 of 5, a bar widened", 3, "1234567", true, 20, "12345670"},
        {"Code 128, a bar widened", 20, "Hello", false, 16, "Hello"},
        {"Code 128 without the checked type, a bar widened", 20, "Hello", false, 15, "Hello"},
        {"EAN-13, a bar widened", 13, "590123412345", false, 7, "5901234123457"},
        {"EAN-8, a bar widened", 13, "5901234", false, 10, "59012344"},
        {"UPC-A, a bar widened", 34, "12345678901", false, 1, "123456789012"},
        {"UPC-E, a bar widened", 37, "1234567", false, 4, "12345670"},
    };
    const std::vector<int> builtIn = {4, 17, 18, 13, 14, 15, 16, 19, 20, 1, 10, 7};
    TempFolder folder;
    for (const Case& c : cases) {
        const std::vector<bool> sound =
            ZintModules(folder, c.symbology, c.data,
                        c.withCheck ? std::vector<std::string>{"--vers=1"} : std::vector<std::string>{});
        ASSERT_FALSE(sound.empty()) << c.what;
        const std::vector<bool> damaged = c.soundText.empty() ? sound : WidenBar(sound);
        if (!c.soundText.empty()) {
            EXPECT_EQ(ReadPrint(sound, 3, 0, 0, c.fieldType, builtIn), c.soundText) << c.what;
        }
        for (int module = 2; module <= 4; ++module) {
            for (int gain = -1; gain <= 1; ++gain) {
                for (int orientation = 0; orientation < 4; ++orientation) {
                    EXPECT_EQ(ReadPrint(damaged, module, gain, orientation, c.fieldType, builtIn), "")
                        << c.what << ", module " << module << ", gain " << gain << ", orientation "
                        << orientation;
                }
            }
        }
    }
}
