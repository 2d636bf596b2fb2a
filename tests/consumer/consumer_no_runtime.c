/* The consumer linked as an MSVC toolchain links it, through Tarvek.lib,
 * with no C runtime: the exit status is the result of the checks. Compiled
 * for the MSVC ABI, it keeps the stack aligned to 4 bytes only, as such hosts
 * do, on its main thread and on a thread that CreateThread starts. */
#include <stddef.h>

#include "consumer_checks.h"

/* The compiler zeroes arrays with memset, which a program without a
 * runtime brings itself. */
void *memset(void *target, int value, size_t count) {
    volatile unsigned char *byte = (volatile unsigned char *)target;
    while (count-- > 0) *byte++ = (unsigned char)value;
    return target;
}

/* The few kernel32 functions it needs (kernel32.lib is made for it by
 * run_consumer.sh); no system header, as there is no SDK here. */
typedef unsigned long(__stdcall *consumer_thread_start)(void *parameter);
__declspec(dllimport) void *__stdcall CreateThread(void *attributes, size_t stack_size,
                                                   consumer_thread_start start, void *parameter,
                                                   unsigned long flags, unsigned long *thread_id);
__declspec(dllimport) unsigned long __stdcall WaitForSingleObject(void *handle, unsigned long milliseconds);
__declspec(dllimport) int __stdcall GetExitCodeThread(void *thread, unsigned long *exit_code);
__declspec(dllimport) int __stdcall CloseHandle(void *handle);

static unsigned long __stdcall hex_checks_on_a_thread(void *parameter) {
    (void)parameter;
    return (unsigned long)consumer_hex_checks("consumer-thread.hex");
}

int __cdecl consumer_entry(void) {
    unsigned long thread_result = 1;
    void *thread;
    const int failed = consumer_checks();
    if (failed != 0) return failed;
    thread = CreateThread(0, 0, hex_checks_on_a_thread, 0, 0, 0);
    if (thread == 0) return 40;
    if (WaitForSingleObject(thread, 60000) != 0 || !GetExitCodeThread(thread, &thread_result)) return 41;
    CloseHandle(thread);
    /* The thread's failed check, as a number of its own. */
    return thread_result == 0 ? 0 : 100 + (int)thread_result;
}
