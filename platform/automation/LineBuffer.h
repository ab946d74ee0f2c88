// Cuts input that arrives in pieces of any size into the lines LineReader would read from the same
// bytes, with the same bound: a line longer than the limit is skipped as it arrives, keeping no more
// than the limit of it, so an event loop can read whatever is ready without waiting for a whole line.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>

#include "platform/automation/LineReader.h"

class LineBuffer {
  public:
    explicit LineBuffer(std::size_t maxLineSize = LineReader::kMaxLineSize);

    // Takes the next piece of input; nothing after Close.
    void Append(std::string_view bytes);
    // The input has ended: what came after the last newline becomes the last line.
    void Close();
    // The next line that has arrived whole; End once the input is closed and every line was taken;
    // nothing while the next line is still arriving.
    std::optional<LineReader::Result> Next();
    // The bytes kept of lines not yet taken, whole or still arriving.
    std::size_t Held() const { return partial_.line.size() + readyBytes_; }

  private:
    void EndLine();

    std::size_t maxLineSize_;
    LineReader::Result partial_;
    bool partialStarted_ = false;
    bool closed_ = false;
    std::deque<LineReader::Result> ready_;
    std::size_t readyBytes_ = 0;
};
