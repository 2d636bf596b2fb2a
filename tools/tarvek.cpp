// tarvek: the library's HEX services on the command line, used exactly as a
// host uses them (the library is loaded at run time and its exports are
// resolved by name). Run "tarvek --help" for the commands.
//
// Exit status: 0 success, 1 the library or a file reported a failure (one
// line on stderr, with the library's own message where it has one), 2 the
// command line was wrong, 3 the progress dialog was cancelled.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/host_library.h"
#include "tools/numbers.h"
#include "tools/write_calls.h"

namespace tarvek::cli {

namespace {

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;
constexpr int exit_cancelled = 3;

// ---- the command line

struct Command {
    const char* name;
    const char* synopsis;
    const char* help;  // what it does, its options
    // names of the options that take a value; the others are not accepted
    std::vector<std::string> options;
    std::size_t positionals;  // exact number of plain arguments (-1: any)
};

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"info", "info FILE",
         "Prints the lowest and highest address of the data in the Intel HEX file FILE,\n"
         "its start address, and the byte and word checksums over that range.\n",
         {}, 1},
        {"checksum", "checksum FILE FIRST LAST",
         "Prints the byte checksum and the big-endian word checksum of FILE over\n"
         "FIRST..LAST (inclusive), as the library computes them: a 64 KiB block of the\n"
         "range counts only where the file has data in it, undefined bytes there count\n"
         "as 0xFF, and LAST below FIRST wraps through 0xFFFFFFFF.\n",
         {}, 3},
        {"read", "read FILE FIRST LAST -o IMAGE.bin [--fill XX]",
         "Reads the bytes of FILE at FIRST..LAST (inclusive) into the binary file\n"
         "IMAGE.bin (LAST - FIRST + 1 bytes); addresses the file does not define get the\n"
         "fill byte (default 0xFF). Fails when no data lies in the range.\n",
         {"-o", "--fill"}, 3},
        {"write", "write IMAGE.bin START -o FILE.hex [--fill XX] [--start-address A]",
         "Appends the bytes of IMAGE.bin, placed at START, to the Intel HEX file FILE.hex\n"
         "(created when missing) as data records of 16 bytes; records made only of the\n"
         "fill byte (default 0xFF) are left out. --start-address appends a Start Linear\n"
         "Address record. No End Of File record is written: a later write appends more.\n",
         {"-o", "--fill", "--start-address"}, 2},
        {"log", "log [--color NAME] TEXT...",
         "Writes each TEXT as a time-stamped line to the library's HTML debug log (which\n"
         "each run starts afresh) and prints where the log is.\n",
         {"--color"}, static_cast<std::size_t>(-1)},
        {"progress", "progress [TEXT] [--delay-ms N] [--hold-ms N]",
         "Shows the library's progress dialog with TEXT, advancing from 0 to 100 % (one\n"
         "step each --delay-ms, default 20), keeps it at 100 % for --hold-ms (default 0)\n"
         "and closes it. Cancel ends it early with exit status 3.\n",
         {"--delay-ms", "--hold-ms"}, static_cast<std::size_t>(-1)},
        {"version", "version", "Prints the library's file and its version.\n", {}, 0},
    };
    return table;
}

