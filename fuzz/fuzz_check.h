// What the fuzz targets share: a check that stops the run with a message (libFuzzer then
// keeps the input as a crash), and a printable form of bytes for that message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace jx::fuzz {

/// Bytes with everything but printable ASCII as \xNN.
inline std::string escaped(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            out += hex;
        }
    }
    return out;
}

[[noreturn]] inline void fail(const char* file, int line, const char* condition,
                              const std::string& detail) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n%s\n", file, line, condition, detail.c_str());
    std::abort();
}

}  // namespace jx::fuzz

/// Stops the run unless `condition` holds; `detail` (a std::string expression) says more.
#define JX_CHECK(condition, detail)                                                   \
    do {                                                                              \
        if (!(condition)) ::jx::fuzz::fail(__FILE__, __LINE__, #condition, (detail)); \
    } while (false)
