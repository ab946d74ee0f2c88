// The imaging library's start-up counter: one user of the library while it lives. FeStartup.h defines
// one in every source file that includes it.
#pragma once

class FeInit {
  public:
    FeInit();
    // The last one alive shuts the library down.
    ~FeInit();
    FeInit(const FeInit&) = delete;
    FeInit& operator=(const FeInit&) = delete;
};
