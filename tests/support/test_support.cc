#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace jx::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "jxtest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::make_dir(std::string_view relative) const {
    auto full = std::filesystem::path(m_path) / relative;
    std::filesystem::create_directories(full);
    return full.string();
}

std::string TempDir::write_file(std::string_view relative, std::string_view bytes) const {
    auto full = std::filesystem::path(m_path) / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full.string();
}

std::string TempDir::read_file(std::string_view relative) const {
    std::ifstream in(std::filesystem::path(m_path) / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace jx::test
