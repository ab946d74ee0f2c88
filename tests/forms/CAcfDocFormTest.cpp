// Registration of synthetic scans of ruled forms against the forms themselves, and the cut-out of their
// check boxes through the registration: each scan is made from the reference image with some boxes marked.
#include "forms/CAcfDocForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "forms/CAcfCheckBoxImage.h"
#include "forms/CAcfDataField.h"
#include "forms/CAcfRefForm.h"
#include "platform/afx/CObList.h"
#include "tools/ScanTransform.h"

namespace {

constexpr LONG kWidth = 1240;
constexpr LONG kHeight = 1754;
constexpr int kSpan = 6;  // twice a largest skew of 3 degrees
// Used as the tolerance in degrees on the reported skew, so a scan turned by 1.5 degrees may come
// back as -1.25 to -1.75.
constexpr double kHoughStep = 0.25;
constexpr double kMarkedRatio = 0.05;

// Unevenly spaced rules, so that the form turned upside down does not fit itself.
const LONG kRuleRows[] = {150, 260, 420, 530, 700, 905, 1010, 1250, 1400, 1600};
// The gaps of 200, 220, 240 and 380 pixels read differently from right to left, as the gaps of the
// rows do from bottom to top. The case fed upside down without turning back needs this to stay
// under its similarity limit.
const LONG kRuleColumns[] = {100, 300, 520, 760, 1140};

// One check box in each cell of the first column and two more; the field is the box with a margin.
struct Box {
    // Outer edge of the box in page pixels counted from the top left; right and bottom are
    // exclusive, because BoxFrames draws its strokes inside the rectangle.
    RECT frame;
    bool marked;
};
// Order matters: fields are added, cut out and compared with the expected marks by position, so
// marked and unmarked boxes alternate to show up a swap.
const Box kBoxes[] = {
    {{130, 175, 170, 215}, true},  {{130, 290, 170, 330}, false}, {{130, 450, 170, 490}, true},
    {{130, 560, 170, 600}, false}, {{330, 730, 370, 770}, true},  {{560, 1280, 600, 1320}, false},
};
// Wide enough to take in the whole frame, small enough to keep the rules out. The first field
// starts at 130 - 8 = 122, while the rule at its left covers columns 100 to 102.
constexpr LONG kFieldMargin = 8;

// Draws a grid of rules 3 pixels thick. The horizontal ones run 3 pixels past the last column so
// that the corner with that column's rule is filled. Both arrays need at least one entry, since
// the last one is read without a check.
void Rules(PbmImage& page, const LONG* rows, std::size_t rowCount, const LONG* columns,
           std::size_t columnCount) {
    for (std::size_t i = 0; i < rowCount; ++i) {
        FillRect(page, {columns[0], rows[i], columns[columnCount - 1] + 3, rows[i] + 3});
    }
    for (std::size_t i = 0; i < columnCount; ++i) {
        FillRect(page, {columns[i], rows[0], columns[i] + 3, rows[rowCount - 1] + 3});
    }
}

// Captions of text-like glyphs in every cell, which line detection must paint out.
void Captions(PbmImage& page) {
    // The fixed seed makes each call paint the same captions. Scans are made from a fresh
    // ReferencePage, not from the page the reference was built on, so changing glyphs would make
    // the two differ.
    std::mt19937 random(2131);
    for (std::size_t r = 0; r + 1 < std::size(kRuleRows); ++r) {
        for (std::size_t c = 0; c + 1 < std::size(kRuleColumns); ++c) {
            const LONG top = kRuleRows[r] + 60;
            // Starting 90 pixels right of the rule keeps glyphs out of the box fields: in the
            // third column the field ends at 608 and the first glyph starts at 610. The upper
            // limit leaves more than 10 pixels before the next rule, and glyphs are at most 14
            // wide at a pitch of 22, so they don't run together.
            for (LONG left = kRuleColumns[c] + 90; left + 16 < kRuleColumns[c + 1] - 10; left += 22) {
                FillRect(page, {left + static_cast<LONG>(random() % 10), top, left + 13, top + 3});
                const LONG stem = left + static_cast<LONG>(random() % 12);
                FillRect(page, {stem, top, stem + 3, top + 24});
            }
        }
    }
}

void BoxFrames(PbmImage& page, std::span<const Box> boxes) {
    for (const Box& box : boxes) {
        const RECT& f = box.frame;
        FillRect(page, {f.left, f.top, f.right, f.top + 2});
        FillRect(page, {f.left, f.bottom - 2, f.right, f.bottom});
        FillRect(page, {f.left, f.top, f.left + 2, f.bottom});
        FillRect(page, {f.right - 2, f.top, f.right, f.bottom});
    }
}

PbmImage ReferencePage() {
    PbmImage page = MakeBlankPbm(kWidth, kHeight);
    Rules(page, kRuleRows, std::size(kRuleRows), kRuleColumns, std::size(kRuleColumns));
    Captions(page);
    BoxFrames(page, kBoxes);
    return page;
}

// Takes the page by value, so the caller's unmarked page stays as it was. The boxes passed must be
// the ones drawn on that page, or the crosses land outside their frames.
PbmImage FilledIn(PbmImage page, std::span<const Box> boxes = kBoxes) {
    for (const Box& box : boxes) {
        if (box.marked) {
            DrawCross(page, box.frame, 8, 3.0);
        }
    }
    return page;
}

// The reference as registration keeps it, and its check-box fields.
struct Reference {
    // A failed load or line analysis leaves info null, as a constructor cannot use the fatal
    // assertions; each test therefore asserts info before it dereferences it. The fields are added
    // either way.
    Reference(const PbmImage& page, std::span<const Box> boxes) {
        CAcfRefForm form("Vorlatix3.6:Boxes");
        if (form.LoadImageBits(page.width, page.height, page.rows.data(), page.RowLength()) &&
            form.AnalyzeLines()) {
            info = form.CreateRefInfo();
        }
        // Ids count from 1, whereas the refusal texts name a field by its position in the list,
        // counted from 0.
        LONG id = 1;
        for (const Box& box : boxes) {
            const RECT& f = box.frame;
            AddField(CRect(f.left - kFieldMargin, f.top - kFieldMargin, f.right + kFieldMargin,
                           f.bottom + kFieldMargin),
                     id++);
        }
    }

