#include "tools/cli/input_reads.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "tools/cli/image_input.h"
#include "tools/cli/progress.h"

namespace tarvek::cli {

InputReads::InputReads(const std::vector<const InputFile*>& inputs)
    : inputs_(inputs), done_(new std::atomic<bool>[inputs.size()]), results_(inputs.size(), image::ReadResult::ok) {
    for (std::size_t index = 0; index < inputs_.size(); ++index) {
        sizes_.push_back(static_cast<double>(file_size(inputs_[index]->path())));
        positions_.push_back(input_position(inputs_[index]->path()));
        done_[index] = false;
        total_ += sizes_.back();
    }
}

double InputReads::share() const {
    if (total_ <= 0) return -1;
    double read = 0;
    for (std::size_t index = 0; index < inputs_.size(); ++index) {
        if (done_[index]) {
            read += sizes_[index];
            continue;
        }
        const double position = positions_[index]();
        if (position > 0) read += position * sizes_[index];
    }
    return read / total_;
}

void InputReads::read_from(std::atomic<std::size_t>& next, const std::vector<image::HexReading*>& readings) {
    for (std::size_t index = next++; index < inputs_.size(); index = next++) {
        results_[index] = image::read_hex_file(inputs_[index]->path().c_str(), *readings[index]);
        done_[index] = true;
    }
}

bool InputReads::read(const Context& context, const Arguments& arguments,
                      const std::vector<image::HexReading*>& readings, std::string& error) {
    std::atomic<std::size_t> next{0};
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min(processors, inputs_.size());
    std::vector<std::thread> helpers;
    // This thread only waits: a thread started beside one that goes on
    // running was often left on the same processor for the whole read,
    // which then took as long as one read after the other (seen on
    // bench/run_segment_bench.py's merge).
    if (threads > 1) {
        try {
            for (std::size_t count = 0; count < threads; ++count)
                helpers.emplace_back([this, &next, &readings] { read_from(next, readings); });
        } catch (const std::exception&) {
            // Fewer threads than asked for: those there are, and this one, read the rest.
        }
    }
    for (std::thread& helper : helpers) helper.join();
    // What no helper read, all of it without helpers.
    read_from(next, readings);
    for (std::size_t index = 0; index < inputs_.size(); ++index)
        if (!check_reading(context, arguments, *inputs_[index], results_[index], *readings[index], error)) return false;
    return true;
}

}  // namespace tarvek::cli
