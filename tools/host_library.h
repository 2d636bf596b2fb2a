// The library as the command-line host uses it: loaded from beside the
// program (LoadLibraryA / dlopen) and its exports resolved by name into
// pointers of the header's exact types. Nothing links against the library.
#pragma once

#include <string>

#include "tarvek.h"

namespace tarvek::cli {

struct HostLibrary {
    decltype(&::GetTarvekDllPath) GetTarvekDllPath = nullptr;
    decltype(&::Tarvek_Enable) Tarvek_Enable = nullptr;
    decltype(&::readhexfiletobuffer) readhexfiletobuffer = nullptr;
    decltype(&::hexfile_errors) hexfile_errors = nullptr;
    decltype(&::writehexfilefrombuffer) writehexfilefrombuffer = nullptr;
    decltype(&::writehexfilestartaddress) writehexfilestartaddress = nullptr;
    decltype(&::readhexfilestartaddress) readhexfilestartaddress = nullptr;
    decltype(&::readhexfilechecksum) readhexfilechecksum = nullptr;
    decltype(&::readhexfilechecksum32) readhexfilechecksum32 = nullptr;
    decltype(&::LogStart) LogStart = nullptr;
    decltype(&::LogMessage) LogMessage = nullptr;
    decltype(&::LogTime) LogTime = nullptr;
    decltype(&::LogColor) LogColor = nullptr;
    decltype(&::ProgBar_Create) ProgBar_Create = nullptr;
    decltype(&::ProgBar_SetState) ProgBar_SetState = nullptr;
    decltype(&::ProgBar_CheckCancel) ProgBar_CheckCancel = nullptr;
    decltype(&::ProgBar_Close) ProgBar_Close = nullptr;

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
