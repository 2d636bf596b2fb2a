/* What the consumer programs check: a few exports of every kind of argument
 * and result, called through the import library or the shared object they
 * were linked with. Uses nothing but tarvek.h, so that it also builds
 * without a C runtime. Returns 0, or the number of the first check that
 * failed. */
#ifndef TARVEK_CONSUMER_CHECKS_H
#define TARVEK_CONSUMER_CHECKS_H

#include "tarvek.h"

static int consumer_same_text(const char *left, const char *right) {
    while (*left != 0 && *left == *right) {
        ++left;
        ++right;
    }
    return *left == *right;
}

static int consumer_checks(void) {
    char path[TARVEK_DLL_PATH_SIZE] = {0};
    char message[64] = {0};
    uint8_t bits[2] = {0x80, 0x00};
    GetTarvekDllPath(path);
    if (path[0] == 0) return 1;
    if (readhex2("3C") != 0x3C) return 2;
    if (readhex('g') != 0xFF) return 3;
    if (reverse32(0x00000001u) != 0x80000000u) return 4;
    if (reverse16_bytes(0x1234) != 0x3412) return 5;
    if (IsBetween(5, 1, 9) != 1 || IsInRange(0, 0xFFFFFFFFu, 2) != 0) return 6;
    if (shiftright(9, 1, bits) != bits || bits[0] != 0x00 || bits[1] != 0x00) return 7;
    hexfile_errors(HEXFILE_OPEN_FAILED, message);
    if (!consumer_same_text(message, "Unable to open file for reading.")) return 8;
    if (readhexfiletobuffer("", 0, 0, 1, 0, 0) != HEXFILE_OPEN_FAILED) return 9;
    if (WaitWindow_Create("off until Tarvek_Enable") != 0) return 10;
    return 0;
}

#endif
