// A row codec for driving the plane-codec driver by hand: every row is a fixed number of coded bytes
// (the row's first bytes, copied), so a test decides exactly when input runs out or output fills. It
// counts the instances alive and the calls of finish.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "imagefiles/FeCodecInterface.h"

struct FakeRowCodecSettings {
    bool decoder = true;
    std::int32_t codedBytes = 4;
    // Answered by maxEncodedSize.
    std::int32_t bound = 0;
    // Bytes an encoder's finish appends (0xEE each), when they fit.
    std::int32_t finishBytes = 0;
    const char* name = "FAKE";
};

class FakeRowCodec final : public FeCodecInterface {
  public:
    static inline int alive = 0;

    explicit FakeRowCodec(FakeRowCodecSettings settings, int* finishCalls = nullptr)
        : settings_(settings), finishCalls_(finishCalls) {
        ++alive;
    }
    ~FakeRowCodec() override { --alive; }
    FakeRowCodec(const FakeRowCodec&) = delete;
    FakeRowCodec& operator=(const FakeRowCodec&) = delete;

    std::int32_t init(std::int32_t width, std::int32_t) override {
        rowBytes_ = width;
        return width;
    }
    BOOL processRow(BYTE* row) override {
        const std::int32_t coded = std::min(settings_.codedBytes, rowBytes_);
        if (settings_.decoder) {
            const std::int32_t taken = std::min(coded, left_);
            std::memcpy(row, buffer_, static_cast<std::size_t>(taken));
            advance(taken);
            return taken == coded ? TRUE : FALSE;
        }
        if (left_ < coded) {
            return FALSE;
        }
        std::memcpy(buffer_, row, static_cast<std::size_t>(coded));
        advance(coded);
        return TRUE;
    }
    void finish() override {
        if (finishCalls_ != nullptr) {
            ++*finishCalls_;
        }
        if (!settings_.decoder && left_ >= settings_.finishBytes) {
            std::memset(buffer_, 0xEE, static_cast<std::size_t>(settings_.finishBytes));
            advance(settings_.finishBytes);
        }
    }
    void setBuffer(BYTE* buffer, std::int32_t length) override {
        buffer_ = buffer;
        left_ = length;
    }
    std::int32_t remaining() const override { return left_; }
    const char* name() const override { return settings_.name; }
    BOOL isDecoder() const override { return settings_.decoder ? TRUE : FALSE; }
    std::int32_t maxEncodedSize(std::int32_t) const override { return settings_.bound; }
    std::unique_ptr<FeCodecInterface> clone() const override {
        return std::make_unique<FakeRowCodec>(settings_, finishCalls_);
    }

  private:
    void advance(std::int32_t bytes) {
        buffer_ += bytes;
        left_ -= bytes;
    }

    FakeRowCodecSettings settings_;
    int* finishCalls_;
    BYTE* buffer_ = nullptr;
    std::int32_t left_ = 0;
    std::int32_t rowBytes_ = 0;
};
