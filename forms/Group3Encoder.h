// Codes one-bit rows in the one-dimensional T.4 code, each row on its own and starting on a byte
// boundary, with no end-of-line codes: the layout of TIFF compression 2. Bit 1 of a row is ink (black).
#pragma once

#include <ostream>

#include "forms/RowCoder.h"

class Group3Encoder : public Encoder {
  public:
    // The stream is borrowed. A width below 0 codes no pixels, as a width of 0 does.
    Group3Encoder(std::ostream& out, int width);

    // Reads ceil(width / 8) bytes of the row; the bits past the width in the last byte are ignored.
    int EncodeRow(const BYTE* row) override;
    int Reset() override { return GetStatus(); }
    int Finish() override { return GetStatus(); }
    int GetStatus() const override;

  private:
    void EmitRun(int run, int colour);
    void EmitCode(std::uint16_t code, int length);

    std::ostream& m_out;
    BYTE m_accumulator = 0;
    BYTE m_mask = 0x80;
    int m_width;
};
