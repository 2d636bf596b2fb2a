/*
 * Gives standard input a file name, holds output back until it is complete, and loads and stores
 * binary images. InputFile and OutputFile enter their temporary names in a fixed table that the
 * interrupt handler also reads, and take them out once the file is deleted or moved. Output goes
 * to path() and then through commit(); without a successful move into place, the destructor
 * deletes it. Both constructors report failure through error, which has to be checked before the
 * object is used.
 */
#include "tools/cli/files.h"

#include <algorithm>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// ---- temporary files, and their removal on an interrupt

// Plain storage that a signal handler may read: the names of the temporary
// files that exist now.
constexpr std::size_t temporary_slots = 8;
// Counts the terminating zero, so the longest name that fits has 4095 characters.
constexpr std::size_t temporary_name_size = 4096;
char temporary_names[temporary_slots][temporary_name_size];
std::atomic<bool> temporary_in_use[temporary_slots];

#if defined(_WIN32)
// Windows runs this on a thread of its own while the main thread goes on, hence the atomic flags.
BOOL WINAPI remove_temporaries_on_interrupt(DWORD) {
    for (std::size_t slot = 0; slot < temporary_slots; ++slot)
        if (temporary_in_use[slot]) DeleteFileA(temporary_names[slot]);
    return FALSE;  // the default handler ends the process
}
#else
// Uses fixed arrays and unlink, since a signal handler must not allocate or take locks.
extern "C" void remove_temporaries_on_interrupt(int signal_number) {
    for (std::size_t slot = 0; slot < temporary_slots; ++slot)
        if (temporary_in_use[slot]) unlink(temporary_names[slot]);
    // Restoring the default action and raising again ends the process by the same signal, so the
    // parent sees an interrupted run, not an ordinary exit.
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}
#endif

void watch_for_interrupts() {
    static bool installed = false;
    if (installed) return;
    installed = true;
#if defined(_WIN32)
    SetConsoleCtrlHandler(remove_temporaries_on_interrupt, TRUE);
#else
    // SIGPIPE is among them because commit() may be copying to a pipe whose reader has gone; the
    // temporary file is then removed too.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(signal_number, remove_temporaries_on_interrupt);
#endif
}

// Returns the slot, or -1 when the name is too long or the slots are all taken; removal then rests
// with the destructor alone.
int register_temporary(const std::string& name) {
    watch_for_interrupts();
    if (name.size() >= temporary_name_size) return -1;
    for (std::size_t slot = 0; slot < temporary_slots; ++slot) {
        if (temporary_in_use[slot]) continue;
        std::memcpy(temporary_names[slot], name.c_str(), name.size() + 1);
        // Set after the copy, so a handler running in between skips the slot instead of using half
        // a name.
        temporary_in_use[slot] = true;
        return static_cast<int>(slot);
    }
    return -1;
}

void forget_temporary(const std::string& name) {
    for (std::size_t slot = 0; slot < temporary_slots; ++slot)
        if (temporary_in_use[slot] && name == temporary_names[slot]) temporary_in_use[slot] = false;
}

void remove_file(const std::string& name) {
#if defined(_WIN32)
    DeleteFileA(name.c_str());
#else
    unlink(name.c_str());
#endif
}

