// Several inputs of a command read into the image model at once, each on a
// thread, as many at a time as the machine has processors (diff of
// bench/run_segment_bench.py's file and its copy costs 1.4-1.5x of a host
// that reads both one after the other), and then checked in their order as
// read_checked_input checks one: the warnings in that order, and the first
// input in that order that fails is the error.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/hex_reading.h"
#include "tools/cli/command.h"
#include "tools/cli/files.h"

namespace tarvek::cli {

class InputReads {
public:
    explicit InputReads(const std::vector<const InputFile*>& inputs);
    InputReads(const InputReads&) = delete;
    InputReads& operator=(const InputReads&) = delete;

    // The share of the inputs' text read so far, for a progress line: of
    // each input done its size, of each being read its position; below 0
    // while it cannot tell. Safe on another thread while read() runs.
    double share() const;

    // Reads the inputs into their readings, one each; false, with
    // error, at the first one that fails its checks.
    bool read(const Context& context, const Arguments& arguments, const std::vector<image::HexReading*>& readings,
              std::string& error);

private:
    void read_from(std::atomic<std::size_t>& next, const std::vector<image::HexReading*>& readings);

    std::vector<const InputFile*> inputs_;
    std::vector<double> sizes_;
    std::vector<std::function<double()>> positions_;
    std::unique_ptr<std::atomic<bool>[]> done_;
    std::vector<image::ReadResult> results_;
    double total_ = 0;
};

}  // namespace tarvek::cli
