// tarvek progress [TEXT] [--delay-ms N] [--hold-ms N]
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tools/cli/report.h"
#include "tools/commands/commands.h"

namespace tarvek::cli {

int run_progress(const Context& context, const Arguments& arguments) {
    const HostLibrary& library = context.library;
    const Command& command = context.command;
    if (arguments.positionals.size() > 1) return usage_error(command, "one TEXT at most");
    // Defaults go through the same parser as the user's text. The limits are one minute per step
    // and ten minutes for the hold.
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
        // The steady clock is not moved by changes of the system time, so the wait keeps its
        // length.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // The test comes at the end, so even a wait of 0 ms, the default hold, looks for a cancel
        // once.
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
        // Kept apart because the loop raises position once more before it sees the cancel.
        reached = position;
        if (position % 25 == 0) {
            std::printf("progress: %d %%\n", position);
            // Without the flush, a reader at the other end of a pipe would get the lines only when
            // the buffer is written out.
            std::fflush(stdout);
        }
        // The delay follows positions 0 to 99 and the hold follows 100, so the default of 20 ms
        // takes at least 2 seconds in all.
        cancelled = !wait(position < 100 ? *delay.value : *hold.value);
    }
    // Reached after a cancel as well as after a full run, so the dialog is closed in both cases.
    library.ProgBar_Close(dialog);
    if (cancelled) {
        std::printf("cancelled at %d %%\n", reached);
        return exit_cancelled;
    }
    return exit_success;
}

}  // namespace tarvek::cli
