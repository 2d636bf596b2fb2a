// tarvek: the library's HEX services on the command line, used exactly as a
// host uses them (the library is loaded at run time and its exports are
// resolved by name). Run "tarvek --help" for the commands.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "tools/cli/command.h"
#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"info", "info FILE [--json] [--strict]",
         "Prints the lowest and highest address of the data in the Intel HEX file FILE,\n"
         "its start address, and the byte and word checksums over that range; then the\n"
         "type of the start record (for type 03 also as segment:offset and its linear\n"
         "address, segment * 16 + offset), the segments (each run of defined addresses:\n"
         "first, last, length), the record types with their counts and whether an End\n"
         "Of File record ends the file. A file without data records (a start record\n"
         "alone) shows none for the range and the checksums; a file without any record\n"
         "is an error. FILE - is standard input.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n"
         "  --json  one JSON object with the same fields, numbers as integers (segments\n"
         "          with first_address, last_address and length; null where the text\n"
         "          says none)\n",
         {}, {"--json", "--strict"}, 1, 1, run_info},
        {"verify", "verify FILE [--json] [--all]",
         "Checks the Intel HEX file FILE strictly, for what the library's reader passes\n"
         "over: record checksums, invalid digits, byte counts that disagree with the\n"
         "line, lines without the start code, unknown record types, records after the\n"
         "End Of File record, data stored twice, lines longer than 2047 characters\n"
         "(which the reader splits) and, as a warning, a missing End Of File record.\n"
         "Prints each problem with its line number, the first 100 of them and the count\n"
         "of the rest, beside what the library reads from the file (result, range, start\n"
         "address). A file without a single record is no Intel HEX file: one error line.\n"
         "Exit status 0 when no error is found (warnings allowed), 1 with errors.\n"
         "FILE - is standard input.\n"
         "  --json  one JSON object with the same fields, numbers as integers;\n"
         "          problem_count counts every problem, problems lists the first 100\n"
         "  --all   every problem\n",
         {}, {"--json", "--all"}, 1, 1, run_verify},
        {"checksum", "checksum FILE FIRST LAST [--json] [--quiet] [--strict]",
         "Prints the byte checksum and the big-endian word checksum of FILE over\n"
         "FIRST..LAST (inclusive), as the library computes them: a 64 KiB block of the\n"
         "range counts only where the file has data in it, and undefined bytes there\n"
         "count as 0xFF. LAST below FIRST in another 64 KiB block runs the range up\n"
         "through 0xFFFFFFFF and on from 0; in the same 64 KiB block both sums are 0.\n"
         "--json prints one JSON object instead, {\"byte_checksum\": N,\n"
         "\"word_checksum\": N}, numbers as integers. A file without any record is an\n"
         "error. FILE - is standard input.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n"
         "On a terminal, long work shows its progress on standard error; --quiet hides it.\n",
         {}, {"--json", "--quiet", "--strict"}, 3, 3, run_checksum},
        {"read", "read FILE [FIRST LAST] -o IMAGE.bin [--fill N] [--quiet] [--strict]",
         "Reads the bytes of FILE at FIRST..LAST (inclusive, LAST not below FIRST;\n"
         "without them, the file's own lowest to highest address) into the binary file\n"
         "IMAGE.bin (LAST - FIRST + 1 bytes); addresses the file does not define get\n"
         "the fill byte N (default 0xFF).\n"
         "Fails when no data lies in the range, or the file holds no record at all.\n"
         "IMAGE.bin is written whole or not at all (an existing one is replaced);\n"
         "-o - writes the image to standard output. FILE - is standard input.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n"
         "On a terminal, long work shows its progress on standard error; --quiet hides it.\n",
         {"-o", "--fill"}, {"--quiet", "--strict"}, 1, 3, run_read},
        {"write",
         "write IMAGE.bin START -o FILE.hex [--append] [--fill N] [--start-address A] [--start-from FILE.hex] "
         "[--no-end-record] [--end-record] [--strict] [--quiet]",
         "Writes every byte of IMAGE.bin, placed at START, to the Intel HEX file FILE.hex\n"
         "(0xFF bytes too), in data records of up to 16 bytes that never cross a\n"
         "multiple of 16. --fill N leaves out the records made only of N (the bytes of\n"
         "an erased flash, say), and only when given. --start-address A adds a Start\n"
         "Linear Address record (type 05) with EIP A; --start-from FILE.hex takes the\n"
         "start record of that HEX file as it stands (type 03 with its CS:IP, type 05,\n"
         "or none), so that a read and a write give back the file's start record. A\n"
         "new FILE.hex ends with an End Of File record; --no-end-record leaves it out,\n"
         "for the library's writers to append to it. An existing FILE.hex is replaced\n"
         "whole (written beside it, renamed when complete) unless --append adds the\n"
         "records to it in place (or makes it), through the library's writer, with no\n"
         "End Of File record unless --end-record; a type 03 start record cannot be\n"
         "appended.\n"
         "-o - writes to standard output.\n"
         "A line of FILE.hex the reader passes over or takes in part is a warning on\n"
         "standard error (how many, the first and why); --strict makes it an error.\n"
         "On a terminal, long work shows its progress on standard error; --quiet hides it.\n",
         {"-o", "--fill", "--start-address", "--start-from"},
         {"--append", "--end-record", "--no-end-record", "--strict", "--quiet"}, 2, 2, run_write},
        {"diff", "diff FIRST SECOND [--quiet] [--json] [--strict]",
         "Compares the images of two Intel HEX files, as the library reads them, and\n"
         "their start records, by type and value (a type 03 record is not a type 05 one\n"
         "of the same value). Prints each run of addresses where they differ: both\n"
         "files define it with different values (values differ), or only one defines\n"
         "it (only in first, only in second); with the run's length and the values of\n"
         "its first 16 addresses in each file. Then both start addresses and the count\n"
         "of differences: one per run, and one when the start addresses differ (a\n"
         "file without one differs from a file with one). Exit status, as cmp's: 0 when\n"
         "the files are equal, 1 when they differ, 2 when one cannot be read or the\n"
         "command line is wrong. --quiet prints nothing and only sets the status. --json\n"
         "prints one JSON object with the same fields (runs with first_address,\n"
         "last_address, length, kind, first_values and second_values, null for the file\n"
         "without the run; start_address with first and second, each as info gives it;\n"
         "differences; differing_addresses; equal), numbers as integers. FIRST or\n"
         "SECOND - is standard input.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n",
         {}, {"--quiet", "--json", "--strict"}, 2, 2, run_diff, exit_usage},
        {"merge",
         "merge FILE... -o OUT [--overlap error|first|last] [--start-address A] [--start-from FILE] "
         "[--no-end-record] [--end-record] [--force] [--strict] [--quiet]",
         "Writes one Intel HEX file OUT with the data of every FILE, as the library reads\n"
         "them: exactly the defined addresses, whatever their values (0xFF too). Where\n"
         "files overlap with the same values that is fine; with different values\n"
         "--overlap decides: error (the default) fails and names the files and\n"
         "addresses, first takes the value of the earliest FILE that defines the\n"
         "address, last that of the latest. The start record is that of the files that\n"
         "have one, when they agree in type and value, kept as it stands (type 03 with\n"
         "its CS:IP, or type 05); files that disagree are an error unless --start-address\n"
         "A (a Start Linear Address record, type 05, with EIP A) or --start-from FILE\n"
         "(the start record of that FILE as it stands, or none) picks one. OUT ends with\n"
         "an End Of File record; --no-end-record leaves it out, for the library's writers\n"
         "to append to it (--end-record is the default). OUT is written whole or not at\n"
         "all, and replaces an existing OUT (--force is accepted and changes nothing);\n"
         "OUT may not be one of the FILEs. -o - writes to standard output; one FILE may\n"
         "be - (standard input). Fails when no FILE holds data.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n"
         "On a terminal, long work shows its progress on standard error; --quiet hides it.\n",
         {"-o", "--overlap", "--start-address", "--start-from"},
         {"--end-record", "--no-end-record", "--force", "--strict", "--quiet"}, 1, any_number, run_merge},
        {"fill", "fill FILE FIRST LAST -o OUT [--value N] [--no-end-record] [--strict] [--quiet]",
         "Writes the Intel HEX file OUT with the data of FILE and every address of\n"
         "FIRST..LAST (inclusive) that FILE does not define set to N (--value, default\n"
         "0xFF); the addresses FILE defines keep their values, whatever they are.\n"
         "OUT keeps the start record of FILE as it stands and ends with an End Of File\n"
         "record unless --no-end-record. OUT is written whole or not at all (an existing\n"
         "one is replaced) and may not be FILE; -o - writes to standard output. FILE -\n"
         "is standard input.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n"
         "On a terminal, long work shows its progress on standard error; --quiet hides it.\n",
         {"-o", "--value"}, {"--no-end-record", "--strict", "--quiet"}, 3, 3, run_fill},
        {"crop", "crop FILE FIRST LAST... -o OUT [--no-end-record] [--strict] [--quiet]",
         "Writes the Intel HEX file OUT with the data of FILE that lies within one of the\n"
         "ranges FIRST..LAST (inclusive; several pairs, in any order, may overlap).\n"
         "Fails, writing nothing, when no data lies in them.\n"
         "OUT keeps the start record of FILE as it stands and ends with an End Of File\n"
         "record unless --no-end-record. OUT is written whole or not at all (an existing\n"
         "one is replaced) and may not be FILE; -o - writes to standard output. FILE -\n"
         "is standard input.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n"
         "On a terminal, long work shows its progress on standard error; --quiet hides it.\n",
         {"-o"}, {"--no-end-record", "--strict", "--quiet"}, 3, any_number, run_crop},
        {"exclude", "exclude FILE FIRST LAST... -o OUT [--no-end-record] [--strict] [--quiet]",
         "Writes the Intel HEX file OUT with the data of FILE but what lies within one of\n"
         "the ranges FIRST..LAST (inclusive; several pairs, in any order, may overlap).\n"
         "Fails, writing nothing, when they hold all the data.\n"
         "OUT keeps the start record of FILE as it stands and ends with an End Of File\n"
         "record unless --no-end-record. OUT is written whole or not at all (an existing\n"
         "one is replaced) and may not be FILE; -o - writes to standard output. FILE -\n"
         "is standard input.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n"
         "On a terminal, long work shows its progress on standard error; --quiet hides it.\n",
         {"-o"}, {"--no-end-record", "--strict", "--quiet"}, 3, any_number, run_exclude},
        {"offset", "offset FILE DELTA -o OUT [--no-end-record] [--strict] [--quiet]",
         "Writes the Intel HEX file OUT with every byte of FILE moved by DELTA addresses\n"
         "(-0x1000 moves it down, 0x1000 or +0x1000 up). Fails when a byte would land\n"
         "below 0 or above 0xFFFFFFFF. The start record is not moved: it stays as it\n"
         "stands.\n"
         "OUT keeps the start record of FILE as it stands and ends with an End Of File\n"
         "record unless --no-end-record. OUT is written whole or not at all (an existing\n"
         "one is replaced) and may not be FILE; -o - writes to standard output. FILE -\n"
         "is standard input.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n"
         "On a terminal, long work shows its progress on standard error; --quiet hides it.\n",
         {"-o"}, {"--no-end-record", "--strict", "--quiet"}, 2, 2, run_offset},
        {"patch", "patch FILE ADDRESS (HEXBYTES | --file BIN) -o OUT [--no-end-record] [--strict] [--quiet]",
         "Writes the Intel HEX file OUT with the data of FILE and the bytes HEXBYTES (in\n"
         "memory order, two hex digits each, spaces, colons or commas between bytes\n"
         "allowed: DEADBEEF, \"de ad be ef\") or the bytes of the binary file BIN at\n"
         "ADDRESS, ADDRESS + 1, ..., over the values there and defining the addresses\n"
         "FILE leaves undefined. It says how many bytes changed, stayed the same and\n"
         "were newly defined. Fails when the bytes pass 0xFFFFFFFF.\n"
         "OUT keeps the start record of FILE as it stands and ends with an End Of File\n"
         "record unless --no-end-record. OUT is written whole or not at all (an existing\n"
         "one is replaced) and may not be FILE; -o - writes to standard output. FILE -\n"
         "is standard input.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n"
         "On a terminal, long work shows its progress on standard error; --quiet hides it.\n",
         {"-o", "--file"}, {"--no-end-record", "--strict", "--quiet"}, 2, 3, run_patch},
        {"split", "split FILE (--ranges A-B,... | --size N) -o PATTERN [--no-end-record] [--strict] [--quiet]",
         "Writes the data of FILE as Intel HEX files, one for each part: each range\n"
         "A-B (inclusive; numbers as everywhere, 0x8000-0xFFFF) of --ranges, or each\n"
         "block of N addresses, from a multiple of N, that holds data (--size). PATTERN\n"
         "names the files: {index} is the part's number from 1, {first} and {last} its\n"
         "first and last address as 8 hex digits (part-{index}.hex,\n"
         "app_{first}.hex); with more than one part it must hold {index} or {first}.\n"
         "Every part keeps the start record as it stands and ends with an End Of File\n"
         "record unless --no-end-record. Fails, writing no file, when a range of\n"
         "--ranges holds no data or two parts get one name. Each file is written\n"
         "beside its name and renamed when complete; existing ones are replaced.\n"
         "FILE - is standard input.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n"
         "On a terminal, long work shows its progress on standard error; --quiet hides it.\n",
         {"-o", "--ranges", "--size"}, {"--no-end-record", "--strict", "--quiet"}, 1, 1, run_split},
        {"crc",
         "crc FILE FIRST LAST [--algorithm A] [--fill N] [--insert ADDRESS --endian little|big -o OUT] "
         "[--no-end-record] [--json] [--strict] [--quiet]",
         "Prints a check of the bytes of FILE at FIRST..LAST (inclusive), each address\n"
         "FILE does not define taken as N (--fill, default 0xFF). --algorithm A (default\n"
         "crc32): crc32 (zlib's), crc32c, crc16-ccitt-false, crc16-xmodem, crc16-modbus,\n"
         "sum8 (the bytes' sum modulo 256), or the library's own sums, byte-checksum and\n"
         "word-checksum, as tarvek checksum prints them (they take gaps as the library\n"
         "does: no --fill). It says how many addresses of the range were undefined.\n"
         "Fails when no data lies in the range.\n"
         "--insert ADDRESS writes the value into the image at ADDRESS (4 bytes for the\n"
         "32-bit ones, 2 for the CRC-16s, 1 for sum8), in the byte order --endian gives,\n"
         "and the image to the Intel HEX file OUT, which keeps the start record as it\n"
         "stands and ends with an End Of File record unless --no-end-record; the value\n"
         "may not lie in the range it checks. OUT is written whole or not at all (an\n"
         "existing one is replaced); -o - writes to standard output.\n"
         "  --json  one JSON object: algorithm, first_address, last_address, length,\n"
         "          undefined, fill (null for the library's sums), width, value and\n"
         "          inserted (null, or address, endian, bytes and output)\n"
         "FILE - is standard input.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n"
         "On a terminal, long work shows its progress on standard error; --quiet hides it.\n",
         {"--algorithm", "--fill", "--insert", "--endian", "-o"},
         {"--no-end-record", "--json", "--strict", "--quiet"}, 3, 3, run_crc},
        {"dump", "dump FILE [FIRST LAST] [--strict]",
         "Prints the bytes of FILE at FIRST..LAST (inclusive; without them, from its\n"
         "lowest to its highest address) as rows of 16 from a multiple of 16: the\n"
         "address, the bytes in hex, and the printable ones as ASCII between bars (a dot\n"
         "for the others). An address FILE does not define shows as --, and rows without\n"
         "any data as one line that says how many undefined bytes they hold, up to which\n"
         "address. Fails when FILE holds no data. FILE - is standard input.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n",
         {}, {"--strict"}, 1, 3, run_dump},
        {"convert",
         "convert IN -o OUT [--to ihex|srec|bin] [--at ADDRESS] [--fill N] [--header TEXT] [--srec-type N] "
         "[--no-end-record] [--strict] [--quiet]",
         "Writes the image of IN to OUT in another format: Intel HEX (ihex), Motorola\n"
         "S-records (srec) or a binary image (bin), named by --to or else by OUT's\n"
         "extension (.hex .ihx; .s19 .s28 .s37 .srec .mot; .bin). IN is Intel HEX or\n"
         "S-records, as its first character says (':' or 'S'); --at ADDRESS reads it as\n"
         "a binary image placed at ADDRESS instead, whatever it holds.\n"
         "Exactly the defined addresses are written (0xFF too). Intel HEX keeps the start\n"
         "record as it stands and ends with an End Of File record (--no-end-record leaves\n"
         "it out). S-records: a header record (S0) with --header TEXT (up to 252 bytes),\n"
         "else an S-record input's own, else empty; data records of the smallest type\n"
         "that holds the highest address and the start address (S1 16 bits, S2 24, S3\n"
         "32) unless --srec-type 1|2|3 (refused when an address does not fit); a count\n"
         "record (S5, S6 above 65535 records); and, with a start address, the\n"
         "termination record of the type (S9, S8, S7). A type 03 start record is\n"
         "written as its entry point, segment * 16 + offset, and the report says so. A\n"
         "binary image holds the lowest to the highest address, the fill byte N\n"
         "(--fill, default 0xFF) in the gaps; it has no start address, which the report\n"
         "names. OUT is written whole or not at all and replaces an existing OUT; -o -\n"
         "writes to standard output (with --to). IN - is standard input.\n"
         "A line the reader passes over or takes in part is a warning on standard error\n"
         "(how many, the first and why); --strict makes it an error.\n"
         "On a terminal, long work shows its progress on standard error; --quiet hides it.\n",
         {"-o", "--to", "--at", "--fill", "--header", "--srec-type"}, {"--no-end-record", "--strict", "--quiet"}, 1,
         1, run_convert},
        {"log", "log [--color NAME] TEXT...",
         "Writes each TEXT as a time-stamped line to the library's HTML debug log (which\n"
         "each run starts afresh) and prints where the log is.\n",
         {"--color"}, {}, 0, any_number, run_log},
        {"progress", "progress [TEXT] [--delay-ms N] [--hold-ms N]",
         "Shows the library's progress dialog with TEXT, advancing from 0 to 100 % (one\n"
         "step each --delay-ms, default 20), keeps it at 100 % for --hold-ms (default 0)\n"
         "and closes it. Cancel ends it early with exit status 3.\n",
         {"--delay-ms", "--hold-ms"}, {}, 0, any_number, run_progress},
        {"version", "version", "Prints the tool's version, the library's file and its version.\n", {}, {}, 0, 0,
         run_version},
    };
    return table;
}

