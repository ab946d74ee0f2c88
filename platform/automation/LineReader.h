// Reads a stream one line at a time with a bound on the line length. A longer line is skipped to its
// end as it arrives, so a client that never sends a newline costs a bounded amount of memory.
#pragma once

#include <cstddef>
#include <istream>
#include <string>

class LineReader {
  public:
    static constexpr std::size_t kMaxLineSize = std::size_t{1} << 20;

    enum class Status { Line, Oversized, End };

    struct Result {
        Status status = Status::End;
        std::string line;      // without its "\n" or "\r\n"; empty unless status is Line
        std::size_t size = 0;  // the bytes the line held, also for an oversized one
    };

    explicit LineReader(std::istream& in, std::size_t maxLineSize = kMaxLineSize);

    // A last line without its newline still counts; End comes only when nothing at all is left.
    Result Next();

  private:
    std::istream& in_;
    std::size_t maxLineSize_;
};
