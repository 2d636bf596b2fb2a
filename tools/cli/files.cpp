#include "tools/cli/files.h"

#include <algorithm>
#include <cstdio>
#include <new>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvek::cli {

namespace {

bool is_regular_file(const std::string& name) {
#if defined(_WIN32)
    // The attributes by name: GetFileInformationByHandle also looks up the
    // file's volume, slow under Wine, once for each input (merge of
    // bench/run_segment_bench.py's 100 pieces).
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    // A device (NUL, COM1) has attributes too; only its handle tells.
    const HANDLE file = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool regular = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return regular;
#else
    struct stat status {};
    return stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

void binary_standard_streams() {
#if defined(_WIN32)
    // Text mode would translate line ends and take a Ctrl-Z byte in the input as its end.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

// The size of an open file, -1 when it has none (a pipe).
std::int64_t regular_file_size(std::FILE* file) {
#if defined(_WIN32)
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    const std::int64_t size = _ftelli64(file);
    _fseeki64(file, 0, SEEK_SET);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const std::int64_t size = ftello(file);
    fseeko(file, 0, SEEK_SET);
#endif
    return size;
}

}  // namespace

std::uint64_t file_size(const std::string& name) {
#if defined(_WIN32)
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
#else
    struct stat status {};
    return stat(name.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
#endif
}

bool file_exists(const std::string& name) {
#if defined(_WIN32)
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat status {};
    // lstat does not follow links, so a dangling link counts as existing and is not replaced
    // unless existing_ok is set.
    return lstat(name.c_str(), &status) == 0;
#endif
}

bool same_file(const std::string& first, const std::string& second) {
#if defined(_WIN32)
    // One file has one size and one time of its last write, whatever its
    // names: files that differ in either are two, without the volume lookup
    // of GetFileInformationByHandle (is_regular_file).
    WIN32_FILE_ATTRIBUTE_DATA first_data{}, second_data{};
    if (GetFileAttributesExA(first.c_str(), GetFileExInfoStandard, &first_data) &&
        GetFileAttributesExA(second.c_str(), GetFileExInfoStandard, &second_data) &&
        (first_data.nFileSizeHigh != second_data.nFileSizeHigh || first_data.nFileSizeLow != second_data.nFileSizeLow ||
         first_data.ftLastWriteTime.dwHighDateTime != second_data.ftLastWriteTime.dwHighDateTime ||
         first_data.ftLastWriteTime.dwLowDateTime != second_data.ftLastWriteTime.dwLowDateTime))
        return false;
    const auto identity = [](const std::string& name, BY_HANDLE_FILE_INFORMATION& information) {
        const HANDLE file = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const bool known = GetFileInformationByHandle(file, &information) != 0;
        CloseHandle(file);
        return known;
    };
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    return identity(first, a) && identity(second, b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
#else
    struct stat a {}, b {};
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
#endif
}

InputFile::InputFile(const std::string& name, std::string& error) : name_(name), path_(name) {
    error.clear();
    if (name != "-") {
        // A missing file is the library's to report, in its own words.
        if (file_exists(name) && !is_regular_file(name)) error = name + ": not a regular file";
        return;
    }
    name_ = "standard input";
    binary_standard_streams();
    if (!standard_input_.open()) {
        error = "standard input cannot be copied to a file in " + temporary_folder();
        return;
    }
    path_ = standard_input_.path();
    char block[65536];
    std::size_t count;
    bool copied = true;
    while (copied && (count = std::fread(block, 1, sizeof block, stdin)) > 0) copied = standard_input_.write(block, count);
    if (!copied || std::ferror(stdin) != 0) error = "standard input cannot be read";
}

OutputFile::OutputFile(const std::string& name, bool existing_ok, std::string& error)
    : name_(name), existing_ok_(existing_ok) {
    error.clear();
    if (name == "-") {
        if (standard_output_.open())
            path_ = standard_output_.path();
        else
            error = "standard output cannot be gathered in a file in " + temporary_folder();
        return;
    }
    if (!existing_ok && file_exists(name)) {
        error = name + ": exists already";
        return;
    }
    if (file_exists(name) && !is_regular_file(name)) {
        error = name + ": not a regular file";
        return;
    }
    if (pending_.open(name))
        path_ = pending_.path();
    else
        error = name + ": cannot be written";
}

bool OutputFile::write(const void* bytes, std::size_t count) {
    return name_ == "-" ? standard_output_.write(bytes, count) : pending_.write(bytes, count);
}

bool OutputFile::commit(std::string& error) {
    if (name_ == "-") {
        binary_standard_streams();
        const bool copied = standard_output_.copy_to_standard_output();
        if (!copied) error = "standard output cannot be written";
        return copied;
    }
    if (pending_.put_in_place(existing_ok_, error)) return true;
    error = name_ + ": " + error;
    return false;
}

bool read_binary(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (path == "-") binary_standard_streams();
    if (file == nullptr) {
        error = path + ": cannot be read";
        return false;
    }
    bytes.clear();
    // A file of known size is taken in one block of exactly that size: no
    // doubling on the way, which would need twice the memory.
    const std::int64_t size = path == "-" ? -1 : regular_file_size(file);
    if (size > 0) {
        // On a 32-bit build the size may exceed what the cast below can hold.
        if (static_cast<std::uint64_t>(size) > bytes.max_size()) throw std::bad_alloc();
        bytes.reserve(static_cast<std::size_t>(size));
    }
    // The reserved size is only a hint: reading goes on until fread returns 0, so a pipe or a file
    // that has grown is taken as well.
    std::uint8_t block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
    const bool good = std::ferror(file) == 0;
    if (file != stdin) std::fclose(file);
    if (!good) error = path + ": cannot be read";
    return good;
}

bool standard_error_is_terminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace tarvek::cli
