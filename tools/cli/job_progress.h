// One progress line over a job of steps one after another (reading each
// input, then writing the output): each step counts by its weight (the
// bytes it handles, say), and the running step by its own share, which may
// be known only once it begins (the size of an output, for one).
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace tarvek::cli {

class JobProgress {
public:
    explicit JobProgress(std::vector<double> weights);
    JobProgress(const JobProgress&) = delete;
    JobProgress& operator=(const JobProgress&) = delete;

    // Step `index` runs from now on; done tells its share, 0 to 1, or below
    // 0 when it cannot tell.
    void begin(std::size_t index, std::function<double()> done);

    // For Progress: the share of the whole job. It refers to this object,
    // which must outlive the Progress that calls it.
    std::function<double()> share();

private:
    double share_now();

    std::mutex mutex_;
    std::vector<double> weights_;
    double total_ = 0;
    std::size_t current_ = 0;
    std::function<double()> done_;
    double shown_ = 0;  // the largest share answered so far
};

}  // namespace tarvek::cli
