// The character set of the user's locale, from the locale's name or, failing that, from the
// C library; the only part of the charset code that looks at the process.
#pragma once

#include <string>
#include <string_view>

#include "console/charset_codec.h"

namespace jx {

/// The character set part of a locale name ("de_DE.ISO-8859-1@euro" -> "ISO-8859-1"), empty
/// when it names none; "C" and "POSIX" are ASCII.
std::string codeset_of_locale_name(std::string_view name);

/// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG): the one its name tells
/// ("de_DE.ISO-8859-1"), else what setlocale and nl_langinfo(CODESET) tell; ASCII when
/// neither tells. Leaves the process's own locale as it was.
std::string locale_codeset(Converters converters = Converters::kSystem);

}  // namespace jx
