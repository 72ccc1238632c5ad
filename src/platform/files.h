// Sequential text files: one open at a time, written by lines, read by fields.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "platform/drives.h"
#include "platform/host_fs.h"

namespace jx {

/// Ctrl+Z: the byte that ends a text file; nothing after it is read.
constexpr char kEndOfFileByte = '\x1a';

/// How `open_output` replaces an existing file.
enum class OutputMode {
    /// The file is opened where it stands; its old content is cut at the first block
    /// written out or at the close, whichever comes first.
    kInPlace,
    /// The file is replaced through a `SafeReplace` (see its strategies): a failure or a kill
    /// at any point leaves the old file whole. Nothing but `commit_output` makes the
    /// replacement take effect: `close_files` (the error trap's, the break's, the program's
    /// end) abandons one not committed.
    kAtomicReplace,
    /// The file is created, empty, when it is missing; an existing one is left exactly as it
    /// is. Nothing can be written to it (error 54) and its close writes nothing.
    kCreateOnly,
};

/// The file layer. Names are resolved through `Drives` (letter case ignored; a created file
/// gets the upper-case name). Failures raise the numbered errors of `errors.h`.
class FileLayer {
  public:
    static constexpr std::size_t kBlockSize = 512;

    /// Uses `fs` for the files and `drives` to resolve their names.
    FileLayer(HostFs& fs, Drives& drives);
    /// Closes the open file quietly: a failure to write it out is lost.
    ~FileLayer();
    /// Runs `step` at the start of every file operation: the work waiting between two
    /// steps of the program (a pending Ctrl+S handler, a break).
    void set_before_step(std::function<void()> step) { m_before_step = std::move(step); }

    /// Is there a plain file (not a directory, not a dot file) matching `name`? Wildcards
    /// ? and * are allowed in the last component; a name ending in a separator asks for any
    /// file of that directory. Errors 64 (bad name) and 68; a missing directory holds none.
    bool file_exists(std::string_view name);
    /// Creates the file, or opens it to be replaced. Errors 52, 55, 61, 64, 67, 68, 70, 75,
    /// 76; a name that stands for anything but a regular file (a directory, a FIFO, a device)
    /// is error 75, and nothing blocks on opening it.
    void open_output(std::string_view name, OutputMode mode = OutputMode::kInPlace);
    /// Opens an existing regular file for reading. A file without a carriage return before
    /// its end is read with line feeds as its line ends; any other with carriage returns.
    /// Errors 52, 53, 55, 64, 68, 70, 75, 76.
    void open_input(std::string_view name);
    /// Opens the regular file at the host path `path` (absolute, taken as it is: no name
    /// rules, no lookup) for reading as `open_input` does. Returns 0, or the host's errno value
    /// when it cannot be opened (error 55 while a file is open; a failed read raises as
    /// `read_field` does).
    int open_host_input(const std::string& path);
    /// Is the open input file read with line feeds as its line ends (no carriage return)?
    bool reads_line_feed_ends() const;
    /// Appends the text and CR LF. Errors 52 (none open), 54 (open for reading), 61.
    void write_line(std::string_view text);
    /// Reads the next comma- or line-ended field (a line ends at CR LF, or at LF in a file
    /// without carriage returns). Error 62 at the end of the file or on a
    /// file open for writing, 52 with none open.
    std::string read_field();
    /// Closes the open file, writing out what is buffered; a replacement (`kAtomicReplace`)
    /// not committed is abandoned instead, leaving the old file whole. Error 61 when writing
    /// out fails.
    void close_files();
    /// Closes the open output file, writing out what is buffered: the one way a replacement
    /// takes effect. Error 52 when no file is open for writing, 61 when writing out fails (the
    /// file then abandoned).
    void commit_output();
    /// Closes the open file and writes nothing more: a replacement's hidden file is removed
    /// and nothing is written in place. Never fails; with no file open it does nothing.
    void abandon_output() noexcept;
    /// `close_files`, then has the host write out the buffers of the current directory's
    /// file system.
    void reset_disks();

    /// Is a file open?
    bool is_open() const { return m_open != nullptr; }

  private:
    struct OpenFile;
    void choose_line_ends(OpenFile& file);
    void start_reading(std::unique_ptr<OpenFile> file);
    bool carriage_return_beyond(const OpenFile& file);
    int peek_byte();
    int take_byte();
    void skip_blanks();
    void write_block();
    void finish_output();
    [[noreturn]] void fail_output(int number, int host_errno = 0,
                                  SourcePlace where = SourcePlace::here());

    HostFs& m_fs;
    Drives& m_drives;
    std::unique_ptr<OpenFile> m_open;
    std::function<void()> m_before_step;
};

}  // namespace jx
