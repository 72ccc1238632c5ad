// Turns the bytes a terminal sends into keys: escape sequences, the locale's characters
// (UTF-8, Latin-1 and the like), lone Esc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/input_charset.h"
#include "console/key.h"

namespace jx {

/// Feeds on terminal input bytes and yields keys. Pure: no I/O, time is passed in.
/// Escape sequences become extended keys with their PC scan codes; a complete sequence that
/// stands for no key (bracketed paste marks, focus reports, unknown keys) yields nothing.
/// An escape sequence cut off by its time-out or by a byte that cannot belong to it is given
/// up: a lone Esc is the Esc key, Esc and one more byte read as Alt with that key (or Esc and
/// the byte), and anything longer is dropped. Byte 127 is Backspace (8); byte 0 is dropped.
class KeyDecoder {
  public:
    /// Esc alone becomes the Esc key once no sequence byte follows within this time.
    static constexpr int kEscTimeoutMs = 25;

    /// Characters are read in `charset` from now on (UTF-8 until this is called).
    void set_charset(KeyCharset charset) { m_charset = std::move(charset); }
    const KeyCharset& charset() const { return m_charset; }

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
    void take_byte(std::uint8_t byte, std::uint64_t now_ms, std::vector<Key>& out);
    void take_plain(std::uint8_t byte, std::uint64_t now_ms, std::vector<Key>& out);
    void take_escape(std::uint8_t byte, std::uint64_t now_ms, std::vector<Key>& out);
    void take_utf8(std::uint8_t byte, std::uint64_t now_ms, std::vector<Key>& out);
    void take_local(std::uint8_t byte, std::uint64_t now_ms, std::vector<Key>& out);
    void flush_escape(std::vector<Key>& out);
    bool escape_pending() const;

    KeyCharset m_charset = KeyCharset::utf8();
    /// Bytes of an unfinished escape sequence (starting with Esc) or character.
    std::string m_pending;
    /// When the last byte of an unfinished escape sequence arrived.
    std::uint64_t m_pending_since = 0;
    int m_dropped = 0;
};

/// Finds the first cursor position report (ESC [ row ; col R) in terminal input: where it
/// starts and ends, and its row and column. False when there is none.
bool find_position_report(const std::string& input, std::size_t& start, std::size_t& end, int& row,
                          int& col);

}  // namespace jx
