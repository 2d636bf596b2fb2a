/* A host linked against the installed library (not loading it itself). */
#include <stdio.h>

#include "consumer_checks.h"

int main(void) {
    char path[TARVEK_DLL_PATH_SIZE];
    const int failed = consumer_checks();
    GetTarvekDllPath(path);
    if (failed != 0) {
        printf("consumer: check %d failed (library %s)\n", failed, path);
        return 1;
    }
    printf("consumer: linked with %s, every check passed\n", path);
    return 0;
}
