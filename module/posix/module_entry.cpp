// The native module entry: a shared object cannot refuse its own load, so a
// failed start leaves the framework wound down and the exports that need it
// (the windows) inert.
#include "framework/win_app.h"
#include "log/debug_log.h"

namespace {

struct ModuleEntry {
    ModuleEntry() noexcept {
        // Any address inside the library identifies it to the loader.
        tarvek::framework::module_enter(reinterpret_cast<void*>(&anchor));
    }
    // At dlclose and at the end of the process alike: the C library flushes
    // its streams only after the shared objects' destructors have run, so
    // closing here is safe in both cases.
    ~ModuleEntry() {
        tarvek::log::close_at_unload();
        tarvek::framework::module_leave();
    }
    static void anchor() noexcept {}
};

ModuleEntry module_entry;

}  // namespace
