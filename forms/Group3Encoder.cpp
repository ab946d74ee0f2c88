/*
 * Codes a packed row as alternating white and black runs. EncodeRow measures each run, EmitRun
 * splits it into make-up and terminating codes, and EmitCode gathers their bits, first bit
 * highest, into a byte that goes out when full. The accumulator and mask carry a partly filled
 * byte from one code to the next within a row.
 */
#include "forms/Group3Encoder.h"

#include <algorithm>

#include "forms/Group3Tables.h"

namespace {

int PixelAt(const BYTE* row, int x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// The number of pixels of `colour` from `x` on, at most up to the width.
int RunFrom(const BYTE* row, int x, int width, int colour) {
    const BYTE whole = colour != 0 ? 0xFF : 0x00;
    int start = x;
    while (x < width) {
        // Eight pixels are passed at once only at a byte boundary and with the whole byte inside
        // the width.
        if ((x & 7) == 0 && width - x >= 8 && row[x >> 3] == whole) {
            x += 8;
        } else if (PixelAt(row, x) == colour) {
            ++x;
        } else {
            break;
        }
    }
    return x - start;
}

}  // namespace

Group3Encoder::Group3Encoder(std::ostream& out, int width) : m_out(out), m_width(std::max(width, 0)) {}

int Group3Encoder::GetStatus() const {
    return m_out.fail() ? RowCoderFailed : RowCoderOk;
}

int Group3Encoder::EncodeRow(const BYTE* row) {
    m_accumulator = 0;
    m_mask = 0x80;
    int colour = kGroup3White;
    // White comes first, so a row that starts with ink gets a white run of 0.
    for (int x = 0; x < m_width && GetStatus() == RowCoderOk; colour ^= 1) {
        int run = RunFrom(row, x, m_width, colour);
        EmitRun(run, colour);
        x += run;
    }
    // The last, partly filled byte goes out with its unused low bits 0.
    if (m_mask != 0x80 && GetStatus() == RowCoderOk) {
        m_out.put(static_cast<char>(m_accumulator));
    }
    return GetStatus();
}

void Group3Encoder::EmitRun(int run, int colour) {
    const Group3CodeTable& codes = Group3Codes(colour);
    const Group3Code& longest = codes[103];
    // Below 2624 one make-up code is enough: 2623 gives index 2623 / 64 + 63 = 103, and 63 remain.
    while (run >= 2624 && GetStatus() == RowCoderOk) {
        EmitCode(longest.code, longest.length);
        run -= 2560;
    }
    if (run >= 64 && GetStatus() == RowCoderOk) {
        const Group3Code& makeUp = codes[run / 64 + 63];
        EmitCode(makeUp.code, makeUp.length);
        run %= 64;
    }
    if (GetStatus() == RowCoderOk) {
        EmitCode(codes[run].code, codes[run].length);
    }
}

void Group3Encoder::EmitCode(std::uint16_t code, int length) {
    for (int i = 0; i < length; ++i) {
        if (code & (0x8000u >> i)) {
            m_accumulator |= m_mask;
        }
        m_mask >>= 1;
        if (m_mask == 0) {
            if (!m_out.put(static_cast<char>(m_accumulator))) {
                return;
            }
            m_accumulator = 0;
            m_mask = 0x80;
        }
    }
}
