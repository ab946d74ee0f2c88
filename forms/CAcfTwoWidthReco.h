// The shared work of the two-width symbologies, in which every bar and space is narrow or wide: split
// the widths of a scan line at the largest gap between them (or, where a symbology allows it and that
// fails, at the threshold that best separates two groups, and last by trying both classes for the few
// elements whose width either class could have), check the start and stop patterns, read the
// characters by their narrow/wide patterns, and fill the characters one line could not read from the
// lines that follow, until the text is complete. Each symbology supplies its counts, patterns and check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "forms/CAcfBarcodeReco.h"

// The patterns of a symbology ('0' narrow, '1' wide) looked up by their elements' code, bit i set when
// element i is wide, so that a character is found in one step instead of trying every pattern; made from
// the pattern strings when the program is built. Where patterns repeat, the first one is found, as when
// they are tried in order.
template <std::size_t Length>
class CAcfPatternIndex {
  public:
    static constexpr std::size_t kLength = Length;

    template <std::size_t Count>
    consteval explicit CAcfPatternIndex(const std::array<std::string_view, Count>& patterns) {
        static_assert(Count < 128 && Length <= 12);
        m_index.fill(-1);
        for (std::size_t i = 0; i < Count; ++i) {
            const unsigned code = Code(patterns[i]);
            if (m_index[code] < 0) {
                m_index[code] = static_cast<std::int8_t>(i);
            }
        }
    }

    // The index of the pattern the code spells, -1 for none.
    constexpr int Find(unsigned code) const { return code < m_index.size() ? m_index[code] : -1; }

  private:
    static constexpr unsigned Code(std::string_view pattern) {
        if (pattern.size() != Length) {
            throw "a pattern of another length";
        }
        unsigned code = 0;
        for (std::size_t i = 0; i < Length; ++i) {
            if (pattern[i] != '0' && pattern[i] != '1') {
                throw "a pattern of other than 0 and 1";
            }
            code |= pattern[i] == '1' ? 1u << i : 0u;
        }
        return code;
    }

    std::array<std::int8_t, std::size_t{1} << Length> m_index{};
};

// Whether every pattern has from `fewest` to `most` wide elements: then no index entry is of another
// count, and a lookup needs no count of its own.
template <std::size_t Count>
consteval bool EveryPatternHasWide(const std::array<std::string_view, Count>& patterns, int fewest,
                                   int most) {
    for (const std::string_view pattern : patterns) {
        int wide = 0;
        for (const char element : pattern) {
            wide += element == '1' ? 1 : 0;
        }
        if (wide < fewest || wide > most) {
            return false;
        }
    }
    return true;
}

// The widths of one classified line by colour (0 bars, 1 spaces) and class (0 narrow, 1 wide).
struct CAcfClassWidths {
    std::array<std::array<DWORD, 2>, 2> least{};
    std::array<std::array<DWORD, 2>, 2> most{};
    std::array<std::array<double, 2>, 2> mean{};
    // How much wider the bars read than they were printed, and the spaces narrower: ink that spreads or
    // fails to take moves every edge alike. Half the difference of the bars' and spaces' means, taken
    // over both classes.
    double spread = 0;

    // A width with the spread taken out.
    double Printed(std::size_t colour, double width) const {
        return colour == 0 ? width - spread : width + spread;
    }
    // The printed width of a narrow element, bars and spaces alike.
    double Narrow() const { return (mean[0][0] + mean[1][0]) / 2; }
    double Wide() const { return (mean[0][1] + mean[1][1]) / 2; }
};

class CAcfTwoWidthReco : public CAcfBarcodeReco {
    DECLARE_DYNAMIC(CAcfTwoWidthReco)

  public:
    // Stands for a character not read yet.
    static constexpr char kUnread = '~';

    // Empties what earlier recognitions gathered.
    void Begin() override;
    // The text once it is complete, else empty text.
    CString RecognizeRuns(std::span<const DWORD> runs, DWORD paperBefore = kOpenPaper,
                          DWORD paperAfter = kOpenPaper) override;

    // Characters read so far in this recognition, with kUnread where a character is still missing.
    const CString& GetAccumulatedText() const { return m_accumulated; }