    // The list holds plain pointers and the vector owns the fields. Each field is allocated on its
    // own, so growth of the vector leaves the pointers in the list valid. The type 2 has to give a
    // CAcfCheckBoxImage, or MarkedBoxes counts the field as unmarked.
    void AddField(const CRect& rect, LONG id) {
        fields.push_back(std::make_unique<CAcfDataField>(id, rect, std::nullopt, 2, 0));
        list.AddTail(fields.back().get());
    }

    std::unique_ptr<CAcfRefInfo> info;
    std::vector<std::unique_ptr<CAcfDataField>> fields;
    CObList list;
};

// Built on first use and shared by the tests, since drawing and analysing the page need not be
// repeated. A test that wants other lines copies the line set instead of changing this one.
const Reference& TheReference() {
    static const Reference reference(ReferencePage(), kBoxes);
    return reference;
}

// Why the scan could not be registered, or cut out; empty when it could.
std::string RegistrationRefusal(CAcfDocForm& document) {
    // Registers the document anew, replacing what an earlier call left, unlike CutOutRefusal,
    // which takes the document as const and reports on its current state.
    const FeResult<std::unique_ptr<AcfRegResult>> result = document.RegisterScan(kSpan, TRUE, TRUE);
    return result ? std::string() : result.failure().reason;
}

std::string CutOutRefusal(const CAcfDocForm& document, const CObList& fields) {
    const FeResult<CAcfDocForm::FieldImages> images = document.CutOutFields(fields);
    return images ? std::string() : images.failure().reason;
}

// Tests hand in temporaries, such as the result of TransformScan, that are gone before Register
// runs, so the document must not need the scan's rows after this call.
bool Load(CAcfDocForm& document, const PbmImage& scan) {
    return document.LoadImageBits(scan.width, scan.height, scan.rows.data(), scan.RowLength()) != FALSE;
}

// The cut-out boxes, marked or not, in field order.
std::vector<bool> MarkedBoxes(const CAcfDocForm::FieldImages& images) {
    std::vector<bool> marked;
    for (const auto& image : images) {
        // An image of another class counts as unmarked instead of ending the test; the marked
        // boxes then show the mismatch.
        const auto* box = dynamic_cast<const CAcfCheckBoxImage*>(image.get());
        marked.push_back(box != nullptr && box->IsMarked(kMarkedRatio));
    }
    return marked;
}

std::vector<bool> ExpectedMarks(std::span<const Box> boxes = kBoxes) {
    std::vector<bool> marked;
    for (const Box& box : boxes) {
        marked.push_back(box.marked);
    }
    return marked;
}

// The columns of an image with any ink in them.
LONG InkedColumns(const CAcfDataImage& image) {
    const CSize size = image.GetSize();
    LONG inked = 0;
    for (LONG x = 0; x < size.cx; ++x) {
        for (LONG y = 0; y < size.cy; ++y) {
            // The leftmost pixel is the highest bit of its byte: column 10 is tested in byte 1
            // with the mask 0x20. The first ink found ends the column, so a column counts once
            // however much ink it holds.
            if (image.GetBits()[static_cast<std::size_t>(y * image.GetRowBytes() + x / 8)] &
                (0x80u >> (x % 8))) {
                ++inked;
                break;
            }
        }
    }
    return inked;
}

struct RegistrationCase {
    std::string name;
    ScanTransform scan;
    // Handed to Register: whether a scan fed upside down may be recognised and turned back.
    BOOL upsideDown;
    double skew;  // counter-clockwise as viewed, the opposite sense of the scan maker's
    // Reference pixels per scan pixel, the inverse of the factor the scan was made with: a page
    // shrunk to 2/3 reports 1.5.
    double scaleX;
    double scaleY;
    // Set for the scans that are neither scaled nor turned, where the offset follows directly from
    // the shift; in the other cases the offsets are not compared.
    bool checkOffsets;
    LONG xOffset;
    LONG yOffset;
    // 0 for an upright scan and 2 for one that was turned by 180 degrees, in which case IsRotated
    // must agree.
    LONG orientation;
    double minSimilarity;
    double maxSimilarity;
    bool cutOut;  // whether the boxes come out with their marks
};

ScanTransform Transform(double skew, double scaleX, double scaleY, double shiftX, double shiftY, bool turned,
                        double noise = 0.0) {
    ScanTransform t;
    t.skewDegrees = skew;
    t.scaleX = scaleX;
    t.scaleY = scaleY;
    t.shiftX = shiftX;
    t.shiftY = shiftY;
    t.rotate180 = turned;
    t.noiseDensity = noise;
    // A fixed seed, so the noisy case sees the same specks in each run.
    t.noiseSeed = 7;
    return t;
}

// A form whose closest rules, a double rule across and one down, lie nearer each other than the coarse
// tolerance, which is therefore lowered to their spacing. A scan shifted by more than half that spacing
// is then paired line for line also by anchoring a rule on its neighbour, at a smaller shift than the
// true one.
const LONG kDoubleRuleRows[] = {150, 170, 330, 520, 700, 905, 1130, 1400, 1600};
const LONG kDoubleRuleColumns[] = {100, 120, 400, 760, 1140};
// Must equal the gap of the double rules, 170 - 150 and 120 - 100, as the shifts of the test are
// multiples of it.
constexpr LONG kDoubleRuleSpacing = 20;
const Box kDoubleRuleBoxes[] = {
    {{150, 220, 190, 260}, true},  {{150, 380, 190, 420}, false},  {{450, 560, 490, 600}, true},
    {{800, 950, 840, 990}, false}, {{800, 1200, 840, 1240}, true},
};

// Carries no captions, so the lines found are down to the rules and the box frames alone.
PbmImage DoubleRulePage() {
    PbmImage page = MakeBlankPbm(kWidth, kHeight);
    Rules(page, kDoubleRuleRows, std::size(kDoubleRuleRows), kDoubleRuleColumns,
          std::size(kDoubleRuleColumns));
    BoxFrames(page, kDoubleRuleBoxes);
    return page;
}

struct Point {
    double x;
    double y;
};

// A point of the page where the scan puts it, rows counted upward from the scan's bottom edge.
Point Scanned(const PbmImage& page, const ScanTransform& t, LONG scanHeight, double x, double y) {
    Point scanned{};
    // The mapping takes pixel indexes and adds half a pixel for the centre; these are pixel edges.
    MapPagePoint(page, t, x - 0.5, y - 0.5, scanned.x, scanned.y);
    // Turns the row count over: a page of 1754 rows scanned unmoved has its bottom edge, y = 1754,
    // at 0.
    scanned.y = scanHeight - scanned.y;
    return scanned;
}

// The distance from the scan's origin to the line through two points, measured along the normal that
// turns the direction from `from` to `to` clockwise (bottom-up coordinates).
double DistanceAlongNormal(Point from, Point to, bool clockwise) {
    // The two points must differ, as the length divides. The result is signed, and any point of
    // the line gives the same value, so the first one will do. A left edge running up from (20,
    // 35) has the clockwise normal (1, 0) and the distance 20.
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    const double nx = (clockwise ? to.y - from.y : from.y - to.y) / length;
    const double ny = (clockwise ? from.x - to.x : to.x - from.x) / length;
    return nx * from.x + ny * from.y;
}

// The offsets a scan of `page` should report: a reference line lies at its own distance, scaled into the
// scan, less the offset; so the offset is minus the distance at which the scan shows the reference's
// bottom edge (horizontal lines, y) and its left edge (vertical lines, x).
CPoint ExpectedOffset(const PbmImage& page, const ScanTransform& t, LONG scanHeight) {
    // For a shift of 20 right and 35 up, the bottom left corner lands on (20, 35) in a scan of the
    // page's height. The left edge then lies at distance 20 and the bottom edge at 35, giving the
    // offset (-20, -35). With a skew the distances are taken along the turned normals, so the
    // corner's coordinates alone would not do.
    const Point bottomLeft = Scanned(page, t, scanHeight, 0, page.height);
    const Point bottomRight = Scanned(page, t, scanHeight, page.width, page.height);
    const Point topLeft = Scanned(page, t, scanHeight, 0, 0);
    return CPoint(static_cast<LONG>(std::lround(-DistanceAlongNormal(bottomLeft, topLeft, true))),
                  static_cast<LONG>(std::lround(-DistanceAlongNormal(bottomLeft, bottomRight, false))));
}

}  // namespace

