// Turns the bytes a terminal sends into keys: escape sequences, UTF-8, lone Esc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace jx {

/// Feeds on terminal input bytes and yields keys. Pure: no I/O, time is passed in.
class KeyDecoder {
public:
    /// Esc alone becomes the Esc key once no sequence byte follows within this time.
    static constexpr int kEscTimeoutMs = 25;

    /// Adds bytes read at time `now_ms` and appends every key they complete to `out`.
    /// Characters without a code page 437 form are dropped and counted in `dropped()`.
    void feed(std::string_view bytes, std::uint64_t now_ms, std::vector<Key>& out);

    /// Called when no byte came: completes a pending lone Esc (or an unfinished sequence)
    /// once its time-out has passed.
    void expire(std::uint64_t now_ms, std::vector<Key>& out);

    /// Milliseconds until `expire` has something to do, or -1 when nothing is pending.
    int ms_until_expiry(std::uint64_t now_ms) const;

    /// Number of undecodable characters dropped so far (each deserves a beep).
    int dropped() const { return m_dropped; }

private:
    std::string m_pending;
    std::uint64_t m_pending_since = 0;
    int m_dropped = 0;
};

}  // namespace jx
