// A progress line for long work: "tarvek COMMAND: 42 %" on standard error,
// rewritten a few times a second, only when standard error is a terminal,
// only once the work has taken a second (TARVEK_PROGRESS_DELAY_MS changes
// that, for tests), never with --quiet. The line is cleared at the end.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvek::cli {

class Progress {
public:
    // done() answers the share of the work done, 0 to 1, or below 0 when
    // it cannot tell now. It is called on a thread of the progress line.
    Progress(const std::string& label, bool quiet, std::function<double()> done);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

    // Shows the share at once where the line shows already: a new phase of
    // the work has begun, which the next tick would show late or, for a
    // short phase, not at all.
    void refresh();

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

// One progress line over a job of phases in a row (reading a file, then
// writing an image): each phase has a weight, what it is expected to cost
// against the others, and tells its own share while it runs. The line shows
// the share of the whole job, and never goes back.
class PhasedProgress {
public:
    // A weight may be 0 until it is known (weigh).
    PhasedProgress(const std::string& label, bool quiet, const std::vector<double>& weights);
    PhasedProgress(const PhasedProgress&) = delete;
    PhasedProgress& operator=(const PhasedProgress&) = delete;

    // Phase index weighs weight after all, as found out by those before it.
    void weigh(std::size_t index, double weight);
    // Phase index begins, those before it done; share answers as done()
    // does for Progress (below 0 while it cannot tell).
    void begin(std::size_t index, std::function<double()> share);
    // The last phase is done: the line shows 100 % before it is cleared.
    void finish();

private:
    double done();

    std::mutex mutex_;
    std::vector<double> weights_;
    std::size_t phase_ = 0;
    std::function<double()> phase_share_;
    bool finished_ = false;
    double shown_ = 0;
    Progress progress_;  // last: its thread asks done() from the start, and is joined before the rest goes
};

// The share of an output file written so far, against the size it will have.
std::function<double()> output_growth(const std::string& path, std::uint64_t expected_size);

// The share of an input file that this process has read so far, where the
// system tells (the position of an open descriptor on the file, natively);
// elsewhere unknown.
std::function<double()> input_position(const std::string& path);

}  // namespace tarvek::cli
