// The colour-system singleton. Its count starts at 0: the start-up counters count it up.
#pragma once

#include <cstdint>

#include "imaging/CsRep.h"

class CsImp final : public CsRep {
  public:
    std::int32_t& refCount() override { return count_; }
    void notify(void* source, std::int32_t event, std::int32_t a, std::int32_t b, void* data) override;
    CsCallback setCallback(CsCallback callback) override;

  private:
    std::int32_t count_ = 0;
    CsCallback callback_ = csNoOp;
};
