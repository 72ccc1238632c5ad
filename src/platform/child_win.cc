// Starting child programs on Windows: the command line through CreateProcessW, the child in a
// job of its own so that it is ended with everything it started, its end waited for on its
// process handle.
#include <windows.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "platform/child.h"
#include "platform/win_errors.h"
#include "platform/win_text.h"

namespace jx {

namespace {

// The job and the process of the child that runs now (null when none); read by the crash hook.
HANDLE volatile g_running_job = nullptr;
HANDLE volatile g_running_process = nullptr;

// The exit code of a child the system ended.
constexpr UINT kEndedExitCode = 1;
// How often the wait asks whether the system must end, and how long an ended child is given.
constexpr DWORD kPollMs = 100;
constexpr DWORD kGraceMs = 1000;

// Raises the error of a child that could not be started: 7 when memory (or room for another
// process) runs out, 5 otherwise, naming what was run.
[[noreturn]] void fail_to_start(DWORD code, const std::string& program) {
    const int err = errno_for_windows_error(code);
    const ErrorSubject* subject = ErrorSubject::innermost();
    raise_error(err == ENOMEM ? kOutOfMemory : kIllegalFunctionCall,
                subject != nullptr ? subject->host_text() : program, err);
}

// A host string as the W functions take it, with "\" separators where `path` says so.
std::optional<std::wstring> wide(std::string_view text, bool path) {
    std::string host(text);
    if (path) {
        for (char& c : host) {
            if (c == '/') c = '\\';
        }
    }
    std::optional<std::u16string> utf16 = utf8_to_utf16(host);
    if (!utf16) return std::nullopt;
    return std::wstring(utf16->begin(), utf16->end());
}

class WinChildRunner : public ChildRunner {
  public:
    explicit WinChildRunner(std::function<bool()> must_end) : m_must_end(std::move(must_end)) {}

    ChildEnd run(const std::string& program, const std::vector<std::string>& args,
                 const std::string& dir) override {
        std::optional<std::wstring> line = wide(windows_command_line(program, args), false);
        const std::optional<std::wstring> directory = wide(dir, true);
        if (!line || !directory) fail_to_start(ERROR_INVALID_NAME, program);

        // Started held, so that it is in its job before it can start anything itself.
        STARTUPINFOW start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION child{};
        if (!CreateProcessW(nullptr, line->data(), nullptr, nullptr, FALSE,
                            CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr,
                            directory->c_str(), &start, &child)) {
            fail_to_start(GetLastError(), program);
        }
        // A job it may not join (an older system inside a job of its own) leaves the child
        // alone in it: then it is ended by itself.
        HANDLE job = CreateJobObjectW(nullptr, nullptr);
        if (job != nullptr && !AssignProcessToJobObject(job, child.hProcess)) {
            CloseHandle(job);
            job = nullptr;
        }
        if (ResumeThread(child.hThread) == static_cast<DWORD>(-1)) {
            const DWORD code = GetLastError();
            TerminateProcess(child.hProcess, kEndedExitCode);
            CloseHandle(child.hThread);
            CloseHandle(child.hProcess);
            if (job != nullptr) CloseHandle(job);
            fail_to_start(code, program);
        }
        g_running_job = job;
        g_running_process = child.hProcess;
        CloseHandle(child.hThread);

        const ChildEnd end = wait_for(child.hProcess);
        g_running_process = nullptr;
        g_running_job = nullptr;
        if (job != nullptr) CloseHandle(job);
        CloseHandle(child.hProcess);
        return end;
    }

    std::string environment(const std::string& name) override {
        const std::optional<std::wstring> key = wide(name, false);
        if (!key) return {};
        std::wstring value(256, L'\0');
        for (;;) {
            SetLastError(ERROR_SUCCESS);
            const DWORD length = GetEnvironmentVariableW(key->c_str(), value.data(),
                                                         static_cast<DWORD>(value.size()));
            if (length == 0) return {};  // not set, or set to nothing
            if (length < value.size()) {
                value.resize(length);
                break;
            }
            value.resize(length);
        }
        std::optional<std::string> text = utf16_to_utf8(std::u16string(value.begin(), value.end()));
        return text ? *text : std::string();
    }

  private:
    // Waits for the child's end, asking between waits whether the system must end: then the
    // child is ended and given a moment, and the wait never blocks on one that stays.
    ChildEnd wait_for(HANDLE process) const {
        for (;;) {
            const DWORD waited = WaitForSingleObject(process, kPollMs);
            if (waited == WAIT_OBJECT_0) return exit_of(process);
            if (waited == WAIT_FAILED) return {};
            if (m_must_end && m_must_end()) {
                end_running_child();
                if (WaitForSingleObject(process, kGraceMs) == WAIT_OBJECT_0) {
                    return exit_of(process);
                }
                return {ChildEnd::How::kExited, static_cast<int>(kEndedExitCode)};
            }
        }
    }

    static ChildEnd exit_of(HANDLE process) {
        DWORD code = 0;
        if (!GetExitCodeProcess(process, &code)) return {};
        return {ChildEnd::How::kExited, static_cast<int>(code)};
    }

    std::function<bool()> m_must_end;
};

}  // namespace

// Signals have no meaning here: the system's end is asked of `must_end`.
std::unique_ptr<ChildRunner> make_real_child_runner(std::function<bool()> must_end,
                                                    const std::vector<int>& changed_signals) {
    (void)changed_signals;
    return std::make_unique<WinChildRunner>(std::move(must_end));
}

// The child's whole job, or the child alone where it has none. Only calls on handles made
// before, so the crash hook may call it too.
void end_running_child() {
    HANDLE job = g_running_job;
    HANDLE process = g_running_process;
    if (job != nullptr) {
        TerminateJobObject(job, kEndedExitCode);
    } else if (process != nullptr) {
        TerminateProcess(process, kEndedExitCode);
    }
}

// A console program always has its three standard handles (the console's, or what started it
// handed over); a child gets the console itself.
void open_standard_descriptors() {}

}  // namespace jx