void print_usage(std::FILE* out) {
    std::fprintf(out, "usage: tarvek COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const Command& command : commands()) std::fprintf(out, "  tarvek %s\n", command.synopsis);
    std::fprintf(out,
                 "\nNumbers are hexadecimal with 0x (0x08000000) or decimal (134217728).\n"
                 "tarvek COMMAND --help describes one command.\n");
}

struct Arguments {
    std::vector<std::string> positionals;
    std::map<std::string, std::string> options;

    std::optional<std::string> option(const std::string& name) const {
        const auto found = options.find(name);
        return found == options.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
};

int usage_error(const Command& command, const std::string& what) {
    std::fprintf(stderr, "tarvek %s: %s (usage: tarvek %s)\n", command.name, what.c_str(), command.synopsis);
    return exit_usage;
}

int failure(const Command& command, const std::string& what) {
    std::fprintf(stderr, "tarvek %s: %s\n", command.name, what.c_str());
    return exit_failure;
}

std::string hex32(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

// A number argument, or a usage error naming it.
struct NumberArgument {
    std::optional<std::uint32_t> value;
    std::string error;
};
NumberArgument number(const std::string& name, const std::string& text, std::uint32_t max = 0xFFFFFFFFu) {
    const auto value = parse_number(text, max);
    if (value) return {value, ""};
    return {std::nullopt, name + " is not a number 0.." + std::to_string(max) + " (0x... or decimal): '" + text + "'"};
}

// ---- files the tool itself reads and writes (binary images)

bool read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bytes.clear();
    std::uint8_t block[65536];
    std::size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
    const bool good = std::ferror(file) == 0;
    std::fclose(file);
    return good;
}

bool write_whole_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// ---- the commands

int run_info(const HostLibrary& library, const Command& command, const Arguments& arguments) {
    const std::string& file = arguments.positionals[0];
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    const int result = library.readhexfiletobuffer(file.c_str(), nullptr, 0, 0xFFFFFFFFu, &lowest, &highest);
    if (result != HEXFILE_OK) return failure(command, file + ": " + library.message(result));
    std::uint32_t start = 0;
    const int start_result = library.readhexfilestartaddress(file.c_str(), &start);
    if (start_result != HEXFILE_OK && start_result != HEXFILE_NO_DATA)
        return failure(command, file + ": " + library.message(start_result));
    std::printf("file:            %s\n", file.c_str());
    std::printf("lowest address:  %s\n", hex32(lowest).c_str());
    std::printf("highest address: %s\n", hex32(highest).c_str());
    std::printf("start address:   %s\n", start_result == HEXFILE_OK ? hex32(start).c_str() : "none");
    std::printf("byte checksum:   %s\n", hex32(library.readhexfilechecksum(file.c_str(), lowest, highest)).c_str());
    std::printf("word checksum:   %s\n", hex32(library.readhexfilechecksum32(file.c_str(), lowest, highest)).c_str());
    return 0;
}

int run_checksum(const HostLibrary& library, const Command& command, const Arguments& arguments) {
    const std::string& file = arguments.positionals[0];
    const NumberArgument first = number("FIRST", arguments.positionals[1]);
    const NumberArgument last = number("LAST", arguments.positionals[2]);
    if (!first.value) return usage_error(command, first.error);
    if (!last.value) return usage_error(command, last.error);
    // The checksums answer 0 for a file they cannot read; the start-address
    // reader tells that case apart.
    std::uint32_t ignored = 0;
    const int readable = library.readhexfilestartaddress(file.c_str(), &ignored);
    if (readable == HEXFILE_OPEN_FAILED || readable == HEXFILE_INTERNAL_ERROR)
        return failure(command, file + ": " + library.message(readable));
    std::printf("byte checksum: %s\n", hex32(library.readhexfilechecksum(file.c_str(), *first.value, *last.value)).c_str());
    std::printf("word checksum: %s\n", hex32(library.readhexfilechecksum32(file.c_str(), *first.value, *last.value)).c_str());
    return 0;
}

int run_read(const HostLibrary& library, const Command& command, const Arguments& arguments) {
    const std::string& file = arguments.positionals[0];
    const NumberArgument first = number("FIRST", arguments.positionals[1]);
    const NumberArgument last = number("LAST", arguments.positionals[2]);
    const NumberArgument fill = number("--fill", arguments.option("--fill").value_or("0xFF"), 0xFF);
    const auto output = arguments.option("-o");
    if (!first.value) return usage_error(command, first.error);
    if (!last.value) return usage_error(command, last.error);
    if (!fill.value) return usage_error(command, fill.error);
    if (!output) return usage_error(command, "missing -o IMAGE.bin");
    const std::string window = file + " over " + hex32(*first.value) + ".." + hex32(*last.value) + ": ";
    if (*last.value < *first.value)
        return failure(command, window + library.message(library.readhexfiletobuffer(
                                             file.c_str(), nullptr, *first.value, *last.value, nullptr, nullptr)));
    const std::uint64_t size = std::uint64_t{*last.value} - *first.value + 1;
    std::vector<std::uint8_t> image;
    // A 32-bit program cannot even count the bytes of the whole address space.
    if (size > std::numeric_limits<std::size_t>::max() || size > image.max_size())
        return failure(command, "no memory for an image of " + std::to_string(size) + " bytes");
    try {
        image.assign(static_cast<std::size_t>(size), static_cast<std::uint8_t>(*fill.value));
    } catch (const std::exception&) {
        return failure(command, "no memory for an image of " + std::to_string(size) + " bytes");
    }
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    const int result =
        library.readhexfiletobuffer(file.c_str(), image.data(), *first.value, *last.value, &lowest, &highest);
    if (result != HEXFILE_OK) return failure(command, window + library.message(result));
    if (!write_whole_file(*output, image)) return failure(command, *output + ": cannot be written");
    std::printf("%s: %llu bytes for %s..%s, data at %s..%s\n", output->c_str(), static_cast<unsigned long long>(size),
                hex32(*first.value).c_str(), hex32(*last.value).c_str(), hex32(lowest).c_str(),
                hex32(highest).c_str());
    return 0;
}

int run_write(const HostLibrary& library, const Command& command, const Arguments& arguments) {
    const std::string& image_file = arguments.positionals[0];
    const NumberArgument start = number("START", arguments.positionals[1]);
    const NumberArgument fill = number("--fill", arguments.option("--fill").value_or("0xFF"), 0xFF);
    const auto start_address_text = arguments.option("--start-address");
    const NumberArgument start_address = number("--start-address", start_address_text.value_or("0"));
    const auto output = arguments.option("-o");
    if (!start.value) return usage_error(command, start.error);
    if (!fill.value) return usage_error(command, fill.error);
    if (!start_address.value) return usage_error(command, start_address.error);
    if (!output) return usage_error(command, "missing -o FILE.hex");

    std::vector<std::uint8_t> image;
    if (!read_whole_file(image_file, image)) return failure(command, image_file + ": cannot be read");
    if (image.empty()) return failure(command, image_file + ": empty, nothing to write");
    const std::uint64_t image_size = image.size();
    if (image_size > 0xFFFFFFFFull)  // the count of the calls below would wrap to 0
        return failure(command, image_file + ": " + std::to_string(image_size) +
                                    " bytes, more than records can carry in one 32-bit address space");
    if (image.size() - 1 > 0xFFFFFFFFull - *start.value)
        return failure(command, image_file + ": " + std::to_string(image.size()) + " bytes at " +
                                    hex32(*start.value) + " pass the end of the 32-bit address space");
    const auto count = static_cast<std::uint32_t>(image.size());
    const std::vector<WriteCall> calls = plan_write_calls(*start.value, count);
    if (calls.empty())
        return failure(command, "fewer than 16 bytes that end at 0xFFFFFFFF cannot be written as records");
    // The writer may read one byte past a call's last byte; it is never written.
    image.push_back(static_cast<std::uint8_t>(*fill.value));
    for (const WriteCall& call : calls) {
        if (library.writehexfilefrombuffer(output->c_str(), image.data() + call.offset, call.start, call.end,
                                           static_cast<std::uint8_t>(*fill.value)) != 0)
            return failure(command, *output + ": cannot be appended to (it cannot be opened or written, "
                                              "or it already ends with an End Of File record)");
    }
    if (start_address_text && library.writehexfilestartaddress(output->c_str(), *start_address.value) != 0)
        return failure(command, *output + ": the start address cannot be appended");
    const std::uint32_t last = *start.value + (count - 1);
    std::printf("%s: appended %u bytes for %s..%s", output->c_str(), static_cast<unsigned>(count),
                hex32(*start.value).c_str(), hex32(last).c_str());
    if (start_address_text) std::printf(", start address %s", hex32(*start_address.value).c_str());
    std::printf("\n");
    return 0;
}

int run_log(const HostLibrary& library, const Command& command, const Arguments& arguments) {
    if (arguments.positionals.empty()) return usage_error(command, "nothing to write");
    library.LogStart();
    if (const auto colour = arguments.option("--color")) library.LogColor(colour->c_str());
    for (const std::string& text : arguments.positionals) {
        library.LogTime();
        library.LogMessage(text.c_str());
    }
    std::printf("log: %s (%zu lines)\n", library.log_path().c_str(), arguments.positionals.size());
    return 0;
}

int run_progress(const HostLibrary& library, const Command& command, const Arguments& arguments) {
    if (arguments.positionals.size() > 1) return usage_error(command, "one TEXT at most");
    const NumberArgument delay = number("--delay-ms", arguments.option("--delay-ms").value_or("20"), 60000);
    const NumberArgument hold = number("--hold-ms", arguments.option("--hold-ms").value_or("0"), 600000);
    if (!delay.value) return usage_error(command, delay.error);
    if (!hold.value) return usage_error(command, hold.error);
    const std::string text = arguments.positionals.empty() ? "" : arguments.positionals[0];

    library.Tarvek_Enable();
    void* dialog = library.ProgBar_Create(text.c_str());
    if (dialog == nullptr) return failure(command, "the progress dialog could not be made");
    // Waits for about milliseconds, letting the dialog take its messages.
    const auto wait = [&](std::uint32_t milliseconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            if (library.ProgBar_CheckCancel(dialog) != 0) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < until);
        return true;
    };
    int reached = 0;
    bool cancelled = false;
    for (int position = 0; position <= 100 && !cancelled; ++position) {
        library.ProgBar_SetState(dialog, position);
        reached = position;
        if (position % 25 == 0) {
            std::printf("progress: %d %%\n", position);
            std::fflush(stdout);
        }
        cancelled = !wait(position < 100 ? *delay.value : *hold.value);
    }
    library.ProgBar_Close(dialog);
    if (cancelled) {
        std::printf("cancelled at %d %%\n", reached);
        return exit_cancelled;
    }
    return 0;
}

int run_version(const HostLibrary& library, const Command&, const Arguments&) {
    std::printf("library: %s\n", library.path().c_str());
    std::printf("version: %s\n", library.version().c_str());
    return 0;
}

using Runner = int (*)(const HostLibrary&, const Command&, const Arguments&);
const std::map<std::string, Runner> runners = {
    {"info", run_info}, {"checksum", run_checksum}, {"read", run_read},       {"write", run_write},
    {"log", run_log},   {"progress", run_progress}, {"version", run_version},
};

}  // namespace