TEST(CAcfDocForm, RegistersScansOfTheReference) {
    const Reference& reference = TheReference();
    ASSERT_NE(reference.info, nullptr);
    // Kind 5 is what a form with rules in both directions gives; the form of rows alone gives 0
    // further down.
    ASSERT_EQ(reference.info->GetLineSet()->kind, 5);
    const PbmImage filled = FilledIn(ReferencePage());
    // Shifts to the right and up both come back as negative offsets, because x counts from the
    // left and y from the bottom. The case that is not turned back has an upper similarity limit
    // instead of a high lower one: it must register badly.
    const RegistrationCase cases[] = {
        {"identity", Transform(0, 1, 1, 0, 0, false), TRUE, 0.0, 1.0, 1.0, true, 0, 0, 0, 0.95, 1.0, true},
        {"shifted right and up", Transform(0, 1, 1, 20, -35, false), TRUE, 0.0, 1.0, 1.0, true, -20, -35, 0,
         0.95, 1.0, true},
        {"turned clockwise", Transform(1.5, 1, 1, 0, 0, false), TRUE, -1.5, 1.0, 1.0, false, 0, 0, 0, 0.9,
         1.0, true},
        {"turned counter-clockwise", Transform(-2.5, 1, 1, 0, 0, false), TRUE, 2.5, 1.0, 1.0, false, 0, 0, 0,
         0.9, 1.0, true},
        {"300 to 200 dpi", Transform(0, 2.0 / 3, 2.0 / 3, 0, 0, false), TRUE, 0.0, 1.5, 1.5, false, 0, 0, 0,
         0.9, 1.0, true},
        {"stretched along the rows", Transform(0, 1.0, 0.94, 0, 0, false), TRUE, 0.0, 1.0, 1 / 0.94, false, 0,
         0, 0, 0.9, 1.0, true},
        {"fed upside down", Transform(0, 1, 1, 0, 0, true), TRUE, 0.0, 1.0, 1.0, false, 0, 0, 2, 0.95, 1.0,
         true},
        {"fed upside down, not turned back", Transform(0, 1, 1, 0, 0, true), FALSE, 0.0, 1.0, 1.0, false, 0,
         0, 0, 0.0, 0.9, false},
        {"skewed, shifted, 200 dpi and noisy", Transform(-1.0, 2.0 / 3, 2.0 / 3, 12, 9, false, 0.002), TRUE,
         1.0, 1.5, 1.5, false, 0, 0, 0, 0.85, 1.0, true},
    };
    for (const RegistrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document per case, so no lines or pairs of the previous scan can carry over.
        CAcfDocForm document(*reference.info);
        ASSERT_TRUE(Load(document, TransformScan(filled, c.scan)));
        const std::unique_ptr<AcfRegResult> result = document.Register(kSpan, TRUE, c.upsideDown);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetOrientation(), c.orientation);
        EXPECT_EQ(result->IsRotated(), c.orientation == 2 ? TRUE : FALSE);
        EXPECT_GE(result->GetSimilarity(), c.minSimilarity);
        EXPECT_LE(result->GetSimilarity(), c.maxSimilarity);
        // A scan left upside down has no meaningful skew, scale or marks to compare.
        if (!c.cutOut) {
            continue;
        }
        EXPECT_NEAR(result->GetSkew(), c.skew, kHoughStep);
        // The tolerance is relative, half a percent: 0.0075 at a scale of 1.5.
        EXPECT_NEAR(result->GetScaleX(), c.scaleX, 0.005 * c.scaleX);
        EXPECT_NEAR(result->GetScaleY(), c.scaleY, 0.005 * c.scaleY);
        if (c.checkOffsets) {
            EXPECT_NEAR(result->GetOffset().x, c.xOffset, 4);
            EXPECT_NEAR(result->GetOffset().y, c.yOffset, 4);
        }
        const std::optional<CAcfDocForm::FieldImages> images = document.ExtractFieldImages(reference.list);
        ASSERT_TRUE(images.has_value());
        EXPECT_EQ(MarkedBoxes(*images), ExpectedMarks());
        // A long, low field around a rule shows the rule in every column only when it was sampled along
        // the skew.
        CAcfDataField around(99, CRect(120, 1002, 1100, 1021), std::nullopt, 1, 0);
        // The field is 980 pixels wide and 19 high around the rule at rows 1010 to 1012. At 2.5
        // degrees the rule climbs about 43 pixels over that width, so an upright cut-out would
        // lose it in most columns.
        CObList single;
        single.AddTail(&around);
        const std::optional<CAcfDocForm::FieldImages> rule = document.ExtractFieldImages(single);
        ASSERT_TRUE(rule.has_value());
        // The first and last columns of a field this wide are left blank by the cut-out, hence the
        // 2.
        EXPECT_EQ(InkedColumns(*(*rule)[0]), (*rule)[0]->GetSize().cx - 2);
    }
}

