// A progress line for long work: "tarvek COMMAND: 42 %" on standard error,
// rewritten a few times a second, only when standard error is a terminal,
// only once the work has taken a second (TARVEK_PROGRESS_DELAY_MS changes
// that, for tests), never with --quiet. The line is cleared at the end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tarvek::cli {

class Progress {
public:
    // done() answers the share of the work done, 0 to 1, or below 0 when
    // it cannot tell now. It is called on a thread of the progress line.
    Progress(const std::string& label, bool quiet, std::function<double()> done);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

private:
    void show();
    void print_line(double share);

    std::string label_;
    std::function<double()> done_;
    std::mutex mutex_;
    std::condition_variable finished_signal_;
    bool finished_ = false;
    bool shown_ = false;
    std::thread thread_;
};

// The share of an output file written so far, against the size it will have.
std::function<double()> output_growth(const std::string& path, std::uint64_t expected_size);

// The share of an input file that this process has read so far, where the
// system tells (the position of an open descriptor on the file, natively);
// elsewhere unknown.
std::function<double()> input_position(const std::string& path);

}  // namespace tarvek::cli
