// Error diffusion to indexes of a uniform palette (a ramp or a colour cube: a lattice of levels per
// channel). Each channel is diffused on its own, left to right, with the weights 7/16, 5/16, 3/16 and
// the remainder; one lookup per channel and pixel gives the level, its share of the index and the error
// parts. The subclasses only say which channel values a row has.
#pragma once

#include <array>
#include <vector>

#include "imaging/FePlaneConvert.h"

class FeColorToUniIndexedConvert : public FePlaneConvert {
  public:
    // What one table position stands for: position i is the value i - 128 (an 8-bit value plus the
    // errors it received), held to the channel's range.
    struct LevelEntry {
        std::int32_t index;   // the chosen level's share of the palette index
        std::int32_t right;   // 7/16 of the error, plus 128: the accumulator for the next pixel
        std::int32_t below;   // 5/16
        std::int32_t behind;  // 3/16, to the pixel below and behind
        std::int32_t ahead;   // the remainder, to the pixel below and ahead
        bool operator==(const LevelEntry&) const = default;
    };
    static constexpr std::int32_t tablePositions = 512;
    // The table of one channel (0 red or gray, 1 green, 2 blue) of the palette.
    static std::vector<LevelEntry> levelTableOf(const CsSpace& palette, std::int32_t channel);

    // Every pass over the image starts from no error, so a rewound node gives the same rows again.
    void rewind() override;
    void close() override;

  protected:
    FeColorToUniIndexedConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input,
                               const CsSpace& palette);

    // One channel for a gray palette, else red, green and blue.
    std::int32_t channelCount() const { return channelCount_; }
    // Fills the channel rows with the values of the next input row (for a gray palette the one channel
    // holds the luma of a colour input); false when the input has no row.
    virtual bool pullChannels() = 0;
    BYTE* channelRow(std::int32_t channel) { return channelRows_.data() + channel * std::int64_t{width()}; }
    // Every channel's value at x: the colour's components, or its luma for a gray palette.
    void setColor(std::int32_t x, BYTE red, BYTE green, BYTE blue);

  private:
    FePlaneRowBuf* makeRow() final;
    void startOver();

    CsSpace palette_;
    std::int32_t channelCount_;
    std::int32_t rowCounter_ = 0;
    std::vector<BYTE> channelRows_;
    std::vector<std::int32_t> errorRowA_;
    std::vector<std::int32_t> errorRowB_;
    std::int32_t* previousRow_ = nullptr;
    std::int32_t* nextRow_ = nullptr;
    std::array<std::vector<LevelEntry>, 3> levelTables_;
};

// The gray byte of input plane 0, for every channel.
class FeGrayToUniIndexedPlaneConvert final : public FeColorToUniIndexedConvert {
  public:
    FeGrayToUniIndexedPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input,
                                   const CsSpace& palette)
        : FeColorToUniIndexedConvert(owner, planeIndex, input, palette) {}

  protected:
    bool pullChannels() override;
};

// Planes 0, 1 and 2 of a planar input; every input plane is pulled.
class FeRGBAToUniIndexedPlaneConvert final : public FeColorToUniIndexedConvert {
  public:
    FeRGBAToUniIndexedPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input,
                                   const CsSpace& palette)
        : FeColorToUniIndexedConvert(owner, planeIndex, input, palette) {}

  protected:
    bool pullChannels() override;
};

// Bytes 0, 1 and 2 of each interleaved pixel.
class FeInterRGBAToUniIndexedPlaneConvert final : public FeColorToUniIndexedConvert {
  public:
    FeInterRGBAToUniIndexedPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input,
                                        const CsSpace& palette)
        : FeColorToUniIndexedConvert(owner, planeIndex, input, palette) {}

  protected:
    bool pullChannels() override;
};

// The colour of the input space at each index of input plane 0.
class FeIndexedToUniIndexedPlaneConvert final : public FeColorToUniIndexedConvert {
  public:
    FeIndexedToUniIndexedPlaneConvert(FeReadContext& owner, std::int32_t planeIndex, FeReadContext& input,
                                      const CsSpace& palette);

  protected:
    bool pullChannels() override;

  private:
    CsSpace inputSpace_;
};
