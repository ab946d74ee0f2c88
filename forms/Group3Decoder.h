// Decodes rows written by Group3Encoder: one-dimensional T.4 codes, each row starting on a byte boundary.
#pragma once

#include <istream>

#include "forms/RowCoder.h"

class Group3Decoder : public Decoder {
  public:
    // The stream is borrowed. A width below 0 decodes no pixels, as a width of 0 does.
    Group3Decoder(std::istream& in, int width);

    // Writes ceil(width / 8) bytes of the row, the bits past the width as 0. A row whose last make-up code
    // is not followed by the terminating code of run 0 is refused with RowCoderBadCode and not written.
    // After a bad code the status stays RowCoderBadCode, and rows decode as nothing, until Reset.
    int DecodeRow(BYTE* row) override;
    int Reset() override;
    int Finish() override { return GetStatus(); }
    int GetStatus() const override;

  private:
    int NextBit();
    int ReadCode(int colour);

    std::istream& m_in;
    int m_status = RowCoderOk;
    BYTE m_currentByte = 0;
    BYTE m_mask = 0;  // the bit to take next from the current byte; 0 when a new byte is needed
    int m_width;
};