unsigned long process_id() {
#if defined(_WIN32)
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// A name beside `target` (in its folder) that no other run uses.
std::string temporary_beside(const std::string& target) {
    static unsigned counter = 0;
    const std::size_t slash = target.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // The process id separates concurrent runs, the counter several outputs of one run: out/a.hex
    // in process 1234 first gives out/.a.hex.tarvek-1234-0.tmp. Staying in the target's folder
    // keeps the later rename within one file system.
    return folder + "." + base + ".tarvek-" + std::to_string(process_id()) + "-" + std::to_string(counter++) + ".tmp";
}

std::string temporary_folder() {
#if defined(_WIN32)
    char folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathA(sizeof folder, folder);
    // For a buffer that is too small, GetTempPathA returns the size needed, so a length beyond the
    // buffer also means failure. Callers append a file name directly, so the result must end in a
    // separator.
    return length > 0 && length < sizeof folder ? std::string(folder) : std::string(".\\");
#else
    return "/tmp/";
#endif
}

bool is_regular_file(const std::string& name) {
#if defined(_WIN32)
    const HANDLE file = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information{};
    // Devices such as NUL can be opened too, but are not FILE_TYPE_DISK.
    const bool regular = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
                         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(file);
    return regular;
#else
    struct stat status {};
    return stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
#endif
}

bool copy_stream(std::FILE* from, std::FILE* to) {
    char block[65536];
    std::size_t count;
    while ((count = std::fread(block, 1, sizeof block, from)) > 0)
        if (std::fwrite(block, 1, count, to) != count) return false;
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    return std::ferror(from) == 0;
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

// Compares volume and file index, or device and inode. If either name cannot be looked up the
// answer is false, even for two equal names.
bool same_file(const std::string& first, const std::string& second) {
#if defined(_WIN32)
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
    binary_standard_streams();
    path_ = temporary_folder() + "tarvek-stdin-" + std::to_string(process_id()) + ".hex";
    // Registered before the file is created, so an interrupt during the copy finds it.
    register_temporary(path_);
    temporary_ = true;
    std::FILE* copy = std::fopen(path_.c_str(), "wb");
    const bool copied = copy != nullptr && copy_stream(stdin, copy);
    // fclose writes out what is still buffered, so a full disk may show up only here.
    if (copy == nullptr || std::fclose(copy) != 0 || !copied) error = "standard input cannot be read";
    name_ = "standard input";
}

InputFile::~InputFile() {
    if (!temporary_) return;
    // Removed before it is forgotten: in the reverse order, an interrupt in between would leave
    // the file behind.
    remove_file(path_);
    forget_temporary(path_);
}

OutputFile::OutputFile(const std::string& name, bool existing_ok, std::string& error) : name_(name) {
    error.clear();
    if (name == "-") {
        temporary_path_ = temporary_folder() + "tarvek-stdout-" + std::to_string(process_id()) + ".tmp";
    } else {
        if (!existing_ok && file_exists(name)) {
            error = name + ": exists already";
            return;
        }
        // Renaming over a device or pipe such as /dev/null would replace it with an ordinary file.
        if (file_exists(name) && !is_regular_file(name)) {
            error = name + ": not a regular file";
            return;
        }
        temporary_path_ = temporary_beside(name);
    }
    // A leftover under the same name has to go, because the library's writers append.
    remove_file(temporary_path_);
    register_temporary(temporary_path_);
}

OutputFile::~OutputFile() {
    // An empty path means the constructor refused the name, so there is nothing to remove.
    if (committed_ || temporary_path_.empty()) return;
    remove_file(temporary_path_);
    forget_temporary(temporary_path_);
}

// The writer must have closed path() before this call, or buffered data may be missing and Windows
// may refuse the move.
bool OutputFile::commit(std::string& error) {
    if (name_ == "-") {
        binary_standard_streams();
        std::FILE* finished = std::fopen(temporary_path_.c_str(), "rb");
        const bool copied = finished != nullptr && copy_stream(finished, stdout) && std::fflush(stdout) == 0;
        if (finished != nullptr) std::fclose(finished);
        if (!copied) error = "standard output cannot be written";
        return copied;  // the temporary file goes with the destructor
    }
#if defined(_WIN32)
    const bool moved = MoveFileExA(temporary_path_.c_str(), name_.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    const bool moved = std::rename(temporary_path_.c_str(), name_.c_str()) == 0;
#endif
    if (!moved) {
        error = name_ + ": cannot be put in place";
        return false;
    }
    // Stays false after a failed move, which leaves the temporary file to the destructor.
    committed_ = true;
    forget_temporary(temporary_path_);
    return true;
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

bool write_binary(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    // In pieces: a C runtime may count one call's bytes in 32 bits, and an
    // image of the whole 4 GiB space does not fit them.
    constexpr std::size_t piece = std::size_t{1} << 26;
    bool written = true;
    for (std::size_t at = 0; written && at < bytes.size(); at += piece) {
        // The last piece is the remainder: 100000000 bytes go out as 67108864 and 32891136.
        const std::size_t count = std::min(piece, bytes.size() - at);
        written = std::fwrite(bytes.data() + at, 1, count, file) == count;
    }
    // fclose comes first so that the file is closed even after a failed write.
    return std::fclose(file) == 0 && written;
}

bool standard_error_is_terminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace tarvek::cli
