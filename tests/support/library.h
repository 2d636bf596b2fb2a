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
    decltype(&::shiftleft) shiftleft;
    decltype(&::shiftright) shiftright;
    decltype(&::reverse) reverse;
    decltype(&::reverse_bytes) reverse_bytes;
    decltype(&::reverse8) reverse8;
    decltype(&::reverse16) reverse16;
    decltype(&::reverse32) reverse32;
    decltype(&::reverse16_bytes) reverse16_bytes;
    decltype(&::reverse32_bytes) reverse32_bytes;
    decltype(&::IsBetween) IsBetween;
    decltype(&::IsInRange) IsInRange;

    // debug log
    decltype(&::LogStart) LogStart;
    decltype(&::LogStop) LogStop;
    decltype(&::LogMessage) LogMessage;
    decltype(&::LogChar) LogChar;
    decltype(&::LogTime) LogTime;
    decltype(&::LogColor) LogColor;

    // wait window, wait cursor and progress dialog
    decltype(&::WaitWindow_Create) WaitWindow_Create;
    decltype(&::WaitWindow_Close) WaitWindow_Close;
    decltype(&::SetWaitCursor) SetWaitCursor;
    decltype(&::StopWaitCursor) StopWaitCursor;
    decltype(&::ProgBar_Create) ProgBar_Create;
    decltype(&::ProgBar_SetState) ProgBar_SetState;
    decltype(&::ProgBar_CheckCancel) ProgBar_CheckCancel;
    decltype(&::ProgBar_Close) ProgBar_Close;

    // timer, random numbers, system queries, stack scrub
    decltype(&::Seconds_Timer) Seconds_Timer;
    decltype(&::Seconds_Timer_NoReset) Seconds_Timer_NoReset;
    decltype(&::GetRandChar) GetRandChar;
    decltype(&::GetRandInt) GetRandInt;
    decltype(&::memclean) memclean;
    decltype(&::IsWinNT) IsWinNT;
    decltype(&::IsWinVista) IsWinVista;
};

// Loads the library on first use and resolves every export; a missing file
// or export ends the test program with a message.
const Exports& library();

// The file library() loads, as the build names it.
const char* library_file_name();

// The module handle (HMODULE / dlopen handle) of the loaded library.
void* library_handle();

// Unloads the library that library() loaded, as a host ends with it; the
// exports of library() must not be called after it.
void unload_library();

// Loads and unloads the library file by itself, outside library(): for
// tests of what loading and unloading do. Null when it cannot be loaded.
void* load_library_file();
void unload_library_file(void* handle);
// The export `name` of a handle from load_library_file, or null.
void* library_export(void* handle, const char* name);

// The names that library() resolved, in the order of Exports.
const std::vector<std::string>& export_names();

}  // namespace tarvek::test