namespace {

void print_usage(std::FILE* out) {
    std::fprintf(out, "usage: tarvek COMMAND [ARGUMENTS]\n\ncommands:\n");
    for (const Command& command : commands()) std::fprintf(out, "  tarvek %s\n", command.synopsis);
    std::fprintf(out,
                 "\nNumbers are hexadecimal with 0x (0x08000000) or decimal (134217728);\n"
                 "one with a leading zero (08000000) is refused: it could mean either.\n"
                 "tarvek COMMAND --help (or tarvek help COMMAND) describes one command;\n"
                 "tarvek --version (-V) prints the versions.\n"
                 "An option's value follows it (--fill 0) or is joined to it by = (--fill=0).\n"
                 "\nexit status: 0 success, 1 a failure (one line on standard error), 2 a wrong\n"
                 "command line, 3 the progress dialog was cancelled; diff: 0 equal, 1 different,\n"
                 "2 trouble, as cmp.\n");
}

// Matches the whole name, with no abbreviations, and returns null for an unknown one. The loop
// variable must stay a reference: the address of a copy would dangle after the return.
const Command* find_command(const std::string& name) {
    for (const Command& candidate : commands())
        if (name == candidate.name) return &candidate;
    return nullptr;
}

int print_help(const Command& command) {
    // The help text is passed as an argument and not as the format, because it may hold a percent
    // sign: that of progress says "100 % (one".
    std::printf("usage: tarvek %s\n\n%s", command.synopsis, command.help);
    return exit_success;
}

// Exact comparison, so "--js" is not taken for "--json".
bool listed(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& candidate : names)
        if (candidate == name) return true;
    return false;
}

