/* The consumer linked as an MSVC toolchain links it, through Tarvek.lib,
 * with no C runtime: the exit status is the result of the checks. */
#include <stddef.h>

#include "consumer_checks.h"

/* The compiler zeroes arrays with memset, which a program without a
 * runtime brings itself. */
void *memset(void *target, int value, size_t count) {
    volatile unsigned char *byte = (volatile unsigned char *)target;
    while (count-- > 0) *byte++ = (unsigned char)value;
    return target;
}

int __cdecl consumer_entry(void) { return consumer_checks(); }
