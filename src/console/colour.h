// The PC text colours by name.
#pragma once

namespace jx {

namespace colour_names {
/// The sixteen PC text colours as `set_colour` takes them. Adding kBlink to a foreground
/// makes it blink; a background of 8-15 shows as 0-7. An unscoped enum, so that a colour is
/// the number `set_colour` checks; in a namespace of its own, so that its names are written
/// Colour::kCyan and stay out of everything else.
enum Colour : int {
    kBlack = 0,
    kBlue = 1,
    kGreen = 2,
    kCyan = 3,
    kRed = 4,
    kMagenta = 5,
    kBrown = 6,
    kWhite = 7,
    kGrey = 8,
    kLightBlue = 9,
    kLightGreen = 10,
    kLightCyan = 11,
    kLightRed = 12,
    kLightMagenta = 13,
    kYellow = 14,
    kBrightWhite = 15,
    kBlink = 16,
};
}  // namespace colour_names

using colour_names::Colour;

}  // namespace jx
