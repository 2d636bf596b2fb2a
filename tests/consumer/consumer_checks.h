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

/* The address's byte in the image that consumer_hex_checks writes: 64 bytes
 * at 0xFFE0..0x1001F, across a 64 KiB boundary, 0xFF elsewhere (as the
 * checksums count what a block with data leaves undefined). */
#define CONSUMER_FIRST 0x0000FFE0u
#define CONSUMER_COUNT 64u
static uint8_t consumer_byte(uint32_t address) {
    const uint32_t index = address - CONSUMER_FIRST;
    return index < CONSUMER_COUNT ? (uint8_t)(index * 7u + 3u) : 0xFF;
}

/* Both sums over the two blocks that hold the data, worked out byte by byte
 * from consumer_byte: the whole address space sums the same, since no other
 * block has data. */
static uint32_t consumer_byte_sum(void) {
    uint32_t sum = 0, address;
    for (address = 0; address < 0x20000u; ++address) sum += consumer_byte(address);
    return sum;
}
static uint32_t consumer_word_sum(void) {
    uint32_t sum = 0, address;
    for (address = 0; address < 0x20000u; address += 4)
        sum += ((uint32_t)consumer_byte(address) << 24) | ((uint32_t)consumer_byte(address + 1) << 16) |
               ((uint32_t)consumer_byte(address + 2) << 8) | consumer_byte(address + 3);
    return sum;
}

/* Every HEX export on a file of its own, which must not exist yet: records of
 * 16 bytes (the long records that the reader and the sums take in wide
 * steps), a start address, then the reads and both sums over one block and
 * over the whole address space. Returns 0 or the number of the first check
 * that failed, from 21 on. */
static int consumer_hex_checks(const char *file_name) {
    uint8_t data[CONSUMER_COUNT];
    uint8_t image[0x80];
    uint32_t index, lowest = 0, highest = 0, start = 0, block_sum = 0;
    for (index = 0; index < CONSUMER_COUNT; ++index) data[index] = consumer_byte(CONSUMER_FIRST + index);
    if (writehexfilefrombuffer(file_name, data, CONSUMER_FIRST, CONSUMER_FIRST + CONSUMER_COUNT, 0xFF) != 0)
        return 21;
    if (writehexfilestartaddress(file_name, 0x0800A5C3u) != 0) return 22;
    for (index = 0; index < sizeof image; ++index) image[index] = 0xEE;
    if (readhexfiletobuffer(file_name, image, CONSUMER_FIRST - 0x20, CONSUMER_FIRST + 0x5F, &lowest, &highest) !=
        HEXFILE_OK)
        return 23;
    if (lowest != CONSUMER_FIRST || highest != CONSUMER_FIRST + CONSUMER_COUNT - 1) return 24;
    for (index = 0; index < sizeof image; ++index) {
        const uint32_t address = CONSUMER_FIRST - 0x20 + index;
        const uint32_t offset = address - CONSUMER_FIRST;
        if (image[index] != (offset < CONSUMER_COUNT ? consumer_byte(address) : 0xEE)) return 25;
    }
    if (readhexfilestartaddress(file_name, &start) != HEXFILE_OK || start != 0x0800A5C3u) return 26;
    for (index = 0; index < 0x20; ++index) block_sum += data[index];
    if (readhexfilechecksum(file_name, CONSUMER_FIRST, 0xFFFF) != block_sum) return 27;
    if (readhexfilechecksum(file_name, 0, 0xFFFFFFFFu) != consumer_byte_sum()) return 28;
    if (readhexfilechecksum32(file_name, 0, 0x1FFFF) != consumer_word_sum()) return 29;
    if (readhexfilechecksum32(file_name, 0, 0xFFFFFFFFu) != consumer_word_sum()) return 30;
    return 0;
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
    return consumer_hex_checks("consumer-main.hex");
}

#endif