int main_tool(int argc, char** argv) {
    if (argc < 2) {
        print_usage(stderr);
        return exit_usage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        print_usage(stdout);
        return 0;
    }
    const Command* command = nullptr;
    for (const Command& candidate : commands())
        if (name == candidate.name) command = &candidate;
    if (command == nullptr) {
        std::fprintf(stderr, "tarvek: unknown command '%s' (tarvek --help lists them)\n", name.c_str());
        return exit_usage;
    }

    Arguments arguments;
    for (int index = 2; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--help" || argument == "-h") {
            std::printf("usage: tarvek %s\n\n%s", command->synopsis, command->help);
            return 0;
        }
        // "-o", "--fill"; a lone "-" or "-5" is a plain argument.
        const bool is_option = argument.size() > 1 && argument[0] == '-' && !(argument[1] >= '0' && argument[1] <= '9');
        if (!is_option) {
            arguments.positionals.push_back(argument);
            continue;
        }
        bool known = false;
        for (const std::string& option : command->options) known = known || option == argument;
        if (!known) return usage_error(*command, "unknown option " + argument);
        if (index + 1 >= argc) return usage_error(*command, argument + " needs a value");
        arguments.options[argument] = argv[++index];
    }
    if (command->positionals != static_cast<std::size_t>(-1) && arguments.positionals.size() != command->positionals)
        return usage_error(*command, "expects " + std::to_string(command->positionals) + " argument" +
                                         (command->positionals == 1 ? "" : "s") + ", got " +
                                         std::to_string(arguments.positionals.size()));

    std::string error;
    const HostLibrary* library = load_host_library(error);
    if (library == nullptr) {
        std::fprintf(stderr, "tarvek: %s\n", error.c_str());
        return exit_failure;
    }
    return runners.at(command->name)(*library, *command, arguments);
}

}  // namespace tarvek::cli

int main(int argc, char** argv) { return tarvek::cli::main_tool(argc, argv); }
