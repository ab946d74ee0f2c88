/*
 * Turns one row of T.4 codes back into packed pixels. DecodeRow takes codes for white and black in
 * turn, each found by adding one bit at a time until the table knows the code, and sets the black
 * runs in a work buffer that starts all white. The stream's own state and the kept bad-code status
 * are checked before each code, so either one ends the row.
 */
#include "forms/Group3Decoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "forms/Group3Tables.h"
#include "imagefiles/FeT4Codes.h"

Group3Decoder::Group3Decoder(std::istream& in, int width) : m_in(in), m_width(std::max(width, 0)) {}

int Group3Decoder::GetStatus() const {
    // Reading past the end sets both the end and the fail state, so the end is asked for first.
    if (m_in.eof()) {
        return RowCoderEnd;
    }
    if (m_in.fail()) {
        return RowCoderFailed;
    }
    return m_status;
}

int Group3Decoder::Reset() {
    m_status = RowCoderOk;
    return GetStatus();
}

// Past the end of the stream every bit reads as 1; the stream's end state then stops the row.
int Group3Decoder::NextBit() {
    if (m_mask == 0) {
        int next = m_in.get();
        m_currentByte = next == std::char_traits<char>::eof() ? 0xFF : static_cast<BYTE>(next);
        m_mask = 0x80;
    }
    int bit = (m_currentByte & m_mask) != 0 ? 1 : 0;
    m_mask >>= 1;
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
    m_status = RowCoderBadCode;
    return -1;
}

int Group3Decoder::DecodeRow(BYTE* row) {
    // A mask of 0 drops the unused bits of the previous row's last byte, so the row starts on a
    // fresh byte.
    m_currentByte = 0;
    m_mask = 0;
    const std::size_t rowBytes = (static_cast<std::size_t>(m_width) + 7) / 8;
    std::vector<BYTE> pixels(rowBytes, 0);
    int colour = kGroup3White;
    int x = 0;
    int lastRun = 0;
    bool badCode = false;
    while (x < m_width && GetStatus() == RowCoderOk) {
        int run = ReadCode(colour);
        if (run < 0) {
            badCode = true;
            break;
        }
        lastRun = run;
        int count = std::min(run, m_width - x);
        if (colour == kGroup3Black) {
            FeT4Codes::setBitRun(pixels.data(), x, x + count);
        }
        x += count;
        // A make-up code keeps the colour, since its run goes on: 70 pixels come as 64 and then 6,
        // and only the 6 switches.
        if (run < 64) {
            colour ^= 1;
        }
    }
    // A make-up code that fills the row ends the loop before its terminating code, which must
    // still be taken.
    if (!badCode && lastRun >= 64 && ReadCode(colour) != 0) {
        return RowCoderBadCode;
    }
    if (rowBytes > 0) {
        std::memcpy(row, pixels.data(), rowBytes);
    }
    return GetStatus();
}
