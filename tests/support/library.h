// The library as a host sees it: the built file is loaded (LoadLibraryA or
// dlopen) and every export is resolved by name into a pointer of the type the
// public header gives a host for it (tarvek_<name>_fn).
#pragma once

#include <string>
#include <vector>

#include "tarvek.h"

namespace tarvek::test {

struct Exports {
    // module host
    tarvek_GetTarvekDllPath_fn GetTarvekDllPath;
    tarvek_Tarvek_Enable_fn Tarvek_Enable;
    tarvek_Tarvek_Disable_fn Tarvek_Disable;
    // hex digits
    tarvek_readhex_fn readhex;
    tarvek_readhex2_fn readhex2;
    tarvek_readhex2_checked_fn readhex2_checked;

    // HEX images: reader and writer
    tarvek_readhexfiletobuffer_fn readhexfiletobuffer;
    tarvek_hexfile_errors_fn hexfile_errors;
    tarvek_writehexfilefrombuffer_fn writehexfilefrombuffer;
    tarvek_writehexfilestartaddress_fn writehexfilestartaddress;

    // HEX images: start address and checksums
    tarvek_readhexfilestartaddress_fn readhexfilestartaddress;
    tarvek_readhexfilechecksum_fn readhexfilechecksum;
    tarvek_readhexfilechecksum32_fn readhexfilechecksum32;

    // bits, bytes and words
    tarvek_shiftleft_fn shiftleft;
    tarvek_shiftright_fn shiftright;
    tarvek_reverse_fn reverse;
    tarvek_reverse_bytes_fn reverse_bytes;
    tarvek_reverse8_fn reverse8;
    tarvek_reverse16_fn reverse16;
    tarvek_reverse32_fn reverse32;
    tarvek_reverse16_bytes_fn reverse16_bytes;
    tarvek_reverse32_bytes_fn reverse32_bytes;
    tarvek_IsBetween_fn IsBetween;
    tarvek_IsInRange_fn IsInRange;

    // debug log
    tarvek_LogStart_fn LogStart;
    tarvek_LogStop_fn LogStop;
    tarvek_LogMessage_fn LogMessage;
    tarvek_LogChar_fn LogChar;
    tarvek_LogTime_fn LogTime;
    tarvek_LogColor_fn LogColor;

    // wait window, wait cursor and progress dialog
    tarvek_WaitWindow_Create_fn WaitWindow_Create;
    tarvek_WaitWindow_Close_fn WaitWindow_Close;
    tarvek_SetWaitCursor_fn SetWaitCursor;
    tarvek_StopWaitCursor_fn StopWaitCursor;
    tarvek_ProgBar_Create_fn ProgBar_Create;
    tarvek_ProgBar_SetState_fn ProgBar_SetState;
    tarvek_ProgBar_CheckCancel_fn ProgBar_CheckCancel;
    tarvek_ProgBar_Close_fn ProgBar_Close;

    // timer, random numbers, system queries, stack scrub
    tarvek_Seconds_Timer_fn Seconds_Timer;
    tarvek_Seconds_Timer_NoReset_fn Seconds_Timer_NoReset;
    tarvek_GetRandChar_fn GetRandChar;
    tarvek_GetRandInt_fn GetRandInt;
    tarvek_memclean_fn memclean;
    tarvek_IsWinNT_fn IsWinNT;
    tarvek_IsWinVista_fn IsWinVista;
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
