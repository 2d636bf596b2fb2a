// The debug log through the loaded library, read back byte for byte from the
// file at its fixed path. Every case starts without the file; the CTest
// entries of this program run one at a time (they share that file).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/library.h"
#include "tests/support/log_file.h"

namespace {

using namespace std::string_literals;
using tarvek::test::library;
using tarvek::test::log_path;

// The log as stored: the stream is in text mode, so a line feed is a CR LF on
// Windows. A carriage return written by itself stays a single byte.
std::string stored(const std::string& text) {
#if defined(_WIN32)
    std::string result;
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
#else
    return text;
#endif
}

const std::string header =
    "\n<html>\n<head>"
    "\n<br/><title>VELMORA-TARVEK-LOGFILE</title>\n</head>\n<body>"
    "\n<br/>Velmora monitor debugging log file.\n"
    "<font color=black>";
const std::string notice = "</font><font color=black>\n<br/> !!! Some log has been discarded !!! \n<br/>";

std::string font_switch(const std::string& colour) { return "</font><font color=" + colour + ">"; }

// The file's bytes, or nothing when there is no such file.
std::optional<std::string> read_log() {
    std::error_code error;
    if (!std::filesystem::is_regular_file(log_path(), error)) return std::nullopt;
    std::ifstream file(log_path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void remove_log() {
    std::error_code error;
    std::filesystem::remove_all(log_path(), error);
    ASSERT_FALSE(std::filesystem::exists(log_path())) << "cannot remove " << log_path();
}

// The log's state lives as long as the library stays loaded, so each case
// needs a process of its own, as CTest runs them; later cases in a shared
// process skip.
class DebugLog : public ::testing::Test {
protected:
    void SetUp() override {
        static bool library_log_used = false;
        if (library_log_used) GTEST_SKIP() << "needs a process of its own (run it through CTest)";
        library_log_used = true;
        remove_log();
    }
};

// ---- sequences of calls against the whole file

enum class Call { start, stop, message, character, time, colour };

struct Step {
    Call call;
    const char* text;  // message or colour name; may be null
    std::uint8_t character;
};

constexpr Step start{Call::start, nullptr, 0};
constexpr Step stop{Call::stop, nullptr, 0};
constexpr Step time_stamp{Call::time, nullptr, 0};
Step message(const char* text) { return {Call::message, text, 0}; }
Step character(std::uint8_t value) { return {Call::character, nullptr, value}; }
Step colour(const char* name) { return {Call::colour, name, 0}; }
// An empty text writes nothing but flushes what the header or a notice left.
const Step flush = message("");

void run(const Step& step) {
    const auto& lib = library();
    switch (step.call) {
    case Call::start: lib.LogStart(); break;
    case Call::stop: lib.LogStop(); break;
    case Call::message: lib.LogMessage(step.text); break;
    case Call::character: lib.LogChar(step.character); break;
    case Call::time: lib.LogTime(); break;
    case Call::colour: lib.LogColor(step.text); break;
    }
}

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    std::string expected;  // the whole file, with \n as the line feed
};

const std::string name_179(179, 'c');
const std::string name_200 = std::string(179, 'a') + std::string(21, 'b');
const std::string name_200_cut = name_200.substr(0, 179);
const std::string name_500 = std::string(179, 'd') + std::string(321, 'e');
const std::string name_500_cut = name_500.substr(0, 179);
const std::string long_text(100000, 'x');

const Sequence sequences[] = {
    {"WriteBeforeStartLeavesHeaderAndNoticeOnly",
     {message("x"), message("y"), start, flush},
     header + notice},
    {"EachStoppedPeriodLeavesOneNotice",
     {start, message("A"), stop, message("B"), message("C"), start, message("D")},
     header + "A" + notice + "D"},
    {"StopRightAfterStartMakesANewNoticeDue",
     {message("x"), start, stop, message("y"), start, message("z")},
     header + notice + notice + "z"},
    {"StopWhileStoppedKeepsTheNotice",
     {start, message("A"), stop, message("B"), stop, message("C"), start, message("D")},
     header + "A" + notice + "D"},
    {"EveryWritingCallIsDroppedWhileStopped",
     {time_stamp, character('x'), colour("red"), start, character('y')},
     header + notice + "y"},
    {"ColourSwitchesOnlyForANewName",
     {start, colour("black"), colour("red"), colour("red"), colour("Red"), colour(""), flush},
     header + font_switch("red") + font_switch("Red")},
    {"NoticeResetsTheColourToBlack",
     {start, colour("red"), stop, message("x"), start, colour("red")},
     header + font_switch("red") + notice + font_switch("red")},
    {"DroppedColourLeavesTheCurrentName",
     {start, colour("blue"), stop, message("x"), colour("red"), start, colour("black"), flush},
     header + font_switch("blue") + notice},
    {"LineFeedAsCharacterGetsALineBreak",
     {start, character('\n'), message("a\nb")},
     header + "\n<br/>" + "a\nb"},
    {"TextIsWrittenUnchangedNeverAsAFormat",
     {start, message("<b>&amp; 100% %s%n%d</b>"), message("\xE9\xFF\x80")},
     header + "<b>&amp; 100% %s%n%d</b>" + "\xE9\xFF\x80"},
    {"CharacterIsWrittenAsOneByte",
     {start, character('\r'), character(0), character(0xE9), character('%'), character(0xFF)},
     header + "\r\0\xE9%\xFF"s},
    {"EmptyTextFlushes", {start, flush}, header},
    {"LongTextIsWrittenWhole", {start, message(long_text.c_str())}, header + long_text},
    {"NullTextCountsAsEmpty", {start, message(nullptr)}, header},
    {"NullColourNameCountsAsEmpty", {start, colour(nullptr), flush}, header},
    {"ColourNameOf179CharactersIsKept",
     {start, colour(name_179.c_str()), colour(name_179.c_str())},
     header + font_switch(name_179)},
    {"LongerColourNameIsCutTo179Characters",
     {start, colour(name_200.c_str()), colour(name_200_cut.c_str()), colour(name_200.c_str())},
     header + font_switch(name_200_cut)},
    {"ColourNameOf500CharactersIsCutTo179",
     {start, colour(name_500.c_str()), colour(name_500_cut.c_str())},
     header + font_switch(name_500_cut)},
};

// Names the row in messages and test names instead of dumping its bytes.
void PrintTo(const Sequence& row, std::ostream* out) { *out << row.name; }

class LogSequence : public DebugLog, public ::testing::WithParamInterface<Sequence> {};

TEST_P(LogSequence, WritesExactlyTheExpectedFile) {
    for (const Step& step : GetParam().steps) run(step);
    const auto content = read_log();
    ASSERT_TRUE(content.has_value()) << "no log file at " << log_path();
    EXPECT_EQ(*content, stored(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Calls, LogSequence, ::testing::ValuesIn(sequences),
                         [](const ::testing::TestParamInfo<Sequence>& row) { return row.param.name; });

// ---- the file itself

TEST_F(DebugLog, StartAndStopAloneNeverCreateTheFile) {
    const auto& lib = library();
    lib.LogStart();
    lib.LogStop();
    lib.LogStop();
    lib.LogStart();
    EXPECT_FALSE(std::filesystem::exists(log_path()));
}

// The header and the notice are written but not flushed; the next piece
// takes them along.
TEST_F(DebugLog, HeaderAndNoticeWaitForTheNextFlush) {
    const auto& lib = library();
    lib.LogMessage("dropped");
    ASSERT_EQ(read_log(), ""s) << "the first writing call creates the file, empty on disk";
    lib.LogStart();
    lib.LogMessage("kept");
    EXPECT_EQ(read_log(), stored(header + notice + "kept"));
}

TEST_F(DebugLog, FileLeftByAnEarlierRunIsEmptied) {
    {
        std::ofstream earlier(log_path(), std::ios::binary);
        earlier << std::string(5000, 'z');
    }
    const auto& lib = library();
    lib.LogStart();
    lib.LogMessage("new");
    EXPECT_EQ(read_log(), stored(header + "new"));
}

// A directory of the log's name stands in the way of the open; while it does,
// every writing call has no effect, and once it is gone the next call
// creates the file.
TEST_F(DebugLog, OpenFailingWhileStartedIsRetried) {
    ASSERT_TRUE(std::filesystem::create_directory(log_path()));
    const auto& lib = library();
    lib.LogStart();
    lib.LogMessage("lost");
    lib.LogColor("red");  // not remembered: the call did nothing
    lib.LogChar('x');
    lib.LogTime();
    EXPECT_TRUE(std::filesystem::is_empty(log_path())) << "written into the directory";
    std::filesystem::remove(log_path());

    lib.LogMessage("kept");
    lib.LogColor("red");
    EXPECT_EQ(read_log(), stored(header + "kept" + font_switch("red")));
}

// A failed open while stopped leaves the notice due for the period.
TEST_F(DebugLog, OpenFailingWhileStoppedLeavesTheNoticeDue) {
    ASSERT_TRUE(std::filesystem::create_directory(log_path()));
    const auto& lib = library();
    lib.LogMessage("lost");
    std::filesystem::remove(log_path());

    lib.LogMessage("dropped");
    lib.LogStart();
    lib.LogMessage("kept");
    EXPECT_EQ(read_log(), stored(header + notice + "kept"));
}

// ---- the time stamp

bool digits_in_range(const std::string& text, std::size_t at, std::size_t count, int highest) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    return value <= highest;
}

TEST_F(DebugLog, TimeStampHasItsShapeAndFieldsInRange) {
    const auto& lib = library();
    lib.LogStart();
    lib.LogTime();
    lib.LogMessage("|");
    const auto content = read_log();
    ASSERT_TRUE(content.has_value());
    const std::string before = stored(header), after = "|";
    ASSERT_GT(content->size(), before.size() + after.size()) << *content;
    ASSERT_EQ(content->substr(0, before.size()), before);
    ASSERT_EQ(content->substr(content->size() - after.size()), after);
    const std::string stamp =
        content->substr(before.size(), content->size() - before.size() - after.size());
    // "\n<br/>HH:MM:SS:mmm : ": 21 characters, the line feed counted as one.
    ASSERT_EQ(stamp.size(), stored("\n").size() + 20) << stamp;
    const std::string clock = stamp.substr(stored("\n<br/>").size());
    EXPECT_EQ(stamp.substr(0, stamp.size() - clock.size()), stored("\n<br/>"));
    EXPECT_TRUE(digits_in_range(clock, 0, 2, 23)) << clock;
    EXPECT_EQ(clock[2], ':');
    EXPECT_TRUE(digits_in_range(clock, 3, 2, 59)) << clock;
    EXPECT_EQ(clock[5], ':');
    EXPECT_TRUE(digits_in_range(clock, 6, 2, 59)) << clock;
    EXPECT_EQ(clock[8], ':');
    EXPECT_TRUE(digits_in_range(clock, 9, 3, 999)) << clock;
    EXPECT_EQ(clock.substr(12), " : ");
}

// ---- argument width

// Only the low byte of the character's 32-bit slot counts.
TEST_F(DebugLog, CharacterReadsOnlyTheLowByteOfItsSlot) {
    using WideLogChar = void(TARVEK_CALL*)(std::uint32_t);
    // Through void (*)(): the cast between unrelated function types is intended.
    const auto wide = reinterpret_cast<WideLogChar>(reinterpret_cast<void (*)()>(library().LogChar));
    library().LogStart();
    wide(0xDEADBE41u);  // 'A'
    wide(0x0000010Au);  // a line feed
    wide(0xFFFFFF00u);  // a zero byte
    EXPECT_EQ(read_log(), stored(header + "A\n<br/>"s + '\0'));
}

// ---- the end of the process and of the library

// What was buffered but not flushed reaches the file when the process ends.
TEST_F(DebugLog, EndOfProcessFlushesHeaderAndNotice) {
    EXPECT_EXIT(
        {
            library().LogMessage("dropped");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_log(), stored(header + notice));
}

// The library's file, loaded once more or unloaded, by the system's loader.
#if defined(_WIN32)
void* load_again(const char* path) { return LoadLibraryA(path); }
bool still_loaded(const char* path) { return GetModuleHandleA(path) != nullptr; }
void* find(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
#else
void* load_again(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
bool still_loaded(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}
void* find(void* handle, const char* name) { return dlsym(handle, name); }
#endif

// The stream stays open while the library is loaded; what it holds reaches
// the file when the library is unloaded. The unload happens in a child
// process, which reads the file back before it ends (the end of a process
// flushes too) and reports by its exit code.
TEST_F(DebugLog, UnloadFlushesHeaderAndNotice) {
    char path[TARVEK_DLL_PATH_SIZE] = {};
    library().GetTarvekDllPath(path);
    EXPECT_EXIT(
        {
            library().LogMessage("dropped");
            tarvek::test::unload_library();
            if (still_loaded(path)) std::exit(3);
            const auto content = read_log();
            if (content != stored(header + notice)) {
                std::fprintf(stderr, "after unload: [%s]\n", content.value_or("(no file)").c_str());
                std::exit(1);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A new load of the library starts a new log; nothing of the earlier load's
// stream lands in it later, not even when the process ends.
TEST_F(DebugLog, ReloadStartsAFreshLog) {
    char path[TARVEK_DLL_PATH_SIZE] = {};
    library().GetTarvekDllPath(path);
    EXPECT_EXIT(
        {
            library().LogMessage("dropped");
            tarvek::test::unload_library();
            if (still_loaded(path)) std::exit(3);
            void* again = load_again(path);
            if (again == nullptr) std::exit(4);
            const auto log_start = reinterpret_cast<tarvek_LogStart_fn>(find(again, "LogStart"));
            const auto log_message = reinterpret_cast<tarvek_LogMessage_fn>(find(again, "LogMessage"));
            if (log_start == nullptr || log_message == nullptr) std::exit(5);
            log_start();
            log_message("second load");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_log(), stored(header + "second load"));
}

#if !defined(_WIN32)
// ---- the native file: a fixed path in the home directory

TEST_F(DebugLog, NewFileIsReadableByItsOwnerOnly) {
    library().LogMessage("x");
    struct stat status {};
    ASSERT_EQ(stat(log_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_uid, geteuid());
}

// A symbolic link planted at the path is not followed: the file it names
// stays as it was, and the log stays unopened while the link is there.
TEST_F(DebugLog, SymbolicLinkAtThePathIsNotFollowed) {
    const std::string target = log_path() + ".target";
    {
        std::ofstream victim(target, std::ios::binary);
        victim << "precious";
    }
    ASSERT_EQ(symlink(target.c_str(), log_path().c_str()), 0);
    library().LogStart();
    library().LogMessage("lost");
    std::ifstream victim(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), std::istreambuf_iterator<char>()), "precious");
    std::filesystem::remove(target);

    std::filesystem::remove(log_path());
    library().LogMessage("kept");
    EXPECT_EQ(read_log(), header + "kept");
}

// A file of another user at the path is refused and left as it is.
TEST_F(DebugLog, FileOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    {
        std::ofstream other(log_path(), std::ios::binary);
        other << "not ours";
    }
    ASSERT_EQ(chown(log_path().c_str(), 12345, 12345), 0);
    library().LogStart();
    library().LogMessage("lost");
    EXPECT_EQ(read_log(), "not ours"s);

    std::filesystem::remove(log_path());
    library().LogMessage("kept");
    EXPECT_EQ(read_log(), header + "kept");
}
#endif

}  // namespace