int run_command(const Command& command, int argc, char** argv, int first_argument) {
    Arguments arguments;
    for (int index = first_argument; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--help" || argument == "-h") return print_help(command);
        // "-o", "--fill"; a lone "-" or "-5" is a plain argument.
        const bool is_option = argument.size() > 1 && argument[0] == '-' && !(argument[1] >= '0' && argument[1] <= '9');
        if (!is_option) {
            arguments.positionals.push_back(argument);
            continue;
        }
        // "--fill=0" is "--fill 0"; "-o=x" is not split (a short option's
        // value may hold "=").
        const std::size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
        const std::string name = argument.substr(0, equals);
        if (listed(command.flags, name)) {
            if (equals != std::string::npos) return usage_error(command, name + " takes no value");
            arguments.flags.insert(name);
            continue;
        }
        if (!listed(command.options, name)) return usage_error(command, "unknown option " + name);
        if (equals != std::string::npos) {
            arguments.options[name] = argument.substr(equals + 1);
            continue;
        }
        if (index + 1 >= argc) return usage_error(command, argument + " needs a value");
        arguments.options[argument] = argv[++index];
    }
    const std::size_t count = arguments.positionals.size();
    if (count < command.fewest_positionals || count > command.most_positionals) {
        const std::size_t expected = count < command.fewest_positionals ? command.fewest_positionals
                                                                         : command.most_positionals;
        const bool exact = command.fewest_positionals == command.most_positionals;
        return usage_error(command, std::string("expects ") + (exact ? "" : count < expected ? "at least " : "at most ") +
                                        std::to_string(expected) + " argument" + (expected == 1 ? "" : "s") +
                                        ", got " + std::to_string(count));
    }

    std::string error;
    const HostLibrary* library = load_host_library(error);
    if (library == nullptr) {
        std::fprintf(stderr, "tarvek: %s\n", error.c_str());
        return command.failure_status;
    }
    // The tool's own containers may run out of memory (an image of hundreds
    // of MiB in a 32-bit program): that is a failure like any other.
    try {
        return command.run(Context{*library, command}, arguments);
    } catch (const std::bad_alloc&) {
        return failure(command, "out of memory");
    } catch (const std::exception& exception) {
        return failure(command, exception.what());
    }
}

