#include "forms/Group3Decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "forms/Group3Tables.h"
#include "imagefiles/FeT4Codes.h"

Group3Decoder::Group3Decoder(std::istream& in, int width) : in_(in), width_(std::max(width, 0)) {}

int Group3Decoder::GetStatus() const {
    if (in_.eof()) {
        return RowCoderEnd;
    }
    if (in_.fail()) {
        return RowCoderFailed;
    }
    return status_;
}

int Group3Decoder::Reset() {
    status_ = RowCoderOk;
    return GetStatus();
}

// Past the end of the stream every bit reads as 1; the stream's end state then stops the row.
int Group3Decoder::NextBit() {
    if (mask_ == 0) {
        int next = in_.get();
        currentByte_ = next == std::char_traits<char>::eof() ? 0xFF : static_cast<BYTE>(next);
        mask_ = 0x80;
    }
    int bit = (currentByte_ & mask_) != 0 ? 1 : 0;
    mask_ >>= 1;
    return bit;
}

int Group3Decoder::ReadCode(int colour) {
    unsigned bits = 0;
    const int longest = Group3LongestCode(colour);
    for (int length = 1; length <= longest; ++length) {
        bits = (bits << 1) | static_cast<unsigned>(NextBit());
        int run = Group3RunOfCode(colour, bits, length);
        if (run >= 0) {
            return run;
        }
    }
    status_ = RowCoderBadCode;
    return -1;
}

int Group3Decoder::DecodeRow(BYTE* row) {
    currentByte_ = 0;
    mask_ = 0;
    const std::size_t rowBytes = (static_cast<std::size_t>(width_) + 7) / 8;
    std::vector<BYTE> pixels(rowBytes, 0);
    int colour = kGroup3White;
    int x = 0;
    int lastRun = 0;
    bool badCode = false;
    while (x < width_ && GetStatus() == RowCoderOk) {
        int run = ReadCode(colour);
        if (run < 0) {
            badCode = true;
            break;
        }
        lastRun = run;
        int count = std::min(run, width_ - x);
        if (colour == kGroup3Black) {
            FeT4Codes::setBitRun(pixels.data(), x, x + count);
        }
        x += count;
        if (run < 64) {
            colour ^= 1;
        }
    }
    if (!badCode && lastRun >= 64 && ReadCode(colour) != 0) {
        return RowCoderBadCode;
    }
    if (rowBytes > 0) {
        std::memcpy(row, pixels.data(), rowBytes);
    }
    return GetStatus();
}
