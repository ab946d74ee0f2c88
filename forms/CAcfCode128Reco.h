// Code 128 (barcode types 15 and 16). Every bar and space is one to four modules wide and every symbol
// eleven modules long, so a scan line is read in whole modules: the module width comes from the symbol
// runs, each run is rounded to modules, and each symbol is looked up by its six module counts. Symbols
// one line cannot read are filled in from the following lines of the same recognition. The values are
// then turned into text through the three code sets, following the shifts and switches in the symbols;
// the text holds the data characters only (no control characters, DEL, function or switch symbols).
//
// Both types verify the modulo-103 check symbol. Every Code 128 symbol carries one, so the check turns
// away nothing but misreads, and type 15 is the one that reads a field asking for any barcode type.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "forms/CAcfBarcodeReco.h"

class CAcfCode128Reco : public CAcfBarcodeReco {
    DECLARE_DYNAMIC(CAcfCode128Reco)

  public:
    static constexpr int kType = 15;
    static constexpr int kCheckedType = 16;
    // Stands for a symbol no line has read yet.
    static constexpr DWORD kUnknown = 200;

    explicit CAcfCode128Reco(bool withCheck);

    // Empties what earlier recognitions gathered.
    void Begin() override;
    // The text once every symbol is known and the check symbol agrees, else empty text. The paper on
    // either side is not looked at.
    CString RecognizeRuns(std::span<const DWORD> runs, DWORD paperBefore = kOpenPaper,
                          DWORD paperAfter = kOpenPaper) override;

    // Symbol values gathered so far in this recognition (the check symbol last, start and stop left out),
    // kUnknown where a symbol is still missing.
    const std::vector<DWORD>& GetAccumulatedValues() const { return m_accumulated; }

  private:
    // Code sets, in the order of their start symbols.
    enum CodeSet : BYTE { kSetA = 0, kSetB = 1, kSetC = 2 };

    // Start, stop, symbols, merge and text from the module counts of the current line.
    BOOL ReadLine();
    // Module counts from the distances between like edges, symbol by symbol: each symbol (and the stop)
    // gets its pattern's counts, or counts that match nothing when its edges spell no pattern.
    void QuantizeByEdges(std::span<const DWORD> runs);
    // Module counts from every edge's position on a grid of `module` pixels from the first edge; FALSE
    // when a run rounds to no module count of a symbol.
    BOOL QuantizeEdgePositions(std::span<const DWORD> runs, double module);
    void SetModules(std::size_t first, const std::array<BYTE, 6>& modules);
    BOOL CheckCount(std::size_t runs);
    BOOL ComputeModule(std::span<const DWORD> runs);
    void Quantize(std::span<const DWORD> runs);
    BOOL CheckStart();
    BOOL CheckStop() const;
    void DecodeSymbols();
    // The value whose pattern the six module counts spell, or kUnknown.
    static DWORD DecodeSymbol(std::span<const BYTE> modules);
    void Merge();
    BOOL BuildText();
    BOOL IsComplete() const;
    BOOL VerifyCheck() const;
    // Takes the current line's value wherever it read one that differs; TRUE when anything changed.
    BOOL TakeCurrentValues();
    // Records the code set each symbol is read in, following shifts and switches.
    void FollowCodeSets();
    void AppendDataText();

    CString m_text;
    std::vector<DWORD> m_accumulated;
    std::vector<BYTE> m_symbolSets;
    DWORD m_startValue = 0;
    std::vector<DWORD> m_lineValues;
    float m_moduleWidth = 0.0F;
    std::size_t m_symbolCount = 0;  // between start and stop, the check symbol included
    CodeSet m_startSet = kSetA;
    std::vector<BYTE> m_modules;  // every run of the current line in whole modules
    std::vector<double> m_edges;  // every edge of the current line, in modules from the first
};
