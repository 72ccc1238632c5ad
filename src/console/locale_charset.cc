#include "console/locale_charset.h"

#ifndef _WIN32
#include <langinfo.h>
#endif

#include <clocale>
#include <cstdlib>

namespace jx {

std::string codeset_of_locale_name(std::string_view name) {
    if (name == "C" || name == "POSIX") return "ANSI_X3.4-1968";
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return "";
    std::string_view codeset = name.substr(dot + 1);
    return std::string(codeset.substr(0, codeset.find('@')));
}

namespace {

// The locale the C library would take for LC_CTYPE: LC_ALL, LC_CTYPE, then LANG.
std::string locale_name_in_effect() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

}  // namespace

std::string locale_codeset(Converters converters) {
    // A name that tells its character set ("en_US.UTF-8", "C") is taken at its word: loading
    // a locale costs the process half a megabyte or more of memory for good.
    const std::string name = locale_name_in_effect();
    std::string codeset = codeset_of_locale_name(name);
    if (!codeset.empty() && (is_utf8_codeset(codeset) || codeset_known(codeset, converters))) {
        return codeset;
    }

    const char* current = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = current != nullptr ? current : "C";
#ifndef _WIN32
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* langinfo = nl_langinfo(CODESET);
        if (langinfo != nullptr && *langinfo != '\0') codeset = langinfo;
    }
#endif
    std::setlocale(LC_CTYPE, saved.c_str());
    return codeset.empty() ? "ANSI_X3.4-1968" : codeset;
}

}  // namespace jx
