/*
 * Checks connected-component labelling and speck removal on small pictures drawn as text. Label
 * feeds a picture's rows from top to bottom to a RunLabeller, then asks it to resolve the labels
 * and gathers the figures of each one that survives. The same cases run without hints, with hints
 * about repeated rows, and over working memory that a larger picture has already used, and must
 * give the same answer. SpecklessRows is tested apart from the labeller, on its answered pixels
 * and on what it says of each row against the one above.
 */
#include "forms/RunLabeller.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A one-bit picture ('#' ink), rows aligned to 32 bits as the forms hand them over.
struct Picture {
    // Needs at least one row, and no row shorter than the first, whose length sets the width. A
    // width of 130 gives a stride of (130 + 31) / 32 * 4 = 20 bytes.
    explicit Picture(const std::vector<std::string>& rows)
        : width(static_cast<int>(rows.front().size())),
          height(static_cast<int>(rows.size())),
          stride((width + 31) / 32 * 4),
          bits(static_cast<std::size_t>(stride) * rows.size(), 0) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#') {
                    bits[static_cast<std::size_t>(y * stride + x / 8)] |= static_cast<BYTE>(0x80u >> (x % 8));
                }
            }
        }
    }

    // Points into bits, so it is good only while the picture lives.
    const BYTE* Row(int y) const { return bits.data() + static_cast<std::ptrdiff_t>(y) * stride; }

    // The constructor works out stride from width and the size of bits from stride; members are
    // initialised in the order declared here, so this order must be kept.
    int width;
    int height;
    int stride;
    std::vector<BYTE> bits;
};

// The first `width` pixels of a packed row as a picture row.
std::string Pixels(const BYTE* row, int width) {
    std::string pixels;
    for (int x = 0; x < width; ++x) {
        // Pixel 10 is bit 5 of byte 1, counting from the low end. Padding past the width is not
        // looked at.
        pixels += ((row[x / 8] >> (7 - x % 8)) & 1) != 0 ? '#' : '.';
    }
    return pixels;
}

// A row of `width` pixels, ink over [first, last] of each span.
std::string Row(int width, const std::vector<std::pair<int, int>>& spans) {
    std::string row(static_cast<std::size_t>(width), '.');
    for (const auto& [first, last] : spans) {
        // Both ends are inked, so {60, 70} is 11 pixels. Spans must end inside the row: one
        // running past the end would make the row longer.
        row.replace(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1),
                    static_cast<std::size_t>(last - first + 1), '#');
    }
    return row;
}

// A component as the labeller answers it: its surviving label, box, first run and ink.
struct Component {
    std::uint32_t label;
    // The box includes its last column and row.
    LONG minX, minRow, maxX, maxRow;
    // Where the first run of the surviving label starts, which need not be the component's
    // leftmost: the joined bars answer (3,0), the top of the right-hand bar.
    LONG firstRunX, firstRunRow;
    std::int64_t pixels;

    // The label takes part in the comparison, so the tests also fix the numbering.
    bool operator==(const Component&) const = default;
};

// Lets GoogleTest print components readably when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Component& c) {
    return out << "{label " << c.label << ", box (" << c.minX << "," << c.minRow << ")-(" << c.maxX << ","
               << c.maxRow << "), first run (" << c.firstRunX << "," << c.firstRunRow << "), " << c.pixels
               << " px}";
}

// Labels the picture row by row; with `hints`, tells the labeller which rows repeat the row before.
std::vector<Component> Label(const Picture& picture, LabelWork& work, bool hints) {
    RunLabeller labeller(picture.width, work);
    for (int y = 0; y < picture.height; ++y) {
        // The first row has no row above it and stays unknown even with hints.
        Likeness likeness = Likeness::kUnknown;
        if (hints && y > 0) {
            const bool same =
                Pixels(picture.Row(y), picture.width) == Pixels(picture.Row(y - 1), picture.width);
            likeness = same ? Likeness::kSame : Likeness::kDifferent;
        }
        labeller.ScanRow(picture.Row(y), y, likeness);
    }
    std::vector<Component> components;
    // The order in which Resolve gives the labels matters, as the tests compare whole vectors.
    for (const std::uint32_t label : labeller.Resolve(picture.height)) {
        const LabelStats& s = labeller.Stats(label);
        components.push_back(
            Component{label, s.minX, s.minRow, s.maxX, s.maxRow, s.firstRunX, s.firstRunRow, s.pixelCount});
    }
    return components;
}