TEST(CAcfDocForm, AnUnrelatedOrBlankPageIsNotTheForm) {
    const Reference& reference = TheReference();
    ASSERT_NE(reference.info, nullptr);
    // None of these positions coincides with a rule of the reference.
    const LONG rows[] = {300, 800, 1500};
    const LONG columns[] = {200, 1000};
    PbmImage unrelated = MakeBlankPbm(kWidth, kHeight);
    Rules(unrelated, rows, std::size(rows), columns, std::size(columns));
    CAcfDocForm document(*reference.info);
    ASSERT_TRUE(Load(document, unrelated));
    const std::unique_ptr<AcfRegResult> result = document.Register(kSpan, TRUE, TRUE);
    // A foreign page with lines still gives a result; it is the low similarity that tells it from
    // the form, so callers have to look at it. A null result is kept for scans such as the blank
    // one below, where no lines are found.
    ASSERT_NE(result, nullptr);
    EXPECT_LT(result->GetSimilarity(), 0.6);

    CAcfDocForm blank(*reference.info);
    ASSERT_TRUE(Load(blank, MakeBlankPbm(kWidth, kHeight)));
    EXPECT_EQ(blank.Register(kSpan, TRUE, TRUE), nullptr);
    EXPECT_EQ(blank.GetLineSet(), nullptr);
    EXPECT_FALSE(blank.ExtractFieldImages(reference.list).has_value());
    EXPECT_EQ(RegistrationRefusal(blank), "no line found on the scan");
    EXPECT_EQ(CutOutRefusal(blank, reference.list), "the scan is not registered");

    CAcfDocForm empty(*reference.info);
    EXPECT_EQ(RegistrationRefusal(empty), "no scan is loaded");
}

