// The files the tool makes for its own work, which nobody else is to find or
// keep: a scratch file (standard input copied, standard output gathered) and
// an output being written, which takes its name only when complete.
//
// Natively both have no name while they are written (O_TMPFILE, reached by
// the library as /proc/self/fd/N), so even a killed run leaves nothing; an
// output is linked to its name at the end (over an existing file through a
// name of its own and a rename: only a kill between the two calls leaves
// that name, with the whole new file). Where the file system has no
// O_TMPFILE, a name made by mkstemp is removed on every way out the process
// still runs, and so are the names on Windows, which are made with CREATE_NEW
// and marked FILE_ATTRIBUTE_TEMPORARY. A name is unpredictable and made
// exclusively (never through another's file or link at that name).
// TARVEK_NO_TMPFILE, for tests, makes the tool do without O_TMPFILE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvek::cli {

// A file that never gets a name the user sees, in the temporary folder
// (TMPDIR natively, else /tmp; GetTempPath on Windows).
class ScratchFile {
public:
    ScratchFile() = default;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile();

    // False when it cannot be made.
    bool open();
    // The name the library opens it by.
    const std::string& path() const noexcept { return path_; }
    // Through the tool's own handle: appends; then reads from the start.
    bool write(const void* bytes, std::size_t count);
    bool copy_to_standard_output();

private:
    std::intptr_t handle_ = -1;  // descriptor, or HANDLE on Windows
    std::string path_;
    std::string name_;  // in the file system, when it has one
};

// An output written beside its target and put in place when complete.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();  // what is not in place goes

    // In the folder of target; false when it cannot be made there.
    bool open(const std::string& target);
    const std::string& path() const noexcept { return path_; }
    // Appends through the tool's own handle. Natively the system begins to
    // write each block to the disk at once, while the next one is made, so
    // that put_in_place then waits for little instead of for all of it
    // (bench/run_segment_bench.py's merges).
    bool write(const void* bytes, std::size_t count);

    // Flushes the file to the disk and gives it the target's name: the name
    // leads to the old file or to the whole new one, at any moment. replace:
    // a file already under the name is replaced, else that is an error. The
    // error says why, without the name.
    bool put_in_place(bool replace, std::string& error);

private:
    std::intptr_t handle_ = -1;
    std::uint64_t written_ = 0;  // through write()
    std::string target_;
    std::string path_;
    std::string name_;  // in the file system, when it has one
};

// The temporary folder, with its separator at the end.
std::string temporary_folder();

}  // namespace tarvek::cli
