// A plain colour space: a kind, a name and a unique identifier. It answers the palette operations with
// 0, empty tables or black, and ignores writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "imaging/CsSpaceRep.h"

class CsSpaceImp : public CsSpaceRep {
  public:
    // The name is copied; null leaves the space without one. The channel count follows from the kind:
    // none for non-visual, three for RGB, one for the others.
    CsSpaceImp(const char* name, CsKind kind, void* extra);

    std::int32_t& refCount() override { return count_; }
    bool equals(const CsSpaceRep& other) const override { return other.uniqueId() == id_; }
    std::int32_t uniqueId() const override { return id_; }
    const char* name() const override { return name_ ? name_->c_str() : nullptr; }
    std::int32_t channelCount() const override { return channelCount_; }
    void* extra() const override { return extra_; }
    CsKind kind() const override { return kind_; }
    bool isVisual() const override { return kind_ != CsKind::nonVisual; }
    bool isSingleChannel() const override { return channelCount_ == 1; }
    bool isPalette() const override { return false; }
    bool isBitonal() const override { return false; }
    CsSpace baseSpace() const override;
    std::int32_t entryCount() const override { return 0; }
    std::int32_t firstIndex() const override { return 0; }
    std::int32_t paletteType() const override { return 0; }
    std::span<const std::int32_t> channelCounts() const override { return {}; }
    std::int32_t channelValue(std::int32_t, std::int32_t) const override { return 0; }
    CsColor colorAt(std::int32_t) const override { return csBlack; }
    std::span<const CsColor> entries() const override { return {}; }
    void getEntries(std::int32_t, std::span<CsColor>) const override {}
    CsColor entry(std::int32_t) const override { return csBlack; }
    void setEntries(std::int32_t, std::span<const CsColor>) override {}
    void setEntry(std::int32_t, CsColor) override {}
    void copyEntriesFrom(const CsSpaceRep&) override {}
    CsSpaceRep* clone() const override { return nullptr; }

  protected:
    // A copy is another space: it takes a new identifier and starts with its own count of 1.
    CsSpaceImp(const CsSpaceImp& other);
    CsSpaceImp& operator=(const CsSpaceImp&) = delete;

    void setKind(CsKind kind) { kind_ = kind; }

  private:
    std::int32_t count_ = 1;
    std::int32_t id_;
    CsKind kind_;
    std::optional<std::string> name_;
    std::int32_t channelCount_;
    void* extra_;
};
