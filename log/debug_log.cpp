#include "log/debug_log.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace tarvek::log {

namespace {

// Written once, when the file is opened; the document is never closed.
constexpr const char* header_texts[] = {
    "\n<html>\n<head>",
    "\n<br/><title>VELMORA-TARVEK-LOGFILE</title>\n</head>\n<body>",
    "\n<br/>Velmora monitor debugging log file.\n",
    "<font color=black>",
};

// Marks a stopped period in which output was dropped. It closes the current
// font and opens a black one, so the current colour becomes black with it.
constexpr const char* discard_notice =
    "</font><font color=black>\n<br/> !!! Some log has been discarded !!! \n<br/>";

constexpr const char* initial_colour = "black";

// The time stamp and the font switch are built in a buffer of this size on the
// stack: 20 fixed characters, a colour name of colour_name_limit, the zero.
constexpr std::size_t work_buffer_size = 200;
static_assert(sizeof "</font><font color=>" - 1 + colour_name_limit + 1 == work_buffer_size);

// The log's module state. Plain data: the host calls from one thread at a time.
struct DebugLog {
    // The open log file; null until the first successful open, then kept
    // until the library is unloaded.
    std::FILE* stream = nullptr;
    // 1 from LogStart until the next LogStop; 0 (stopped) at load.
    std::uint8_t started = 0;
    // 1 once the discard notice of the current stopped period is written.
    std::uint8_t notice_written = 0;
    // The colour of the last font element in the file.
    char colour_name[colour_name_limit + 1] = "black";
};

DebugLog debug_log;

void write_flushed(const char* text) {
    std::fputs(text, debug_log.stream);
    std::fflush(debug_log.stream);
}

}  // namespace

void close_at_unload() noexcept {
    // A host that loads the library again (per debug session, say) would
    // otherwise leak a stream and a handle that holds the file each time.
    if (debug_log.stream == nullptr) return;
    std::fclose(debug_log.stream);
    debug_log.stream = nullptr;
}

void flush_at_process_end() noexcept {
    // Other threads are gone and the C runtime may be ending too: only what
    // is buffered is written out, and the runtime's own shutdown closes it.
    if (debug_log.stream != nullptr) std::fflush(debug_log.stream);
}

void start() noexcept { debug_log.started = 1; }

void stop() noexcept {
    // Only the end of a started period makes a new notice due; stopping
    // again while stopped keeps the notice of the current period.
    if (debug_log.started == 1) debug_log.notice_written = 0;
    debug_log.started = 0;
}

bool LogReady() noexcept {
    if (debug_log.stream == nullptr) {
        debug_log.stream = platform::open_debug_log();
        if (debug_log.stream != nullptr)
            for (const char* text : header_texts) std::fputs(text, debug_log.stream);
    }
    if (debug_log.stream != nullptr && debug_log.started == 0 && debug_log.notice_written == 0) {
        std::fputs(discard_notice, debug_log.stream);
        debug_log.notice_written = 1;
        std::strcpy(debug_log.colour_name, initial_colour);
    }
    return debug_log.started == 1 && debug_log.stream != nullptr;
}

void write_text(const char* text) noexcept {
    if (!LogReady()) return;
    // Written as it is, never as a format: a percent sign is just a character.
    write_flushed(text != nullptr ? text : "");
}

void write_character(std::uint8_t character) noexcept {
    if (!LogReady()) return;
    if (character == '\n')
        std::fputs("\n<br/>", debug_log.stream);
    else
        std::fputc(character, debug_log.stream);  // CR, zero and bytes above 127 alike
    std::fflush(debug_log.stream);
}

void write_time_stamp() noexcept {
    if (!LogReady()) return;
    const platform::TimeOfDay now = platform::local_time_of_day();
    char stamp[work_buffer_size];
    std::snprintf(stamp, sizeof stamp, "\n<br/>%2.2d:%2.2d:%2.2d:%3.3d : ", now.hour, now.minute,
                  now.second, now.millisecond);
    write_text(stamp);
}

void switch_colour(const char* colour_name) noexcept {
    if (!LogReady()) return;
    if (colour_name == nullptr) return;
    // A longer name is cut: the font switch stays well formed and fits its
    // buffer, and the current colour name is what the file names.
    const std::size_t length = strnlen(colour_name, colour_name_limit);
    if (length == 0) return;
    if (std::strlen(debug_log.colour_name) == length &&
        std::memcmp(debug_log.colour_name, colour_name, length) == 0)
        return;  // byte for byte the same, letter case included
    char font_switch[work_buffer_size];
    std::snprintf(font_switch, sizeof font_switch, "</font><font color=%.*s>", static_cast<int>(length),
                  colour_name);
    write_text(font_switch);
    std::memcpy(debug_log.colour_name, colour_name, length);
    debug_log.colour_name[length] = '\0';
}

}  // namespace tarvek::log
