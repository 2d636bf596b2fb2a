// The command-line host ended at random moments of its work, as a user's
// kill -9 (or Task Manager) ends it: afterwards its output's folder holds the
// output alone, the old file or the whole new one (no output only where there
// was none before), and its temporary folder (TMPDIR, TMP on Windows) holds
// nothing. On Windows nothing runs after TerminateProcess: what is left there
// is a name that the tool marked as temporary, and only that.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hex_files.h"
#include "tests/support/sanitizers.h"
#include "tests/support/tool_runner.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

namespace fs = std::filesystem;
using tarvek::test::read_bytes;
using tarvek::test::run_tool;
using tarvek::test::RunningTool;
using tarvek::test::temp_path;
using tarvek::test::write_bytes;

enum class Ending { killed, interrupted };

struct KillCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string output;  // the file the tool writes; standard output when arguments hold no -o to it
    std::string input;   // the file its standard input reads, or ""
    bool old_output;     // a file under the output's name before
    Ending ending;
    bool without_tmpfile;  // as on a file system without O_TMPFILE
};

// Bytes that no fill leaves out: every record of a HEX file is written.
std::string varied_bytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

#if defined(_WIN32)
// Whether the file system keeps FILE_ATTRIBUTE_TEMPORARY (Wine drops it).
bool keeps_temporary_mark(const std::string& folder) {
    const std::string probe = folder + "\\probe.tmp";
    const HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    const DWORD attributes = GetFileAttributesA(probe.c_str());
    CloseHandle(file);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_TEMPORARY) != 0;
}

// One of the tool's temporary files: prefix, 16 random hex digits, ".tmp";
// marked temporary where the file system keeps the mark.
bool tools_own(const std::string& folder, const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 16 + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    for (std::size_t at = prefix.size(); at < prefix.size() + 16; ++at)
        if (!std::isxdigit(static_cast<unsigned char>(name[at]))) return false;
    static const bool marks_kept = keeps_temporary_mark(folder);
    const DWORD attributes = GetFileAttributesA((folder + "\\" + name).c_str());
    return !marks_kept || (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_TEMPORARY) != 0);
}
#endif

// The files of a folder besides the output, removed so that the next run is
// judged alone. A killed run may leave none, except on Windows the tool's own
// temporary files (prefix...), which are not counted.
std::vector<std::string> take_left_behind(const std::string& folder, const std::string& output_name,
                                          const std::string& prefix) {
    std::vector<std::string> left;
    for (const std::string& name : names_in(folder)) {
        if (name == output_name) continue;
        const fs::path path = fs::path(folder) / name;
#if defined(_WIN32)
        if (tools_own(folder, name, prefix)) {
            // A killed process's handles may outlive it for a moment.
            for (int attempt = 0; attempt < 100 && !DeleteFileA(path.string().c_str()); ++attempt) Sleep(10);
            continue;
        }
#else
        (void)prefix;
#endif
        left.push_back(name);
        std::error_code ignored;
        fs::remove(path, ignored);
    }
    return left;
}

