/*
 * Pulls one line per call straight from the stream's buffer, counting each byte but storing no
 * more than the limit plus one, then strips a carriage return and judges the line by its size.
 */
#include "platform/automation/LineReader.h"

#include <streambuf>

LineReader::LineReader(std::istream& in, std::size_t maxLineSize) : in_(in), maxLineSize_(maxLineSize) {}

LineReader::Result LineReader::Next() {
    Result result;
    std::streambuf* buffer = in_.rdbuf();
    if (buffer == nullptr) {
        return result;
    }
    using Traits = std::streambuf::traits_type;
    // Tells an empty line from the end of input: a lone newline sets this and gives a Line of size
    // 0.
    bool sawAnything = false;
    // One byte past the limit is kept so that a "\r\n" ending can still be told from a long line.
    std::size_t keep = maxLineSize_ + 1;
    for (int c = buffer->sbumpc(); !Traits::eq_int_type(c, Traits::eof()); c = buffer->sbumpc()) {
        sawAnything = true;
        if (Traits::to_char_type(c) == '\n') {
            break;
        }
        if (result.size < keep) {
            result.line += Traits::to_char_type(c);
        }
        ++result.size;
    }
    if (!sawAnything) {
        // Reading through the buffer sets no state bits on the stream, so the end is recorded by
        // hand.
        in_.setstate(std::ios::eofbit);
        return result;
    }
    if (!result.line.empty() && result.line.back() == '\r' && result.size <= keep) {
        result.line.pop_back();
        --result.size;
    }
    if (result.size > maxLineSize_) {
        result.status = Status::Oversized;
        result.line.clear();
        result.line.shrink_to_fit();
        return result;
    }
    result.status = Status::Line;
    return result;
}
