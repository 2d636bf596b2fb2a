// The files the tool reads and writes itself.
//
// Inputs: a regular file, or "-" for standard input, which is read whole
// first (a pipe can be read only once, and the library reads a file several
// times) into a scratch file that the library then reads.
//
// Outputs: written beside the target and given its name only when complete,
// so that a failed, interrupted or killed run never leaves a file under the
// requested name that was not finished; "-" is standard output, gathered in a
// scratch file first. temporary_files.h says what is left on the disk meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/temporary_files.h"

namespace tarvek::cli {

// An input of a command, as a file name the library can read.
class InputFile {
public:
    // Empty error on success.
    InputFile(const std::string& name, std::string& error);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const noexcept { return path_; }  // for the library
    const std::string& name() const noexcept { return name_; }  // as the user gave it

private:
    std::string name_;
    std::string path_;
    ScratchFile standard_input_;
};

// An output of a command; see the top of this file.
class OutputFile {
public:
    // existing_ok: a file already under the name is replaced, not an error.
    OutputFile(const std::string& name, bool existing_ok, std::string& error);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const noexcept { return path_; }  // write here
    const std::string& name() const noexcept { return name_; }
    // Or append here, through the tool's own handle (for an output, with its
    // writing to the disk begun on the way: PendingFile::write).
    bool write(const void* bytes, std::size_t count);

    // Puts the finished file in place (or copies it to standard output).
    bool commit(std::string& error);

private:
    std::string name_;
    std::string path_;
    bool existing_ok_ = false;
    ScratchFile standard_output_;
    PendingFile pending_;
};

// The size of a file, 0 when it has none.
std::uint64_t file_size(const std::string& name);

// Whether the file exists under name (any kind of file).
bool file_exists(const std::string& name);

// Whether both names lead to one file (links and other spellings included).
bool same_file(const std::string& first, const std::string& second);

// The bytes of a binary image the tool reads itself; false on error.
bool read_binary(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

// Whether standard error is a terminal (where progress may show).
bool standard_error_is_terminal();

}  // namespace tarvek::cli
