/*
 * Append gathers bytes in partial_; a newline, or Close for an unfinished tail, has EndLine judge
 * the line and queue it in ready_. Next drains that queue in arrival order and answers End only
 * when the input is closed and the queue is empty.
 */
#include "platform/automation/LineBuffer.h"

#include <utility>

LineBuffer::LineBuffer(std::size_t maxLineSize) : maxLineSize_(maxLineSize) {}

void LineBuffer::Append(std::string_view bytes) {
    if (closed_) {
        return;
    }
    // One byte past the limit is kept so that a "\r\n" ending can still be told from a long line.
    const std::size_t keep = maxLineSize_ + 1;
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, newline);
        partialStarted_ = true;
        if (partial_.size < keep) {
            partial_.line.append(piece.substr(0, keep - partial_.size));
        }
        // Counts dropped bytes as well, so EndLine sees the true length though the kept text stops
        // at the limit plus one.
        partial_.size += piece.size();
        if (newline == std::string_view::npos) {
            return;
        }
        EndLine();
        bytes.remove_prefix(newline + 1);
    }
}

void LineBuffer::Close() {
    if (closed_) {
        return;
    }
    if (partialStarted_) {
        EndLine();
    }
    closed_ = true;
}

std::optional<LineReader::Result> LineBuffer::Next() {
    if (!ready_.empty()) {
        LineReader::Result result = std::move(ready_.front());
        ready_.pop_front();
        readyBytes_ -= result.line.size();
        return result;
    }
    if (closed_) {
        return LineReader::Result{};
    }
    return std::nullopt;
}

void LineBuffer::EndLine() {
    LineReader::Result result = std::move(partial_);
    partial_ = LineReader::Result{};
    partialStarted_ = false;
    const std::size_t keep = maxLineSize_ + 1;
    // With a limit of 4, "abcd\r" has size 5 and fits once the '\r' goes. In "abcd\rxy", size 7,
    // the last kept byte is also '\r' but not the line's end, so the size test leaves it.
    if (!result.line.empty() && result.line.back() == '\r' && result.size <= keep) {
        result.line.pop_back();
        --result.size;
    }
    if (result.size > maxLineSize_) {
        result.status = LineReader::Status::Oversized;
        result.line.clear();
        result.line.shrink_to_fit();
    } else {
        result.status = LineReader::Status::Line;
    }
    readyBytes_ += result.line.size();
    ready_.push_back(std::move(result));
}