  protected:
    explicit CAcfTwoWidthReco(int barcodeType) : CAcfBarcodeReco(barcodeType) {}

    // The length of the text that a line of `runs` elements carries, or 0 when no symbol has that many.
    virtual int CheckCount(std::size_t runs) const = 0;
    virtual BOOL CheckStart() const = 0;
    virtual BOOL CheckStop() const = 0;
    // The line's characters, kUnread where an element pattern is not one of the symbology's.
    virtual CString DecodeAll() const = 0;
    // What a symbology asks of a classified line besides its start and stop patterns before any of it is
    // read, such as quiet zones and widths that agree across the symbol; every classification passes
    // through it.
    virtual BOOL CheckLine() const { return TRUE; }
    // Whether a line that neither gap split reads cleanly is split once more at the threshold that best
    // separates the widths into two groups. Off-scale scans make narrow and wide widths each spread over
    // neighbouring pixels, so the largest gap can fall inside a group; symbologies whose cut prints the
    // looser split would read as fragments keep it off.
    virtual BOOL SplitsByTwoMeans() const { return FALSE; }
    // Whether a line that no split reads cleanly is read once more with each element whose width could
    // be narrow or wide tried both ways. Only symbologies whose characters all have the same count of
    // wide elements take it: there one element put in the wrong class always spoils its character, so a
    // wrong trial reads cleanly only where two open elements of one character trade classes, and then
    // the right one, among the trials, reads as well and the line is refused.
    virtual BOOL TriesOpenWidths() const { return FALSE; }
    // What a complete text gives the caller (start, stop and check characters off); empty text when
    // its check fails.
    virtual CString Result(const CString& text) const = 0;

    std::size_t GetRunCount() const { return m_classes.size(); }
    // The current line: its paper on either side and the widths of its classes.
    DWORD GetPaperBefore() const { return m_paperBefore; }
    DWORD GetPaperAfter() const { return m_paperAfter; }
    const CAcfClassWidths& GetClassWidths() const { return m_classWidths; }
    // Wide elements among `count` elements from `first`, every `step`-th one.
    int CountWide(std::size_t first, std::size_t count, std::size_t step = 1) const;
    // The index of the first pattern that the elements from `first`, every `step`-th one, spell; -1 for
    // none or when the elements run past the line.
    template <std::size_t Length>
    int FindPattern(const CAcfPatternIndex<Length>& index, std::size_t first, std::size_t step = 1) const {
        const int code = ElementCode(first, Length, step);
        return code >= 0 ? index.Find(static_cast<unsigned>(code)) : -1;
    }
    // The code of `count` elements (at most 16) from `first`, every `step`-th one: bit i set when
    // element i is wide; -1 when they run past the line.
    int ElementCode(std::size_t first, std::size_t count, std::size_t step = 1) const;

    // For symbologies whose characters follow one another `pitch` elements apart (a character and the
    // gap after it) between a start and a stop character:
    // - the characters a line of `runs` elements holds, start and stop included; 0 for a line of fewer
    //   than three characters or one that does not end on a character;
    static int CharactersAtPitch(std::size_t runs, std::size_t pitch);
    // - the current line's characters by their patterns in `index`, spelling `alphabet`; kUnread where
    //   the elements spell no pattern, or between the start and the stop a pattern from
    //   `firstStartStop` on (the characters that only start and stop a symbol);
    template <std::size_t Length>
    CString DecodeAtPitch(const CAcfPatternIndex<Length>& index, std::string_view alphabet, std::size_t pitch,
                          int firstStartStop = std::numeric_limits<int>::max()) const {
        CString line;
        const std::size_t characters = (GetRunCount() + 1) / pitch;
        for (std::size_t i = 0; i < characters; ++i) {
            const int found = FindPattern(index, i * pitch);
            const bool inside = i > 0 && i + 1 < characters;
            line += found >= 0 && !(inside && found >= firstStartStop)
                        ? alphabet[static_cast<std::size_t>(found)]
                        : kUnread;
        }
        return line;
    }
    // - the data of a complete text: without its start and stop characters and, when `checked`, without
    //   the check character before the stop; empty text when `checked` and `verifyCheck` refuses it.
    static CString DataBetweenStartAndStop(const CString& text, bool checked,
                                           BOOL (*verifyCheck)(const CString& text));

