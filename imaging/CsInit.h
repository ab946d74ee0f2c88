// The colour system's start-up counter: one user of the colour system while it lives. FeStartup.h
// defines one in every source file that includes it.
#pragma once

class CsInit {
  public:
    // The first one brings the colour system up.
    CsInit();
    // The last one alive shuts it down.
    ~CsInit();
    CsInit(const CsInit&) = delete;
    CsInit& operator=(const CsInit&) = delete;
};
