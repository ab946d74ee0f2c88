/*
 * Checks how a LineBuffer cuts bytes arriving in arbitrary pieces into lines, and how it treats
 * lines over its limit. Bytes go in through Append and lines come out through Next, which gives
 * nothing while a line is unfinished; Close turns the remainder into a last line, after which Next
 * reports End.
 */
#include "platform/automation/LineBuffer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct ReadCase {
    std::string input;
    std::vector<std::string> lines;  // "!" marks an oversized line
};

// Feeds the input in pieces of `piece` bytes, taking the lines as they come, then closes it.
std::vector<std::string> ReadInPieces(const std::string& input, std::size_t piece, std::size_t limit) {
    LineBuffer buffer(limit);
    std::vector<std::string> lines;
    auto take = [&] {
        // Next gives End again and again once the buffer is closed and drained, so the loop must
        // stop on it as well as on an empty result.
        for (auto read = buffer.Next(); read && read->status != LineReader::Status::End;
             read = buffer.Next()) {
            lines.push_back(read->status == LineReader::Status::Oversized ? "!" : read->line);
        }
    };
    for (std::size_t at = 0; at < input.size(); at += piece) {
        buffer.Append(std::string_view(input).substr(at, piece));
        take();
    }
    buffer.Close();
    take();
    return lines;
}

}  // namespace

TEST(LineBufferTest, PiecesOfAnySizeGiveTheLinesOfTheWholeInput) {
    // The limit is 5, not counting the line ending. Just one '\r' before the newline belongs to
    // the ending: "1234\r\r\n" leaves five bytes and fits, "12345\r\r\n" leaves six and is
    // oversized.
    const ReadCase cases[] = {
        {"", {}},
        {"a\nbc\n", {"a", "bc"}},
        {"a\r\nbc", {"a", "bc"}},
        {"\n\n", {"", ""}},
        {"12345\n123456\n1234\r\n12345\r\nx", {"12345", "!", "1234", "12345", "x"}},
        {"1234567890123\nok", {"!", "ok"}},
        {"1234567890123", {"!"}},
        {"1234\r\r\n", {"1234\r"}},
        {"12345\r\r\n", {"!"}},
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    for (const ReadCase& c : cases) {
        // Pieces of 1 part every "\r\n"; 100 is longer than any input here, so it arrives whole.
        for (std::size_t piece : {1u, 2u, 3u, 7u, 100u}) {
            EXPECT_EQ(ReadInPieces(c.input, piece, 5), c.lines) << c.input << " in pieces of " << piece;
        }
    }
}

TEST(LineBufferTest, ALineIsGivenOnlyOnceItsNewlineOrTheEndHasCome) {
    LineBuffer buffer(5);
    buffer.Append("ab");
    EXPECT_FALSE(buffer.Next());
    buffer.Append("c\r");
    // The '\r' may be text or half of a line ending, which the next byte decides.
    EXPECT_FALSE(buffer.Next());
    buffer.Append("\nd");
    auto first = buffer.Next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, LineReader::Status::Line);
    EXPECT_EQ(first->line, "abc");
    EXPECT_FALSE(buffer.Next());
    buffer.Close();
    auto last = buffer.Next();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->line, "d");
    auto end = buffer.Next();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, LineReader::Status::End);
    // Bytes appended after Close are ignored.
    buffer.Append("late\n");
    EXPECT_EQ(buffer.Next()->status, LineReader::Status::End);
}

TEST(LineBufferTest, AnOversizedLineKeepsItsWholeSize) {
    LineBuffer buffer(LineReader::kMaxLineSize);
    const std::string chunk(65536, 'x');
    for (int i = 0; i < 40; ++i) {
        buffer.Append(chunk);
    }
    buffer.Append("\nok\n");
    auto skipped = buffer.Next();
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->status, LineReader::Status::Oversized);
    EXPECT_EQ(skipped->size, 40u * chunk.size());
    EXPECT_TRUE(skipped->line.empty());
    EXPECT_EQ(buffer.Next()->line, "ok");
}

// What is held stays bounded by what is kept of each line, whole or still arriving, and goes as the
// lines are taken.
TEST(LineBufferTest, HeldCountsTheBytesKeptOfLinesNotYetTaken) {
    LineBuffer buffer(5);
    EXPECT_EQ(buffer.Held(), 0u);
    buffer.Append("abc\r\nde");
    // "abc" and the unfinished "de" make 3 + 2; the line ending is not counted.
    EXPECT_EQ(buffer.Held(), 5u);
    buffer.Append("fghijkl\nxy");
    // "defghijkl" has 9 bytes, so none are kept: "abc" and "xy" again make 5.
    EXPECT_EQ(buffer.Held(), 5u) << "the oversized line keeps nothing once it has ended";
    EXPECT_EQ(buffer.Next()->line, "abc");
    EXPECT_EQ(buffer.Held(), 2u);
    EXPECT_EQ(buffer.Next()->status, LineReader::Status::Oversized);
    buffer.Close();
    EXPECT_EQ(buffer.Held(), 2u);
    EXPECT_EQ(buffer.Next()->line, "xy");
    EXPECT_EQ(buffer.Held(), 0u);
}