  private:
    // The characters of one line classified by `split`; empty text when the split or the start or stop
    // pattern fails.
    CString ReadLine(std::span<const DWORD> runs, BOOL (CAcfTwoWidthReco::*split)(std::span<const DWORD>));
    // Classifies every element against one wide minimum: the upper width of the first largest gap between
    // the sorted widths. FALSE when all widths are equal, as there is then nothing to tell narrow from
    // wide.
    BOOL SplitWidths(std::span<const DWORD> runs);
    // The same split made for the bars and for the spaces apart; FALSE when either cannot be split, or
    // when no even spread of ink explains the two splits: narrow and wide elements must show the same
    // spread, and with it taken out fall into one set of narrow and one of wide elements, as a line the
    // first split reads does.
    BOOL SplitByColour(std::span<const DWORD> runs);
    // Classifies every element against the wide minimum that makes the narrow and the wide widths lie
    // closest about their own means (the largest spread between the two means, weighted by their counts);
    // FALSE when all widths are equal.
    BOOL SplitTwoMeans(std::span<const DWORD> runs);
    // The same made for the bars and for the spaces apart, held to the even spread of ink as the
    // colour split is.
    BOOL SplitTwoMeansByColour(std::span<const DWORD> runs);
    // Classifies the bars and the spaces each by their range alone, narrow within a pixel of the
    // narrowest and wide within a pixel of the widest, and reads the line under every classification of
    // the elements both could hold that shows an even spread of ink; the one clean reading, or empty text
    // when there is none or more than one, or when the range leaves too many elements open.
    CString ReadOpenWidths(std::span<const DWORD> runs);
    // Finds that wide minimum among the widths of `runs` from `first`, every `step`-th one.
    BOOL TwoMeansMinimum(std::span<const DWORD> runs, std::size_t first, std::size_t step, DWORD& wideMin);
    // Finds the wide minimum among the widths of `runs` from `first`, every `step`-th one.
    using WideMinimumFinder = BOOL (CAcfTwoWidthReco::*)(std::span<const DWORD> runs, std::size_t first,
                                                         std::size_t step, DWORD& wideMin);
    // Classifies every element against the one wide minimum `find` gives; FALSE, with the classes left as
    // they were, when it gives none.
    BOOL ClassifyAll(std::span<const DWORD> runs, WideMinimumFinder find);
    // Classifies the bars and the spaces each against the wide minimum `find` gives for that colour;
    // FALSE, with the classes left as they were, when it gives none for either.
    BOOL ClassifyByColour(std::span<const DWORD> runs, WideMinimumFinder find);
    // Whether one even spread of ink explains the current classes of bars and spaces split apart.
    BOOL SpreadExplainsSplits(std::span<const DWORD> runs);
    // Whether the measured classes show the same spread of ink for narrow and for wide elements.
    BOOL SpreadIsEven() const;
    // Whether the measured widths of each colour and class span at most two neighbouring widths.
    BOOL EachClassWithinAPixel() const;
    // The widths of the current classes into m_classWidths; FALSE when a colour lacks a class.
    BOOL MeasureClasses(std::span<const DWORD> runs);
    // Finds the wide minimum among the widths of `runs` from `first`, every `step`-th one.
    BOOL WideMinimum(std::span<const DWORD> runs, std::size_t first, std::size_t step, DWORD& wideMin);
    // The same from the widths sorted, for ranges too wide to mark one bit per width.
    static BOOL SortedWideMinimum(std::vector<DWORD>& widths, DWORD& wideMin);
    // Fills the unread characters from the line; TRUE when the text is complete.
    BOOL Merge(const CString& line);

    CString m_accumulated;
    DWORD m_paperBefore = kOpenPaper;
    DWORD m_paperAfter = kOpenPaper;
    CAcfClassWidths m_classWidths;
    DWORD m_wideMin = 0;
    std::vector<BYTE> m_classes;  // 0 narrow, 1 wide, one per element of the current line
    std::vector<DWORD> m_sorted;  // work copy of the widths, kept to spare an allocation per line
    std::array<std::uint64_t, 16> m_present{};  // one bit per width above the smallest of the line
};