TEST(CAcfDocForm, AFailedRegistrationLeavesNothingToMapThrough) {
    const Reference& reference = TheReference();
    ASSERT_NE(reference.info, nullptr);
    CAcfDocForm document(*reference.info);
    ASSERT_TRUE(Load(document, FilledIn(ReferencePage())));
    // The first registration has to succeed and leave pairs behind, otherwise the checks after the
    // second one would prove nothing.
    ASSERT_NE(document.Register(kSpan, TRUE, TRUE), nullptr);
    ASSERT_NE(document.GetLinePairs(), nullptr);
    ASSERT_TRUE(document.ExtractFieldImages(reference.list).has_value());

    // The next scan on the same form has no lines: nothing of the first one may be mapped through.
    ASSERT_TRUE(Load(document, MakeBlankPbm(kWidth, kHeight)));
    EXPECT_EQ(document.Register(kSpan, TRUE, TRUE), nullptr);
    EXPECT_EQ(document.GetLineSet(), nullptr);
    EXPECT_EQ(document.GetLinePairs(), nullptr);
    LONG x = 0;
    LONG y = 0;
    LONG w = 0;
    LONG h = 0;
    // Both ways of cutting out and the mapping of a single rectangle must refuse, as each could
    // otherwise reach the first scan's pairs.
    EXPECT_FALSE(document.MapFieldRect(CRect(100, 100, 200, 200), x, y, w, h));
    EXPECT_FALSE(document.ExtractFieldImages(reference.list).has_value());
    EXPECT_FALSE(document.ExtractFieldImagesGlobal(reference.list).has_value());
}

