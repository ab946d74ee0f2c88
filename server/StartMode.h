// How the server was started: by a client, which drives it hidden, or by hand, which opens its window.
#pragma once
#include <span>
#include <string_view>

enum class StartMode { Automation, Window };

// Automation when any argument is Embedding or Automation (in any case) after "/" or "-", or is
// "--automation"; the window otherwise.
StartMode ParseStartMode(std::span<const char* const> arguments);
