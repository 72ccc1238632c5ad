// The wall clock behind a seam, so tests can fix it, and the directory the program started in.
#pragma once

#include <memory>
#include <string>

#include "platform/clock_text.h"

namespace jx {

/// The local time of day and date.
class WallClock {
  public:
    virtual ~WallClock() = default;
    virtual ClockReading now() = 0;
};

std::unique_ptr<WallClock> make_real_wall_clock();

/// The host's current directory when the program starts.
std::string host_start_directory();

}  // namespace jx
