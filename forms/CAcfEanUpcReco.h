// The shared work of the EAN/UPC family. A scan line must have exactly the runs of the symbol; the
// module width comes from the digit runs, every run is rounded to whole modules and each digit is looked
// up by its four module counts. Guards are not looked at; the paper on either side must be a quiet zone,
// as a piece of a longer symbol of the family can spell a whole shorter one, check digit and all, but
// ends where it was cut. Past that, the check digit is what tells a read from a misread. A line whose check
// fails leaves its digits behind, and the next failing line of the same recognition is completed from them.
// Each symbology supplies where its digits lie, how they are decoded and how they are checked.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "forms/CAcfBarcodeReco.h"

class CAcfEanUpcReco : public CAcfBarcodeReco {
    DECLARE_DYNAMIC(CAcfEanUpcReco)

  public:
    // A digit that could not be read.
    static constexpr int kUnknown = -1;
    // The longest symbol of the family, EAN-13.
    static constexpr std::size_t kMostDigits = 13;

    // Forgets the digits of earlier recognitions.
    void Begin() override;
    void End() override;
    // All digits of the symbol, check digit included, once they are read and checked; otherwise empty
    // text.
    CString RecognizeRuns(std::span<const DWORD> runs, DWORD paperBefore = kOpenPaper,
                          DWORD paperAfter = kOpenPaper) override;

    // The digits that the last failing line left for the next one; kUnknown where it read none.
    std::span<const int> GetKeptDigits() const { return std::span(m_kept).first(m_layout.digits); }

    // A run range [first, last] of a scan line, both included.
    struct RunRange {
        std::size_t first;
        std::size_t last;
    };
    // Where a symbol's parts lie on its scan line.
    struct Layout {
        std::size_t runs;
        std::size_t digits;  // in the text, check digit included
        // The runs of the digits, which alone give the module width (guards are not trusted for it), and
        // how many modules they span.
        std::array<RunRange, 2> digitRuns;
        double digitModules;
    };

  protected:
    enum class Parity { kOdd, kEven, kUnknown };

    CAcfEanUpcReco(int barcodeType, const Layout& layout);

    // Sets the line's digits (all kUnknown on entry) from its module counts.
    virtual void DecodeDigits() = 0;
    // TRUE when every digit is known and the check digit holds.
    virtual BOOL VerifyCheck() const = 0;

    // The digit of set A (odd parity; the right half has the same widths) spelt by the four module
    // counts from `firstRun`, or kUnknown.
    int DecodeOddDigit(std::size_t firstRun) const;
    // The digit of set A or set B spelt there, with the set it came from (kUnknown for none).
    int DecodeParityDigit(std::size_t firstRun, Parity& parity) const;
    // TRUE when the parities spell `pattern`, 'O' for odd and 'E' for even; an unknown one spells nothing.
    static bool SameParities(std::span<const Parity> parities, std::string_view pattern);
    DWORD ModuleCount(std::size_t run) const { return m_moduleCounts[run]; }

    int Digit(std::size_t index) const { return m_digits[index]; }
    void SetDigit(std::size_t index, int digit) { m_digits[index] = digit; }
    std::span<const int> Digits() const { return std::span(m_digits).first(m_layout.digits); }

    // The modulo-10 check digit of `data` with the weights `firstWeight`, 4 - `firstWeight`, ...
    // alternating from the first digit on (3, 1 or 1, 3); kUnknown when a digit is unknown.
    static int CheckDigitOf(std::span<const int> data, int firstWeight);
    // TRUE when the last digit is the check digit of the others, weighted from `firstWeight` on.
    BOOL CheckDigitHolds(int firstWeight) const;

  private:
    // A two- or five-digit add-on after the symbol lies beyond a quiet gap at least this many modules
    // wide; what comes after the gap is not read.
    static constexpr double kAddOnGapModules = 6.0;
    // The paper on either side of a symbol, in modules: wider than any space inside a symbol (four
    // modules, five where the ink fails to take), narrower than the seven the symbology asks for at
    // least, less a module of ink spread into it.
    static constexpr double kQuietModules = 5.5;

    // The runs of the symbol alone when an add-on follows it, with the gap before the add-on as the paper
    // after them; else `runs`.
    std::span<const DWORD> WithoutAddOn(std::span<const DWORD> runs, DWORD& paperAfter);
    // FALSE when the digit runs have no width to take a module from.
    BOOL ComputeModule(std::span<const DWORD> runs);
    void Quantize(std::span<const DWORD> runs);
    // Module counts of every digit from its like-edge distances (guards keep their rounded counts).
    void QuantizeByEdges(std::span<const DWORD> runs);
    bool IsDigitRun(std::size_t run) const;
    void KeepDigits();
    void MergeKept();
    CString FormatDigits() const;

    Layout m_layout;
    std::vector<DWORD> m_moduleCounts;  // every run of the line in whole modules
    double m_moduleWidth = 0.0;         // pixels per module
    bool m_firstLine = true;            // until the first line of a recognition has failed
    std::array<int, kMostDigits> m_digits{};
    std::array<int, kMostDigits> m_kept{};
};

// The symbols of the family followed by a two- or five-digit add-on. They are not read: a field that
// asks for one of these types never yields text.
class CAcfEanUpcSupplementReco : public CAcfBarcodeReco {
    DECLARE_DYNAMIC(CAcfEanUpcSupplementReco)

  public:
    CString RecognizeRuns(std::span<const DWORD> runs, DWORD paperBefore = kOpenPaper,
                          DWORD paperAfter = kOpenPaper) override;

  protected:
    explicit CAcfEanUpcSupplementReco(int barcodeType) : CAcfBarcodeReco(barcodeType) {}
};