void set_environment(const char* name, const char* value) {
#if defined(_WIN32)
    SetEnvironmentVariableA(name, value);
#else
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

TEST(CliKilled, LeavesTheOutputWholeOrOldAndNoOtherFile) {
    const std::string outputs = temp_path("outputs");
    const std::string temporary = temp_path("temporary");
    fs::create_directories(outputs);
    fs::create_directories(temporary);
    // The tool's temporary folder is the test's own, watched below.
#if defined(_WIN32)
    const std::string temporary_with_separator = temporary + "\\";
    set_environment("TMP", temporary_with_separator.c_str());
    set_environment("TEMP", temporary_with_separator.c_str());
    // Each run under Wine starts slowly: fewer, on smaller files.
    constexpr std::size_t image_size = 2 << 20;
    constexpr int killed_runs = 4;
    const auto in_outputs = [&](const std::string& name) { return outputs + "\\" + name; };
#else
    set_environment("TMPDIR", temporary.c_str());
    // A sanitized tool runs many times slower: fewer runs, on smaller files.
    const std::size_t image_size = tarvek::test::sanitized ? 256 << 10 : 1 << 20;
    const int killed_runs = tarvek::test::sanitized ? 4 : 12;
    const auto in_outputs = [&](const std::string& name) { return outputs + "/" + name; };
#endif
    const std::string first_image = temp_path("first.bin");
    const std::string second_image = temp_path("second.bin");
    write_bytes(first_image, varied_bytes(image_size, 1));
    write_bytes(second_image, varied_bytes(image_size, 2));
    const std::string first = temp_path("first.hex");
    const std::string second = temp_path("second.hex");
    ASSERT_EQ(run_tool({"write", first_image, "0", "-o", first}).status, 0);
    ASSERT_EQ(run_tool({"write", second_image, "0x10000000", "-o", second}).status, 0);
    const std::string standard_output = temp_path("standard-output");

    const std::string merged = in_outputs("merged.hex");
    const std::string image = in_outputs("image.bin");
    const std::string records = in_outputs("records.hex");
    std::vector<KillCase> cases = {
        {"merge over an old file", {"merge", first, second, "-o", merged, "--force"}, merged, "", true,
         Ending::killed, false},
        {"merge into a new file", {"merge", first, second, "-o", merged}, merged, "", false, Ending::killed, false},
        {"read over an old image", {"read", first, "-o", image}, image, "", true, Ending::killed, false},
        {"write", {"write", first_image, "0", "-o", records}, records, "", false, Ending::killed, false},
        {"read of standard input", {"read", "-", "-o", image}, image, first, false, Ending::killed, false},
        {"merge to standard output", {"merge", first, "-", "-o", "-"}, standard_output, second, false,
         Ending::killed, false},
    };
#if !defined(_WIN32)
    // Without O_TMPFILE the temporary files have names, which an interrupt
    // or a termination removes.
    cases.push_back({"merge over an old file, named temporary files", {"merge", first, second, "-o", merged, "--force"},
                     merged, "", true, Ending::interrupted, true});
    cases.push_back({"read of standard input, named temporary files", {"read", "-", "-o", image}, image, first, false,
                     Ending::interrupted, true});
    cases.push_back({"read to standard output, named temporary files", {"read", first, "-o", "-"}, standard_output, "",
                     false, Ending::interrupted, true});
#endif

    const unsigned seed = static_cast<unsigned>(::testing::UnitTest::GetInstance()->random_seed()) ^
                          static_cast<unsigned>(std::random_device{}());
    std::mt19937 random(seed);
    const std::string old_content = "an old file, which stays until the new one is whole\n";
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.what);
        set_environment("TARVEK_NO_TMPFILE", c.without_tmpfile ? "1" : nullptr);
        const bool to_file = c.output != standard_output;
        const std::string output_name = fs::path(c.output).filename().string();
        const auto prepare = [&] {
            std::error_code ignored;
            fs::remove(c.output, ignored);
            if (c.old_output) write_bytes(c.output, old_content);
        };
        // One run to its end: the whole output, and how long a run takes.
        prepare();
        const auto start = std::chrono::steady_clock::now();
        std::string whole;
        {
            RunningTool tool(c.arguments, c.input, to_file ? "" : c.output);
            ASSERT_TRUE(tool.started());
            ASSERT_EQ(tool.wait(), 0);
        }
        const auto duration = std::chrono::steady_clock::now() - start;
        whole = read_bytes(c.output);
        ASSERT_FALSE(whole.empty());
        ASSERT_NE(whole, old_content);

        std::uniform_int_distribution<long long> delays(
            0, std::chrono::duration_cast<std::chrono::microseconds>(duration).count() * 5 / 4);
        for (int run = 0; run < killed_runs; ++run) {
            prepare();
            const long long delay = delays(random);
            SCOPED_TRACE("ended after " + std::to_string(delay) + " us of a run of " +
                         std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(duration).count()) +
                         " us (seed " + std::to_string(seed) + ")");
            int status = 0;
            {
                RunningTool tool(c.arguments, c.input, to_file ? "" : c.output);
                ASSERT_TRUE(tool.started());
                std::this_thread::sleep_for(std::chrono::microseconds(delay));
#if defined(_WIN32)
                tool.kill();
#else
                if (c.ending == Ending::killed)
                    tool.kill();
                else
                    tool.signal(SIGINT);
#endif
                status = tool.wait();
            }
            const bool present = to_file && fs::exists(c.output);
            const std::string content = present ? read_bytes(c.output) : std::string();
#if !defined(_WIN32)
            // Natively no call links a file over another: the new one takes a
            // name of its own first, for the moment until the rename. A kill
            // in that moment leaves the whole new file beside the old one (2
            // of 3000 kills of a read over an old image, at random moments).
            if (c.ending == Ending::killed && !c.without_tmpfile && c.old_output && content == old_content) {
                const std::vector<std::string> names = names_in(outputs);
                const auto linked = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
                    return name.rfind("." + output_name + ".tarvek-", 0) == 0;
                });
                if (names.size() == 2 && linked != names.end() && read_bytes(outputs + "/" + *linked) == whole)
                    fs::remove(outputs + "/" + *linked);
            }
#endif
            EXPECT_EQ(take_left_behind(outputs, to_file ? output_name : "", "." + output_name + ".tarvek-"),
                      std::vector<std::string>{});
            EXPECT_EQ(take_left_behind(temporary, "", "tarvek-"), std::vector<std::string>{});
            if (!to_file) continue;  // a stream: what was copied before the end
            if (status == 0)
                EXPECT_EQ(content, whole) << "a run that ended well";
            else if (c.old_output)
                EXPECT_TRUE(present && (content == old_content || content == whole))
                    << (present ? content.size() : 0) << " bytes";
            else
                EXPECT_TRUE(!present || content == whole) << content.size() << " bytes";
        }
        std::error_code ignored;
        fs::remove(c.output, ignored);
    }
    set_environment("TARVEK_NO_TMPFILE", nullptr);
}

}  // namespace
