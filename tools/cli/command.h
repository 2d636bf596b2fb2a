// A command of the tarvek tool: its name, usage, options, and the function
// that runs it, with the parsed command line.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/host_library.h"

namespace tarvek::cli {

// Exit statuses, the same for every command.
constexpr int exit_success = 0;
constexpr int exit_failure = 1;    // a file, the library or a check failed
constexpr int exit_usage = 2;      // the command line was wrong
constexpr int exit_different = 1;  // diff: the files differ
constexpr int exit_cancelled = 3;  // the progress dialog was cancelled

struct Arguments {
    std::vector<std::string> positionals;
    std::map<std::string, std::string> options;  // options with a value
    std::set<std::string> flags;                  // options without one

    std::optional<std::string> option(const std::string& name) const {
        const auto found = options.find(name);
        return found == options.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    bool flag(const std::string& name) const { return flags.count(name) != 0; }
};

struct Command;

// What a command runs with.
struct Context {
    const HostLibrary& library;
    const Command& command;
};

struct Command {
    const char* name;
    const char* synopsis;
    const char* help;                  // what it does and its options
    std::vector<std::string> options;  // options that take a value
    std::vector<std::string> flags;    // options that take none
    std::size_t fewest_positionals;
    std::size_t most_positionals;
    int (*run)(const Context& context, const Arguments& arguments);
    // The status of a failure. diff's 1 says that the files differ, so its
    // trouble is 2, as cmp's is.
    int failure_status = exit_failure;
};

constexpr std::size_t any_number = static_cast<std::size_t>(-1);

// Every command, in the order the usage lists them.
const std::vector<Command>& commands();

}  // namespace tarvek::cli
