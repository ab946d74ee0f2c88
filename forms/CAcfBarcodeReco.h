// The base of every barcode recogniser: it serves barcode images whose field asks for its own barcode
// type or for any type (0). All barcode recognisers share one name, so the set tells them apart by type.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>

#include "forms/CAcfBarcodeImage.h"
#include "forms/CAcfRecognizer.h"

class CAcfBarcodeReco : public CAcfRecognizer {
    DECLARE_DYNAMIC(CAcfBarcodeReco)

  public:
    static constexpr const char* kName = "BUILD_IN_BARCODE";
    // Barcode type codes run from 1 to 20.
    static constexpr int kFirstType = 1;
    static constexpr int kLastType = 20;

    BOOL CanRecognize(const CAcfDataImage* image) const override;
    // Reads the scan line the barcode image offers on this pass; empty text for any other image.
    CString Recognize(CAcfDataImage* image) override;
    int GetImageKind() const override;
    virtual int GetBarcodeType() const { return GetKind(); }

    // Paper before or after a line given without its image: as much as any quiet zone asks for.
    static constexpr DWORD kOpenPaper = 0xFFFFFFFF;
    // One scan line of widths (ink, paper, ..., ink), with the paper on the line before and after them:
    // the text once the symbol is read, else empty text.
    virtual CString RecognizeRuns(std::span<const DWORD> runs, DWORD paperBefore = kOpenPaper,
                                  DWORD paperAfter = kOpenPaper) = 0;

    // Whether `runs` span `modules` modules of `lineModule` pixels, within half a module. A symbol
    // character spans its modules from like edge to like edge whatever the ink does; one that does not
    // has lost or gained a module to a neighbour and is not guessed at.
    static bool SpansModules(std::span<const DWORD> runs, int modules, double lineModule) {
        const std::uint64_t total = std::accumulate(runs.begin(), runs.end(), std::uint64_t{0});
        return total > 0 && std::abs(static_cast<double>(total) / lineModule - modules) < 0.5;
    }

    // The modules from each edge of `Runs` runs to the next edge of the same kind (bar+space,
    // space+bar, ...), which ink spread leaves alone, with the pixels per module taken from the whole
    // stretch of `modules` modules. Whatever a pattern's widths, these distances are 2 to 8 modules; 0
    // stands for one outside that range.
    template <std::size_t Runs>
    static std::array<BYTE, Runs - 1> LikeEdgeModules(std::span<const DWORD> runs, int modules) {
        std::array<BYTE, Runs - 1> edges{};
        const std::uint64_t total = std::accumulate(runs.begin(), runs.end(), std::uint64_t{0});
        if (total == 0) {
            return edges;
        }
        const double module = static_cast<double>(total) / modules;
        for (std::size_t i = 0; i + 1 < Runs; ++i) {
            const double count = static_cast<double>(runs[i] + std::uint64_t{runs[i + 1]}) / module + 0.5;
            edges[i] = count >= 2.0 && count < 9.0 ? static_cast<BYTE>(count) : 0;
        }
        return edges;
    }

  protected:
    explicit CAcfBarcodeReco(int barcodeType) : CAcfRecognizer(kName, barcodeType) {}

    // The barcode image behind `image`, or null when it is none.
    static const CAcfBarcodeImage* AsBarcodeImage(const CAcfDataImage* image);
};
