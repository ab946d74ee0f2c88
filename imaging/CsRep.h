// The colour-system singleton's interface: its count of start-up counters and a notification callback
// that nothing in the library calls.
#pragma once

#include <cstdint>

using CsCallback = void (*)(void* source, std::int32_t event, std::int32_t a, std::int32_t b, void* data);

// The callback in place when none is installed.
void csNoOp(void* source, std::int32_t event, std::int32_t a, std::int32_t b, void* data);

class CsRep {
  public:
    virtual ~CsRep() = default;
    virtual std::int32_t& refCount() = 0;
    virtual void notify(void* source, std::int32_t event, std::int32_t a, std::int32_t b, void* data) = 0;
    // Installs the callback (csNoOp for null); answers the previous one.
    virtual CsCallback setCallback(CsCallback callback) = 0;
};
