// Pixel selectors: whether a pixel of an image belongs to a class of interest (a bilevel value, a band
// of gray levels, a band of hues, a set of colours), for the seed fills of one-bit images to decide
// which pixels a flood may cover. A selector reads its image through a whole-image read access that it
// owns, and holds the image so that it outlives the access.
//
// Colours are 32-bit pixels with red in the low byte, then green and blue; the top byte is ignored.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/CsColor.h"
#include "imaging/FeColorHashSet.h"
#include "imaging/FeImg.h"
#include "imaging/IieCxt.h"

class FePixSel {
  public:
    virtual ~FePixSel();
    FePixSel(const FePixSel&) = delete;
    FePixSel& operator=(const FePixSel&) = delete;

    // 1 when the pixel belongs to the class; 0 when it does not or lies outside the selector's image.
    virtual std::int32_t select(std::int32_t x, std::int32_t y) = 0;
    // The answers of select for pixels x to x + count - 1 of row y as bits, pixel x + i in bit
    // 63 - i mod 64 of words[i / 64] (the order of one-bit image rows read as big-endian words). The
    // bits after the last pixel of the last word are 0.
    virtual void selectRun(std::int32_t x, std::int32_t y, std::int32_t count, std::uint64_t* words) = 0;

    const FeImg& image() const { return image_; }

    static std::size_t wordsFor(std::int64_t pixels) { return static_cast<std::size_t>((pixels + 63) / 64); }

  protected:
    FePixSel(const FeImg& image, std::unique_ptr<IieCxt> access);

    IieCxt& access() { return *access_; }
    // Reads the part of the run that lies inside the image into the scratch buffer, packed as in image
    // rows from its first pixel on; answers the indexes in the run of that first pixel and of the one
    // after the part's last. The scratch buffer never holds more than one row of the image.
    std::pair<std::int64_t, std::int64_t> readRun(std::int32_t x, std::int32_t y, std::int32_t count);
    const std::vector<BYTE>& run() const { return run_; }
    // selectRun for the selectors that answer from a pixel's value alone.
    template <class Answer>
    void selectRunBy(std::int32_t x, std::int32_t y, std::int32_t count, std::uint64_t* words, Answer answer);

  private:
    FeImg image_;
    std::unique_ptr<IieCxt> access_;
    std::vector<BYTE> run_;
};

// Selects the pixels of a one-bit image whose bit is the value.
class FePixSelBitonal final : public FePixSel {
  public:
    FePixSelBitonal(const FeImg& image, std::unique_ptr<IieCxt> access, std::uint32_t value);

    std::int32_t select(std::int32_t x, std::int32_t y) override;
    void selectRun(std::int32_t x, std::int32_t y, std::int32_t count, std::uint64_t* words) override;

  private:
    std::uint32_t value_;
};

// Selects the pixels of an eight-bit image whose level lies within the tolerance of a reference level,
// or, built outside in, those whose level lies within that of none.
class FePixSelGray final : public FePixSel {
  public:
    FePixSelGray(const FeImg& image, std::unique_ptr<IieCxt> access, const std::uint8_t* levels,
                 std::int32_t count, std::int32_t tolerance, bool inside);

    std::int32_t select(std::int32_t x, std::int32_t y) override;
    void selectRun(std::int32_t x, std::int32_t y, std::int32_t count, std::uint64_t* words) override;

    const std::array<std::uint8_t, 256>& table() const { return table_; }

  private:
    std::array<std::uint8_t, 256> table_{};
};

// Selects the pixels of a 32-bit colour image by their hue: whole degrees 0 to 359, and one entry for
// the colours without hue (the grays).
class FePixSelHue final : public FePixSel {
  public:
    static constexpr std::int32_t noHue = 360;

    FePixSelHue(const FeImg& image, std::unique_ptr<IieCxt> access, const CsColor* colours,
                std::int32_t count, std::int32_t tolerance, bool inside);

    std::int32_t select(std::int32_t x, std::int32_t y) override;
    void selectRun(std::int32_t x, std::int32_t y, std::int32_t count, std::uint64_t* words) override;

    // The whole degree of the colour's hue, or noHue when its channels are all alike.
    static std::int32_t hueOf(std::uint32_t colour);
    const std::array<std::uint8_t, noHue + 1>& table() const { return table_; }

  private:
    std::array<std::uint8_t, noHue + 1> table_{};
};

// Selects the pixels of a 32-bit colour image by whether their colour, reduced to fewer bits a channel,
// is in the set of reduced reference colours (or is not, built outside in).
class FePixSelRgb final : public FePixSel {
  public:
    FePixSelRgb(const FeImg& image, std::unique_ptr<IieCxt> access, const CsColor* colours,
                std::int32_t count, std::int32_t tolerance, bool inside);

    std::int32_t select(std::int32_t x, std::int32_t y) override;
    void selectRun(std::int32_t x, std::int32_t y, std::int32_t count, std::uint64_t* words) override;

    // Each channel without its `reduction` low bits, red lowest.
    static std::uint32_t reducedColour(std::uint32_t colour, std::int32_t reduction);
    // The reduction a tolerance level calls for: the level's bit length past the first, at most 4.
    static std::int32_t reductionFor(std::int32_t tolerance);
    std::int32_t reduction() const { return reduction_; }
    const FeColorHashSet& colours() const { return colours_; }

  private:
    bool inside_;
    std::int32_t reduction_;
    FeColorHashSet colours_;
};

// Null when the image is not of the pixel type the selector serves (one bit for bilevel, eight bits for
// gray, 32 bits for hue and colour) or gives no read access. Tolerances are fractions of the full
// range, cut at 0 and 1 (NaN counts as 0); a null list is an empty one.
std::unique_ptr<FePixSel> newFePixSelBitonal(const FeImg& image, std::uint32_t value);
std::unique_ptr<FePixSel> newFePixSelGray(const FeImg& image, const std::uint8_t* levels, std::int32_t count,
                                          double tolerance, bool inside);
std::unique_ptr<FePixSel> newFePixSelHue(const FeImg& image, const CsColor* colours, std::int32_t count,
                                         double tolerance, bool inside);
// The tolerance counts by its magnitude.
std::unique_ptr<FePixSel> newFePixSelRgb(const FeImg& image, const CsColor* colours, std::int32_t count,
                                         double tolerance, bool inside);
