// The library as the command-line host uses it: loaded from beside the
// program (LoadLibraryA / dlopen) and its exports resolved by name into
// pointers of the header's types for them. Nothing links against the library.
#pragma once

#include <string>

#include "tarvek.h"

namespace tarvek::cli {

struct HostLibrary {
    tarvek_GetTarvekDllPath_fn GetTarvekDllPath = nullptr;
    tarvek_Tarvek_Enable_fn Tarvek_Enable = nullptr;
    tarvek_readhexfiletobuffer_fn readhexfiletobuffer = nullptr;
    tarvek_hexfile_errors_fn hexfile_errors = nullptr;
    tarvek_writehexfilefrombuffer_fn writehexfilefrombuffer = nullptr;
    tarvek_writehexfilestartaddress_fn writehexfilestartaddress = nullptr;
    tarvek_readhexfilestartaddress_fn readhexfilestartaddress = nullptr;
    tarvek_readhexfilechecksum_fn readhexfilechecksum = nullptr;
    tarvek_readhexfilechecksum32_fn readhexfilechecksum32 = nullptr;
    tarvek_LogStart_fn LogStart = nullptr;
    tarvek_LogMessage_fn LogMessage = nullptr;
    tarvek_LogTime_fn LogTime = nullptr;
    tarvek_LogColor_fn LogColor = nullptr;
    tarvek_ProgBar_Create_fn ProgBar_Create = nullptr;
    tarvek_ProgBar_SetState_fn ProgBar_SetState = nullptr;
    tarvek_ProgBar_CheckCancel_fn ProgBar_CheckCancel = nullptr;
    tarvek_ProgBar_Close_fn ProgBar_Close = nullptr;

    // The message of a HEX result code, as the library words it.
    std::string message(int code) const;
    // The library's file as it reports it, and the version that file carries.
    std::string path() const;
    std::string version() const;
    // Where the library writes its debug log.
    std::string log_path() const;
};

// Loads the library beside this program; on failure, error says why and
// the result is null. The library stays loaded until the program ends.
const HostLibrary* load_host_library(std::string& error);

}  // namespace tarvek::cli
