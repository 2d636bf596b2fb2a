// The library as a host sees it: the built file is loaded (LoadLibraryA or
// dlopen) and every export is resolved by name into a pointer of the exact
// type the public header declares.
#pragma once

#include <string>
#include <vector>

#include "tarvek.h"

namespace tarvek::test {

struct Exports {
    // module host
    decltype(&::GetTarvekDllPath) GetTarvekDllPath;
    decltype(&::Tarvek_Enable) Tarvek_Enable;
    decltype(&::Tarvek_Disable) Tarvek_Disable;
    // hex digits
    decltype(&::readhex) readhex;
    decltype(&::readhex2) readhex2;
    decltype(&::readhex2_checked) readhex2_checked;

    // HEX images: reader and writer
    decltype(&::readhexfiletobuffer) readhexfiletobuffer;
    decltype(&::hexfile_errors) hexfile_errors;
    decltype(&::writehexfilefrombuffer) writehexfilefrombuffer;
    decltype(&::writehexfilestartaddress) writehexfilestartaddress;

    // HEX images: start address and checksums
    decltype(&::readhexfilestartaddress) readhexfilestartaddress;
    decltype(&::readhexfilechecksum) readhexfilechecksum;
    decltype(&::readhexfilechecksum32) readhexfilechecksum32;

    // bits, bytes and words

    // debug log

    // wait window, wait cursor and progress dialog

    // timer, random numbers, system queries, stack scrub
};

// Loads the library on first use and resolves every export; a missing file
// or export ends the test program with a message.
const Exports& library();

// The module handle (HMODULE / dlopen handle) of the loaded library.
void* library_handle();

// The names that library() resolved, in the order of Exports.
const std::vector<std::string>& export_names();

}  // namespace tarvek::test