// The run of one command line; command is the command it named, if any.
int dispatch(int argc, char** argv, const Command*& command) {
    if (argc < 2) {
        print_usage(stderr);
        return exit_usage;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h") {
        print_usage(stdout);
        return exit_success;
    }
    if (name == "help") {
        if (argc == 2) {
            print_usage(stdout);
            return exit_success;
        }
        command = find_command(argv[2]);
        if (command == nullptr) {
            std::fprintf(stderr, "tarvek help: unknown command '%s' (tarvek --help lists them)\n", argv[2]);
            return exit_usage;
        }
        return print_help(*command);
    }
    const std::string command_name = name == "--version" || name == "-V" ? "version" : name;
    command = find_command(command_name);
    if (command == nullptr) {
        std::fprintf(stderr, "tarvek: unknown command '%s' (tarvek --help lists them)\n", name.c_str());
        return exit_usage;
    }
    return run_command(*command, argc, argv, 2);
}

}  // namespace

int main_tool(int argc, char** argv) {
    const Command* command = nullptr;
    const int status = dispatch(argc, argv, command);
    // For every command and the help alike: a run whose output did not all
    // arrive failed, whatever it did before.
    return close_standard_output(command, status);
}

}  // namespace tarvek::cli

// main has to be in the global namespace, so it just forwards to the tool.
int main(int argc, char** argv) { return tarvek::cli::main_tool(argc, argv); }
