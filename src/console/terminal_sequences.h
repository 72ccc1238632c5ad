// Every control sequence the system sends to a terminal, in one place: the renderer and the
// real terminal write only these (and cursor moves, colours and scroll regions built from
// `kCsi`).
#pragma once

#include <string_view>

namespace jx::seq {

/// Starts a control sequence: moves, colours and regions follow it with their numbers.
inline constexpr std::string_view kCsi = "\x1b[";
/// G0 designated ASCII, or the DEC special graphics (line drawing).
inline constexpr std::string_view kAsciiSet = "\x1b(B";
inline constexpr std::string_view kDecSet = "\x1b(0";
/// Colours and blinking back to the terminal's own.
inline constexpr std::string_view kResetColours = "\x1b[0m";
/// The whole screen blanked in the current background.
inline constexpr std::string_view kClear = "\x1b[2J";
/// The scroll region back to the whole screen (which also homes the cursor).
inline constexpr std::string_view kWholeScrollRegion = "\x1b[r";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
/// The cursor's shape: an underline, a lower-half block or the terminal's own.
inline constexpr std::string_view kUnderlineCursor = "\x1b[4 q";
inline constexpr std::string_view kHalfBlockCursor = "\x1b[2 q";
inline constexpr std::string_view kDefaultCursor = "\x1b[0 q";
/// Asks for the cursor's position (a device status report).
inline constexpr std::string_view kAskPosition = "\x1b[6n";
/// The terminal's normal state, for a crash or a terminal given up without a screen: plain
/// colours, the whole screen scrolling, the terminal's own cursor, shown. The four above,
/// in that order.
inline constexpr std::string_view kPlainState = "\x1b[0m\x1b[r\x1b[0 q\x1b[?25h";
static_assert(kPlainState.substr(0, 4) == kResetColours &&
              kPlainState.substr(4, 3) == kWholeScrollRegion &&
              kPlainState.substr(7, 5) == kDefaultCursor && kPlainState.substr(12) == kShowCursor);

}  // namespace jx::seq
