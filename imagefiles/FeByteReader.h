// Reads little-endian items from the bytes of a file, refusing any that the bytes left cannot hold: image
// files and reference forms come from anyone, so no field is read past what was read from the file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/win/WinTypes.h"

class FeByteReader {
  public:
    explicit FeByteReader(std::span<const BYTE> bytes) : bytes_(bytes) {}

    std::size_t Left() const { return bytes_.size() - offset_; }
    std::span<const BYTE> Rest() const { return bytes_.subspan(offset_); }

    bool Tag(std::string_view tag) {
        if (Left() < tag.size() || std::memcmp(bytes_.data() + offset_, tag.data(), tag.size()) != 0) {
            return false;
        }
        offset_ += tag.size();
        return true;
    }
    bool Byte(BYTE& value) { return Bytes(&value, 1); }
    bool U16(std::uint16_t& value) {
        std::uint64_t bits = 0;
        if (!Little(bits, 2)) {
            return false;
        }
        value = static_cast<std::uint16_t>(bits);
        return true;
    }
    bool U32(std::uint32_t& value) {
        std::uint64_t bits = 0;
        if (!Little(bits, 4)) {
            return false;
        }
        value = static_cast<std::uint32_t>(bits);
        return true;
    }
    bool Int(std::int32_t& value) {
        std::uint32_t bits = 0;
        if (!U32(bits)) {
            return false;
        }
        value = static_cast<std::int32_t>(bits);
        return true;
    }
    // An IEEE double stored lowest byte first.
    bool Double(double& value) {
        std::uint64_t bits = 0;
        if (!Little(bits, 8)) {
            return false;
        }
        value = std::bit_cast<double>(bits);
        return true;
    }
    bool Bytes(void* out, std::size_t count) {
        if (Left() < count) {
            return false;
        }
        std::memcpy(out, bytes_.data() + offset_, count);
        offset_ += count;
        return true;
    }
    bool Skip(std::size_t count) {
        if (Left() < count) {
            return false;
        }
        offset_ += count;
        return true;
    }

  private:
    // `count` bytes, lowest first, whatever the host's order.
    bool Little(std::uint64_t& value, std::size_t count) {
        if (Left() < count) {
            return false;
        }
        value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            value |= std::uint64_t{bytes_[offset_ + i]} << (8 * i);
        }
        offset_ += count;
        return true;
    }

    std::span<const BYTE> bytes_;
    std::size_t offset_ = 0;
};