TEST(CAcfDocForm, FieldsThatDoNotMapIntoTheScanFailTheCutOut) {
    const Reference& reference = TheReference();
    ASSERT_NE(reference.info, nullptr);
    CAcfDocForm document(*reference.info);
    ASSERT_TRUE(Load(document, FilledIn(ReferencePage())));
    ASSERT_NE(document.Register(kSpan, TRUE, TRUE), nullptr);

    // On an undistorted scan the global mapping must find the same boxes as the one used by
    // ExtractFieldImages.
    const std::optional<CAcfDocForm::FieldImages> global = document.ExtractFieldImagesGlobal(reference.list);
    ASSERT_TRUE(global.has_value());
    EXPECT_EQ(MarkedBoxes(*global), ExpectedMarks());

    // No fields is a success with an empty result, to be told apart from a missing result, which
    // means failure.
    CObList none;
    const std::optional<CAcfDocForm::FieldImages> empty = document.ExtractFieldImages(none);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    struct FieldCase {
        const char* name;
        CRect rect;
        bool cutOut;
        const char* reason;  // of a field that is not cut out
    };
    // The position just past the last sampled column must lie on the scan too, though that column
    // stays blank: from 1200, a width of 40 ends at 1240 and is refused, while 39 ends at 1239 and
    // passes. The inverted field measures -100 x -50 and is reported as -99 x -49, which is what
    // adding one half and truncating toward zero gives. The last two have coordinates far beyond
    // any scan and must be refused before an image is made.
    const FieldCase cases[] = {
        {"inside", CRect(600, 600, 700, 650), true, ""},
        {"ending on the last column", CRect(kWidth - 40, 600, kWidth, 650), false,
         "field 0 lies outside the scan"},
        {"ending a column before it", CRect(kWidth - 40, 600, kWidth - 1, 650), true, ""},
        {"beyond the right border", CRect(kWidth - 20, 600, kWidth + 30, 650), false,
         "field 0 lies outside the scan"},
        {"above the top", CRect(600, -30, 700, 20), false, "field 0 lies outside the scan"},
        {"inverted", CRect(700, 650, 600, 600), false, "field 0 maps to -99 x -49 pixels, a negative size"},
        {"huge", CRect(0, 0, 1 << 30, 1 << 30), false, "field 0 does not map onto the scan"},
        {"far outside and flat", CRect(1 << 29, 1 << 29, (1 << 29) + 5, (1 << 29) + 1), false,
         "field 0 does not map onto the scan"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        CAcfDataField field(1, c.rect, std::nullopt, 1, 0);
        CObList list;
        list.AddTail(&field);
        const std::optional<CAcfDocForm::FieldImages> images = document.ExtractFieldImages(list);
        EXPECT_EQ(images.has_value(), c.cutOut);
        // An empty reason stands for success, so this line checks the accepted fields as well.
        EXPECT_EQ(CutOutRefusal(document, list), c.reason);
        if (images.has_value()) {
            ASSERT_EQ(images->size(), 1u);
            EXPECT_EQ((*images)[0]->GetKind(), 1);
            EXPECT_EQ((*images)[0]->GetSize(), CSize(c.rect.Width(), c.rect.Height()));
        }
    }
}

// Stored lines can carry any angle; angles so large that their mean overflows leave a skew that is not a
// number, which no field can be cut out along.
TEST(CAcfDocForm, ASkewThatIsNotANumberHasItsOwnReason) {
    const Reference& reference = TheReference();
    ASSERT_NE(reference.info, nullptr);
    // A copy, so that the shared reference keeps its own angles for the other tests.
    AcfLineSet lines = *reference.info->GetLineSet();
    for (AcfLineList* list : {&lines.horizontal, &lines.vertical}) {
        // Two angles of the largest double already add up to infinity, so several lines in a
        // direction are enough to spoil the mean.
        for (std::size_t i = 1; i < list->size(); ++i) {
            (*list)[i].angle = std::numeric_limits<double>::max();
        }
    }
    CAcfRefInfo steep("Vorlatix3.6:Steep", lines);
    CAcfDocForm document(steep);
    ASSERT_TRUE(Load(document, FilledIn(ReferencePage())));
    const std::unique_ptr<AcfRegResult> result = document.Register(kSpan, TRUE, TRUE);
    ASSERT_NE(result, nullptr);
    // Registration itself succeeds here; without this check the refusal below could come from some
    // other cause.
    ASSERT_FALSE(std::isfinite(result->GetSkew()));
    EXPECT_EQ(CutOutRefusal(document, reference.list),
              "field 0 cannot be cut out along a skew that is not a number");
}

TEST(CAcfDocForm, CutOutLeavesItsBorderBlank) {
    const Reference& reference = TheReference();
    ASSERT_NE(reference.info, nullptr);
    PbmImage scan = FilledIn(ReferencePage());
    // Solid ink below the last rule, reaching at least 10 pixels beyond the fields on each side,
    // so that a registration a pixel or two off still samples ink alone. Any white pixel in the
    // cut-out is then its own border.
    FillRect(scan, {800, 1650, 870, 1720});
    CAcfDocForm document(*reference.info);
    ASSERT_TRUE(Load(document, scan));
    ASSERT_NE(document.Register(kSpan, TRUE, TRUE), nullptr);
    // Narrow fields keep their leftmost column; from 8 pixels on it is blank like the rightmost one.
    for (const LONG width : {6, 7, 8, 12}) {
        SCOPED_TRACE(width);
        CAcfDataField field(1, CRect(810, 1660, 810 + width, 1680), std::nullopt, 1, 0);
        CObList list;
        list.AddTail(&field);
        const std::optional<CAcfDocForm::FieldImages> images = document.ExtractFieldImages(list);
        ASSERT_TRUE(images.has_value());
        ASSERT_EQ(images->size(), 1u);
        const CAcfDataImage& image = *(*images)[0];
        ASSERT_EQ(image.GetSize(), CSize(width, 20));
        for (LONG y = 0; y < 20; ++y) {
            const BYTE* row = image.GetBits() + static_cast<std::size_t>(y * image.GetRowBytes());
            for (LONG x = 0; x < width; ++x) {
                const bool ink = (row[x / 8] & (0x80u >> (x % 8))) != 0;
                // At width 7 columns 0 to 5 carry ink; at width 8 columns 1 to 6 do. The top and
                // bottom rows are blank at both.
                const bool border = y == 0 || y == 19 || x == width - 1 || (x == 0 && width >= 8);
                EXPECT_EQ(ink, !border) << x << ", " << y;
            }
        }
    }
}

TEST(CAcfDocForm, ADirectionWithoutPairsCannotBeMapped) {
    const Reference& reference = TheReference();
    ASSERT_NE(reference.info, nullptr);
    AcfLineSet onlyRows = *reference.info->GetLineSet();
    // The scan keeps its vertical rules, but the reference has none to pair them with.
    onlyRows.vertical.clear();
    CAcfRefInfo rowsOnly("Vorlatix3.6:Rows", onlyRows);
    CAcfDocForm document(rowsOnly);
    ASSERT_TRUE(Load(document, FilledIn(ReferencePage())));
    const std::unique_ptr<AcfRegResult> result = document.Register(kSpan, TRUE, TRUE);
    ASSERT_NE(result, nullptr);
    // Half is what a full match in one direction and none in the other averages to, so a
    // usable-looking similarity does not promise that points can be mapped.
    EXPECT_DOUBLE_EQ(result->GetSimilarity(), 0.5);
    ASSERT_NE(document.GetLinePairs(), nullptr);
    EXPECT_EQ(document.GetLinePairs()->VerticalCount(), 0);
    LONG x = 0;
    LONG y = 0;
    // A point needs pairs in both directions; the horizontal ones alone must not yield a position.
    EXPECT_FALSE(document.MapPoint(300.0, 300.0, x, y));
    EXPECT_FALSE(document.ExtractFieldImages(reference.list).has_value());
    EXPECT_EQ(CutOutRefusal(document, reference.list), "no vertical line of the form matched");
}

TEST(CAcfDocForm, AFormOfRowsOnlyIsPlacedByTheEndsOfItsRules) {
    PbmImage page = MakeBlankPbm(kWidth, kHeight);
    for (const LONG row : kRuleRows) {
        // The rules begin and end at the same columns, which gives the form a left and a right
        // side without any vertical rule.
        FillRect(page, {100, row, 1143, row + 3});
    }
    CAcfRefForm form("Vorlatix3.6:Rows");
    ASSERT_TRUE(form.LoadImageBits(page.width, page.height, page.rows.data(), page.RowLength()));
    ASSERT_TRUE(form.AnalyzeLines());
    const std::unique_ptr<CAcfRefInfo> info = form.CreateRefInfo();
    ASSERT_EQ(info->GetLineSet()->kind, 0);

    CAcfDocForm document(*info);
    ASSERT_TRUE(Load(document, TransformScan(page, Transform(0, 1, 1, 30, 0, false))));
    const std::unique_ptr<AcfRegResult> result = document.Register(kSpan, TRUE, TRUE);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(document.GetLineSet()->kind, 0);
    // With no vertical rule on the page, these lines can come from nothing but the ends of the
    // rows.
    EXPECT_GT(document.GetLineSet()->VerticalCount(), 0);
    EXPECT_GE(result->GetSimilarity(), 0.95);
    // Horizontal rules alone say nothing about a shift along themselves, so this offset shows that
    // the rule ends were used.
    EXPECT_NEAR(result->GetOffset().x, -30, 4);
}

TEST(CAcfDocForm, ReportsTheShiftOfTheMatchedLinesNotOfTheAnchor) {
    const PbmImage page = DoubleRulePage();
    const Reference reference(page, kDoubleRuleBoxes);
    ASSERT_NE(reference.info, nullptr);
    // The two rules of each double must be found as separate lines; if they merged, there would be
    // no neighbour to anchor on wrongly.
    ASSERT_EQ(reference.info->GetLineSet()->HorizontalCount(), static_cast<LONG>(std::size(kDoubleRuleRows)));
    ASSERT_EQ(reference.info->GetLineSet()->VerticalCount(),
              static_cast<LONG>(std::size(kDoubleRuleColumns)));
    const PbmImage filled = FilledIn(page, kDoubleRuleBoxes);
    const double spacing = kDoubleRuleSpacing;
    struct ShiftCase {
        const char* name;
        ScanTransform scan;
    };
    // A shift of 30 puts the rule of row 150 at 180, which is 10 from its neighbour's row 170 and
    // 30 from its own, so the anchor may suggest 10. A shift by exactly one spacing lays one rule
    // of the pair on the other's place and suggests 0. Skewed and scaled scans repeat this where
    // the distances are no longer whole spacings.
    const ShiftCase cases[] = {
        {"three quarters of a spacing right and up",
         Transform(0, 1, 1, 0.75 * spacing, -0.75 * spacing, false)},
        {"a spacing left and down", Transform(0, 1, 1, -spacing, spacing, false)},
        {"one and a half spacings right and up", Transform(0, 1, 1, 1.5 * spacing, -1.5 * spacing, false)},
        {"one and a half spacings left and down", Transform(0, 1, 1, -1.5 * spacing, 1.5 * spacing, false)},
        {"one and a half spacings right and down", Transform(0, 1, 1, 1.5 * spacing, 1.5 * spacing, false)},
        {"skewed, a spacing right and up", Transform(1.5, 1, 1, spacing, -spacing, false)},
        {"skewed, one and a half spacings left and down",
         Transform(-2.5, 1, 1, -1.5 * spacing, 1.5 * spacing, false)},
        {"smaller, one and a half spacings right and up",
         Transform(0, 0.95, 0.95, 1.5 * spacing, -1.5 * spacing, false)},
        {"larger and skewed, a spacing left and up", Transform(1.0, 1.05, 1.05, -spacing, -spacing, false)},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PbmImage scan = TransformScan(filled, c.scan);
        CAcfDocForm document(*reference.info);
        ASSERT_TRUE(Load(document, scan));
        const std::unique_ptr<AcfRegResult> result = document.Register(kSpan, TRUE, TRUE);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->GetOrientation(), 0);
        EXPECT_GE(result->GetSimilarity(), 0.95);
        // Takes the scan's own height, which need not be the page's once the page is scaled or
        // turned.
        const CPoint expected = ExpectedOffset(page, c.scan, scan.height);
        // One pixel of the image used for fitting covers 1 / zoom scan pixels, and one more is
        // allowed for rounding: a zoom of 0.5 gives 3. That is far below the 20 pixels by which a
        // pairing with the neighbouring rule would be off.
        const double slack = std::ceil(1.0 / document.GetFitZoom()) + 1.0;
        EXPECT_NEAR(result->GetOffset().x, expected.x, slack);
        EXPECT_NEAR(result->GetOffset().y, expected.y, slack);
        const std::optional<CAcfDocForm::FieldImages> images = document.ExtractFieldImages(reference.list);
        ASSERT_TRUE(images.has_value());
        // The marks confirm that the fields are cut out at the true shift, not just that the
        // reported offset is right.
        EXPECT_EQ(MarkedBoxes(*images), ExpectedMarks(kDoubleRuleBoxes));
    }
}
