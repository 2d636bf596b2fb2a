#include "tools/cli/job_progress.h"

#include <algorithm>
#include <utility>

namespace tarvek::cli {

JobProgress::JobProgress(std::vector<double> weights) : weights_(std::move(weights)) {
    for (const double weight : weights_) total_ += weight;
}

void JobProgress::begin(std::size_t index, std::function<double()> done) {
    const std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::min(index, weights_.size());
    done_ = std::move(done);
}

std::function<double()> JobProgress::share() {
    return [this] { return share_now(); };
}

double JobProgress::share_now() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (total_ <= 0) return -1;
    double done = 0;
    for (std::size_t index = 0; index < current_; ++index) done += weights_[index];
    if (current_ < weights_.size() && done_) {
        const double part = done_();
        if (part > 0) done += weights_[current_] * std::min(part, 1.0);
    }
    // Never back: a step's share may be unknown again once its file is
    // closed, before the next step begins.
    shown_ = std::max(shown_, done / total_);
    return shown_;
}

}  // namespace tarvek::cli
