#include "support/harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace jx::test {

void FakeChildRunner::run(const std::string& program, const std::vector<std::string>& args,
                          const std::string& dir) {
    runs.push_back({program, args, dir});
    if (on_run) on_run(runs.back());
}

std::string FakeChildRunner::environment(const std::string& name) {
    auto found = env.find(name);
    return found == env.end() ? std::string() : found->second;
}

Harness::Harness() {
    m_tmp.make_dir("c/JXLIST");
    fs = make_real_host_fs();
    std::string c_root = root();
    std::string base = m_tmp.path();
    DriveRoots roots = [c_root, base](char letter) -> std::optional<std::string> {
        if (letter == 'C') return c_root;
        std::string other = base + "/" + static_cast<char>(letter - 'A' + 'a');
        std::ifstream probe(other + "/.drive");
        if (probe.good()) return other;
        return std::nullopt;
    };
    drives = std::make_unique<Drives>(*fs, roots, home());
    files = std::make_unique<FileLayer>(*fs, *drives);
    console = std::make_unique<Console>(term);
    app = std::make_unique<App>(App{*console, *files, *drives, *fs, children, clock, {}, false, false});
    connect_steps(*app);
}

void Harness::write(const std::string& relative, const std::string& bytes) const {
    m_tmp.write_file("c/" + relative, bytes);
}

std::string Harness::read(const std::string& relative) const {
    return m_tmp.read_file("c/" + relative);
}

void Harness::make_dir(const std::string& relative) const { m_tmp.make_dir("c/" + relative); }

void Harness::write_config(const std::vector<std::string>& lines) const {
    std::string bytes;
    for (std::size_t i = 0; i < 28; ++i) {
        if (i < lines.size()) bytes += lines[i];
        bytes += "\r\n";
    }
    write("JXLIST/JXLIST.CFG", bytes);
}

int Harness::run() { return run_from(Next{ScreenId::kStartUp}); }

int Harness::run_from(Next next) {
    try {
        if (next.id == ScreenId::kStartUp) return run_system(*app);
        app->trap_armed = true;
        return run_system_from(*app, next);
    } catch (const ScriptExhausted&) {
        return -1;
    }
}

std::string Harness::text() const { return screen_text(term.shown()); }
std::string Harness::colours() const { return screen_colours(term.shown()); }

std::string Harness::row_text(int row) const {
    std::istringstream lines(text());
    std::string line;
    for (int i = 0; i < row; ++i) std::getline(lines, line);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

void Harness::expect_golden(const std::string& name) const {
    std::string path = std::string(JX_GOLDEN_DIR) + "/" + name + ".txt";
    std::string actual = text() + colours();
    const char* update = std::getenv("JX_UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing golden screen " << path
                           << " (run with JX_UPDATE_GOLDEN=1 to write it)";
    std::ostringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), actual) << "golden screen " << name;
}

}  // namespace jx::test