struct LabelCase {
    const char* name;
    std::vector<std::string> picture;
    std::vector<Component> expected;
};

// Pictures whose rows repeat, move the ends of their runs, lose runs and gain them: every way a row is
// carried on from the row above.
std::vector<LabelCase> LabelCases() {
    // Expected values read label, minX, minRow, maxX, maxRow, firstRunX, firstRunRow, pixels. The
    // growing bar has 2 + 4 + 6 + 4 + 2 = 18 pixels, and its first run starts at x 2 although its
    // box starts at 0. Corner contact is enough to join two pixels into one component. In the
    // picture 130 wide, four rows of 11 pixels make 44, and the run at 128 to 129 gets label 2
    // because it touches nothing.
    return {
        {"skewed bar", {"##......", ".##.....", "..##....", "...##..."}, {{1, 0, 0, 4, 3, 0, 0, 8}}},
        {"bar growing and shrinking at both ends",
         {"..##..", ".####.", "######", ".####.", "..##.."},
         {{1, 0, 0, 5, 4, 2, 0, 18}}},
        {"bars joined at the bottom keep the larger label",
         {"#..#", "#..#", "#..#", "####"},
         {{2, 0, 0, 3, 3, 3, 0, 10}}},
        {"a run ends and another begins",
         {"#...", "#...", "...#", "...#"},
         {{1, 0, 0, 0, 1, 0, 0, 2}, {2, 3, 2, 3, 3, 3, 2, 2}}},
        {"a speck beside a bar for one row",
         {"##...", "##.#.", "##...", "##..."},
         {{1, 0, 0, 1, 3, 0, 0, 8}, {2, 3, 1, 3, 1, 3, 1, 1}}},
        {"corner contact", {"#.", ".#"}, {{1, 0, 0, 1, 1, 0, 0, 2}}},
        {"a bar across a word boundary, and a run at the end of the row",
         {Row(130, {{60, 70}}), Row(130, {{60, 70}}), Row(130, {{60, 70}}), Row(130, {{60, 70}, {128, 129}})},
         {{1, 60, 0, 70, 3, 60, 0, 44}, {2, 128, 3, 129, 3, 128, 3, 2}}},
        {"no ink", {"....", "...."}, {}},
    };
}

TEST(RunLabellerTest, LabelsComponentsRowByRow) {
    for (const LabelCase& c : LabelCases()) {
        SCOPED_TRACE(c.name);
        LabelWork work;
        EXPECT_EQ(Label(Picture(c.picture), work, false), c.expected);
    }
}

// Rows said to repeat are skipped, rows said to differ are not compared again: the answer is the same.
TEST(RunLabellerTest, WhatIsKnownOfARowChangesNothingInTheAnswer) {
    for (const LabelCase& c : LabelCases()) {
        SCOPED_TRACE(c.name);
        LabelWork work;
        EXPECT_EQ(Label(Picture(c.picture), work, true), c.expected);
    }
}

// The bar-area search keeps one working memory from field to field.
TEST(RunLabellerTest, AWorkingMemoryCarriesNothingOverToTheNextPicture) {
    std::vector<std::string> dots;
    for (int y = 0; y < 40; ++y) {
        std::string row;
        for (int x = 0; x < 300; ++x) {
            // Ink lies along the 113 diagonals where x + y is 0, 3, up to 336, which do not touch
            // one another, so the picture needs many labels.
            row += (x + y) % 3 == 0 ? '#' : '.';
        }
        dots.push_back(row);
    }
    LabelWork work;
    const Picture large(dots);
    const std::vector<Component> first = Label(large, work, false);
    ASSERT_FALSE(first.empty());
    // The small pictures now run over what the large one left in work; the large one is labelled
    // once more at the end to show that they left nothing behind either.
    for (const LabelCase& c : LabelCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Label(Picture(c.picture), work, false), c.expected);
    }
    EXPECT_EQ(Label(large, work, false), first);
}

