#include "tools/cli/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tools/cli/files.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarvek::cli {

namespace {

std::chrono::milliseconds delay_before_showing() {
    const char* configured = std::getenv("TARVEK_PROGRESS_DELAY_MS");
    // Text that is no number reads as 0, which means no delay.
    return std::chrono::milliseconds(configured != nullptr ? std::atoi(configured) : 1000);
}

constexpr std::chrono::milliseconds update_interval{250};

std::int64_t size_of(const std::string& path) {
#if defined(_WIN32)
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    // The low half is unsigned, so it widens without its top bit spreading into the high half.
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
#else
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
#endif
}

}  // namespace

Progress::Progress(const std::string& label, bool quiet, std::function<double()> done)
    : label_(label), done_(std::move(done)) {
    if (quiet || !standard_error_is_terminal()) return;
    // Without a delay the work has taken long enough already: the first line
    // shows at once, before the work begins.
    if (delay_before_showing().count() <= 0) print_line(0);
    thread_ = std::thread([this] { show(); });
}

void Progress::print_line(double share) {
    const int percent = share >= 1 ? 100 : static_cast<int>(share * 100);
    // The cursor goes back to the start of the line: a warning that the
    // work prints meanwhile replaces the line instead of running on after it.
    std::fprintf(stderr, "\r%s: %3d %%\r", label_.c_str(), percent);
    std::fflush(stderr);
    shown_ = true;
}

Progress::~Progress() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that show cannot miss it between testing finished_ and going to
        // sleep.
        finished_ = true;
    }
    finished_signal_.notify_all();
    thread_.join();
    // Comes after the join, so no other thread uses shown_ now. The line is 7 characters longer
    // than the label (colon, space, three for the number, space, percent sign), which 8 more
    // blanks cover.
    if (shown_) std::fprintf(stderr, "\r%*s\r", static_cast<int>(label_.size() + 8), "");
}

void Progress::refresh() {
    if (!thread_.joinable()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shown_) return;
    const double share = done_();
    if (share >= 0) print_line(share);
}

void Progress::show() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (finished_signal_.wait_for(lock, delay_before_showing(), [this] { return finished_; })) return;
    do {
        const double share = done_();
        if (share >= 0) print_line(share);
    } while (!finished_signal_.wait_for(lock, update_interval, [this] { return finished_; }));
}

namespace {

// The share of a job at a phase: the phases before it whole, phase_share
// (0 to 1; below 0 for unknown, counted as 0) of this one.
double job_share(const std::vector<double>& weights, std::size_t phase, double phase_share) {
    if (weights.empty()) return -1;
    phase = std::min(phase, weights.size() - 1);
    double total = 0;
    double before = 0;
    for (std::size_t index = 0; index < weights.size(); ++index) {
        total += weights[index];
        if (index < phase) before += weights[index];
    }
    const double share = phase_share < 0 ? 0 : std::min(phase_share, 1.0);
    // Phases that weigh nothing at all share the line evenly.
    if (total <= 0) return (static_cast<double>(phase) + share) / static_cast<double>(weights.size());
    return (before + weights[phase] * share) / total;
}

std::vector<double> no_negative(std::vector<double> weights) {
    for (double& weight : weights) weight = std::max(weight, 0.0);
    return weights;
}

}  // namespace

// Every member is set before progress_ starts its thread: nothing is
// written in the body.
PhasedProgress::PhasedProgress(const std::string& label, bool quiet, const std::vector<double>& weights)
    : weights_(no_negative(weights)), progress_(label, quiet, [this] { return done(); }) {}

void PhasedProgress::weigh(std::size_t index, double weight) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < weights_.size()) weights_[index] = std::max(weight, 0.0);
}

void PhasedProgress::begin(std::size_t index, std::function<double()> share) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        phase_ = index;
        phase_share_ = std::move(share);
    }
    progress_.refresh();
}

void PhasedProgress::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
    }
    progress_.refresh();
}

double PhasedProgress::done() {
    std::lock_guard<std::mutex> lock(mutex_);
    const double share = finished_ ? 1 : job_share(weights_, phase_, phase_share_ ? phase_share_() : -1);
    // A phase's own measure may step back (a reader that seeks), or a later
    // weight may shrink the share of the phases before: the line does not.
    shown_ = std::max(shown_, share);
    return shown_;
}

std::function<double()> output_growth(const std::string& path, std::uint64_t expected_size) {
    return [path, expected_size]() -> double {
        if (expected_size == 0) return -1;
        const std::int64_t size = size_of(path);
        if (size < 0) return 0;  // not begun yet
        return static_cast<double>(size) / static_cast<double>(expected_size);
    };
}

std::function<double()> input_position(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return [] { return -1.0; };
#else
    struct stat input {};
    const std::int64_t total = stat(path.c_str(), &input) == 0 ? static_cast<std::int64_t>(input.st_size) : -1;
    return [input, total]() -> double {
        if (total <= 0) return -1;
        // The library's descriptor on the file: its position is how far it
        // read. The file is known by its inode, whatever its name (a copy of
        // standard input has none); the tool's own descriptor on such a copy
        // is open for writing too. Only /proc is asked, never a descriptor
        // itself, which another thread may be opening or closing meanwhile.
        DIR* folder = opendir("/proc/self/fd");
        if (folder == nullptr) return -1;
        double share = -1;
        while (const dirent* entry = readdir(folder)) {
            struct stat open_file {};
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9' ||
                stat((std::string("/proc/self/fd/") + entry->d_name).c_str(), &open_file) != 0 ||
                open_file.st_dev != input.st_dev || open_file.st_ino != input.st_ino)
                continue;
            std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
            std::string key;
            long long position = -1;
            unsigned long flags = O_WRONLY;
            while (info >> key) {
                if (key == "pos:") info >> position;
                if (key == "flags:") info >> std::oct >> flags >> std::dec;
            }
            if (position >= 0 && (flags & O_ACCMODE) == O_RDONLY)
                share = static_cast<double>(position) / static_cast<double>(total);
        }
        closedir(folder);
        return share;
    };
#endif
}

}  // namespace tarvek::cli
