// Two processes appending to one HEX file at once. Each append reads what
// the file leaves in force and then writes its records; another writer must
// not come between the two. Afterwards the file holds exactly the union of
// what both wrote, every line a whole, valid record.
//
// The writers are this program itself, started again with the environment
// variable TARVEK_APPEND_WRITER set: then ConcurrentAppends.Writer appends
// and every other case is left out.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "tests/support/hex_files.h"
#include "tests/support/library.h"

namespace {

using tarvek::test::library;
using tarvek::test::read_bytes;
using tarvek::test::temp_path;

constexpr int appends_per_writer = 400;
constexpr std::uint32_t record_size = 16;

// Where writer `writer` puts its record `index`: interleaved with the other
// writer's, in one block or alternating between two 64 KiB blocks.
std::uint32_t address_of(int writer, int index, bool two_blocks) {
    const std::uint32_t block = two_blocks && index % 2 == 1 ? 0x08000000u : 0;
    const int slot = two_blocks ? index / 2 : index;
    return block + static_cast<std::uint32_t>(slot * 2 + writer) * record_size;
}

std::vector<std::uint8_t> record_bytes(int writer, int index) {
    std::vector<std::uint8_t> bytes(record_size);
    for (std::uint32_t k = 0; k < record_size; ++k)
        bytes[k] = static_cast<std::uint8_t>(writer * 0x80 + index * 7 + k);
    bytes[0] = static_cast<std::uint8_t>(writer);  // never a record of fill only
    return bytes;
}

const char* writer_setting() { return std::getenv("TARVEK_APPEND_WRITER"); }

// The writer's part: "FILE|WRITER|MODE" in TARVEK_APPEND_WRITER.
TEST(ConcurrentAppends, Writer) {
    if (writer_setting() == nullptr) GTEST_SKIP() << "runs only as a writer started by the other cases";
    std::istringstream setting(writer_setting());
    std::string file, writer_text, mode;
    std::getline(setting, file, '|');
    std::getline(setting, writer_text, '|');
    std::getline(setting, mode, '|');
    const int writer = std::atoi(writer_text.c_str());
    for (int index = 0; index < appends_per_writer; ++index) {
        const std::vector<std::uint8_t> bytes = record_bytes(writer, index);
        const std::uint32_t address = address_of(writer, index, mode == "two-blocks");
        ASSERT_EQ(library().writehexfilefrombuffer(file.c_str(), bytes.data(), address,
                                                   address + record_size, 0xFF),
                  0)
            << "append " << index;
    }
}

#if defined(_WIN32)
struct Writers {
    std::vector<PROCESS_INFORMATION> processes;
    void start(const std::string& setting) {
        char program[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, program, MAX_PATH);
        std::string command = std::string("\"") + program + "\" --gtest_filter=ConcurrentAppends.Writer";
        SetEnvironmentVariableA("TARVEK_APPEND_WRITER", setting.c_str());
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (CreateProcessA(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process))
            processes.push_back(process);
        SetEnvironmentVariableA("TARVEK_APPEND_WRITER", nullptr);
    }
    // True when every writer ran and succeeded.
    bool wait() {
        bool all = processes.size() == 2;
        for (const PROCESS_INFORMATION& process : processes) {
            WaitForSingleObject(process.hProcess, INFINITE);
            DWORD status = 1;
            GetExitCodeProcess(process.hProcess, &status);
            all = all && status == 0;
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        return all;
    }
};
#else
struct Writers {
    std::vector<pid_t> processes;
    void start(const std::string& setting) {
        std::vector<std::string> environment_text{"TARVEK_APPEND_WRITER=" + setting};
        for (char** entry = environ; *entry != nullptr; ++entry) environment_text.emplace_back(*entry);
        std::vector<char*> environment;
        for (std::string& entry : environment_text) environment.push_back(entry.data());
        environment.push_back(nullptr);
        std::string program = "/proc/self/exe";
        std::string filter = "--gtest_filter=ConcurrentAppends.Writer";
        char* arguments[] = {program.data(), filter.data(), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, program.c_str(), nullptr, nullptr, arguments, environment.data()) == 0)
            processes.push_back(child);
    }
    bool wait() {
        bool all = processes.size() == 2;
        for (pid_t child : processes) {
            int status = 0;
            all = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all;
        }
        return all;
    }
};
#endif

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A whole record: ':', its pairs, a byte count that matches, a checksum that
// makes the sum 0. Lines end in CR LF on Windows, LF natively.
bool valid_record(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 11 || line[0] != ':' || line.size() % 2 == 0) return false;
    unsigned sum = 0;
    std::vector<int> values;
    for (std::size_t at = 1; at < line.size(); at += 2) {
        const int high = hex_value(line[at]), low = hex_value(line[at + 1]);
        if (high < 0 || low < 0) return false;
        values.push_back(high * 16 + low);
        sum += static_cast<unsigned>(values.back());
    }
    return static_cast<std::size_t>(values[0]) + 5 == values.size() && sum % 256 == 0;
}

void two_writers_append(bool two_blocks) {
    if (writer_setting() != nullptr) GTEST_SKIP() << "a writer runs only its own part";
    const std::string file = temp_path(two_blocks ? "two-writers-two-blocks.hex" : "two-writers.hex");
    std::remove(file.c_str());
    Writers writers;
    for (int writer = 0; writer < 2; ++writer)
        writers.start(file + "|" + std::to_string(writer) + (two_blocks ? "|two-blocks" : "|one-block"));
    ASSERT_TRUE(writers.wait()) << "a writer failed or could not be started";

    // Every line a whole record, every data record one of those written.
    std::istringstream text(read_bytes(file));
    int data_records = 0, lines = 0;
    for (std::string line; std::getline(text, line); ++lines) {
        EXPECT_TRUE(valid_record(line)) << "line " << lines + 1 << ": " << line;
        if (line.size() > 8 && line.compare(7, 2, "00") == 0) ++data_records;
    }
    EXPECT_EQ(data_records, 2 * appends_per_writer) << lines << " lines in all";

    // Read back through the library: exactly the union of both writers.
    for (const std::uint32_t block : {0u, 0x08000000u}) {
        std::vector<std::uint8_t> expected(0x10000, 0xFF), image(0x10000, 0xFF);
        for (int writer = 0; writer < 2; ++writer)
            for (int index = 0; index < appends_per_writer; ++index) {
                const std::uint32_t address = address_of(writer, index, two_blocks);
                if ((address & 0xFFFF0000u) != block) continue;
                const std::vector<std::uint8_t> bytes = record_bytes(writer, index);
                std::copy(bytes.begin(), bytes.end(), expected.begin() + (address & 0xFFFF));
            }
        std::uint32_t lowest = 0, highest = 0;
        const std::uint8_t result =
            library().readhexfiletobuffer(file.c_str(), image.data(), block, block + 0xFFFF, &lowest, &highest);
        const bool used = two_blocks || block == 0;
        EXPECT_EQ(result, used ? 0 : 3) << "block " << std::hex << block;
        EXPECT_TRUE(image == expected) << "block " << std::hex << block << " differs from what was written";
    }
}

TEST(ConcurrentAppends, TwoProcessesInOneBlock) { two_writers_append(false); }
TEST(ConcurrentAppends, TwoProcessesAlternatingBetweenTwoBlocks) { two_writers_append(true); }

}  // namespace