// Only memory grown past a mebibyte is given back; the rest stays for the next field.
TEST(RunLabellerTest, TrimGivesBackOnlyWhatALargePictureGrew) {
    LabelWork work;
    // One element more than fits in a mebibyte, so the vector is just past the limit whatever the
    // size of LabelStats.
    work.stats.resize((std::size_t{1} << 20) / sizeof(LabelStats) + 1);
    work.parent.resize(16);
    work.Trim();
    // Capacity is checked, not size, since an emptied vector may still hold its memory.
    EXPECT_EQ(work.stats.capacity(), 0U);
    EXPECT_GE(work.parent.capacity(), 16U);
}

struct SpeckCase {
    const char* name;
    std::vector<std::string> picture;
    std::vector<std::string> answered;
    // One value per row against the row above. In these cases the first row, a row that was
    // changed and the row below it are expected as unknown.
    std::vector<Likeness> likeness;
};

TEST(SpecklessRowsTest, TakesAwaySpecksAndSaysWhatIsKnownOfEachRow) {
    constexpr Likeness kUnknown = Likeness::kUnknown;
    constexpr Likeness kSame = Likeness::kSame;
    constexpr Likeness kDifferent = Likeness::kDifferent;
    const std::string paper130(130, '.');
    // In the third case the pixel at x 1 stays because it touches the ink at x 0 diagonally above.
    // The wide cases put the change at pixels 63 and 64, on either side of a 64-bit boundary: with
    // 63 and 64 both missing, each hole has ink on one side only, at 62 or 65, and is still
    // filled.
    const std::vector<SpeckCase> cases = {
        {"a lone ink pixel goes",
         {".....", "..#..", "....."},
         {".....", ".....", "....."},
         {kUnknown, kUnknown, kUnknown}},
        {"a hole in a bar is filled",
         {"#####", "##.##", "#####"},
         {"#####", "#####", "#####"},
         {kUnknown, kUnknown, kUnknown}},
        {"ink unlike the rows around it that touches ink stays",
         {"#..", ".#.", "..."},
         {"#..", ".#.", "..."},
         {kUnknown, kDifferent, kDifferent}},
        {"repeated rows are answered as they are",
         {"##..", "##..", "##..", "#..."},
         {"##..", "##..", "##..", "#..."},
         {kUnknown, kSame, kSame, kDifferent}},
        {"lone pixels at a word's start and at the row's end go",
         {paper130, Row(130, {{64, 64}, {129, 129}}), paper130},
         {paper130, paper130, paper130},
         {kUnknown, kUnknown, kUnknown}},
        {"a hole whose ink on the left lies in the word before is filled",
         {Row(130, {{63, 64}}), Row(130, {{63, 63}}), Row(130, {{63, 64}})},
         {Row(130, {{63, 64}}), Row(130, {{63, 64}}), Row(130, {{63, 64}})},
         {kUnknown, kUnknown, kUnknown}},
        {"two holes side by side across a word boundary are filled",
         {Row(130, {{60, 67}}), Row(130, {{60, 62}, {65, 67}}), Row(130, {{60, 67}})},
         {Row(130, {{60, 67}}), Row(130, {{60, 67}}), Row(130, {{60, 67}})},
         {kUnknown, kUnknown, kUnknown}},
    };
    for (const SpeckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture(c.picture);
        LabelWork work;
        // An unchanged row is answered by a pointer into the picture's own bits, which the pointer
        // comparison below checks, so the picture must outlive rows.
        const SpecklessRows rows(picture.bits.data(), picture.stride, picture.width, picture.height, work);
        for (int y = 0; y < picture.height; ++y) {
            SCOPED_TRACE(y);
            const std::string answered = Pixels(rows.Row(y), picture.width);
            EXPECT_EQ(answered, c.answered[static_cast<std::size_t>(y)]);
            // A row keeps its own pixels exactly when it is answered by itself.
            EXPECT_EQ(rows.Row(y) == picture.Row(y), answered == c.picture[static_cast<std::size_t>(y)]);
            EXPECT_EQ(rows.AgainstAbove(y), c.likeness[static_cast<std::size_t>(y)]);
        }
    }
}

}  // namespace
