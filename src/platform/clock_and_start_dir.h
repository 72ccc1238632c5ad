// The wall clock behind a seam, so tests can fix it, and the directory the program started in.
#pragma once

#include <functional>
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

/// Asks the host for its current directory: 0 with its full name in `name`, or the errno of
/// the failure with what the host still calls the directory in `name` ("" when nothing).
using CurrentDirQuery = std::function<int(std::string& name)>;

/// The host's own query: the name of any length, and for a directory that was removed the
/// name it had.
int query_host_current_dir(std::string& name);

/// The host directory the program started in, which every path of the drives starts from.
/// There is no other directory to fall back to: a directory the host cannot name (removed,
/// or a name longer than the host's paths may be) raises the error of the failure (76 for a
/// removed one, 64 for a name too long), naming the directory as far as it is known (".",
/// the directory the program is in, when not at all).
std::string host_start_directory(const CurrentDirQuery& query = query_host_current_dir);

}  // namespace jx
