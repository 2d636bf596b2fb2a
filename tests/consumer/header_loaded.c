/* A host that loads the library by name, compiled (not linked) by
 * compile_header.sh in every C and C++ mode the header supports. With
 * TARVEK_NO_PROTOTYPES the functions are not declared, so the host's own
 * pointers carry their names and its calls read as calls of the library. */
#define TARVEK_NO_PROTOTYPES
#include "tarvek.h"

/* Reaches the library through pointers that are filled at run time. bind_exports passes
   find_export a name and the address of the pointer to fill; check_loaded_library runs that first,
   then tests the three pointers it needs and calls through them. The pointers are static, so they
   start as null and are shared by both functions, and a call through one before binding would go
   through a null pointer. */
static tarvek_GetTarvekDllPath_fn GetTarvekDllPath;
static tarvek_Tarvek_Enable_fn Tarvek_Enable;
static tarvek_Tarvek_Disable_fn Tarvek_Disable;
static tarvek_readhex_fn readhex;
static tarvek_readhex2_fn readhex2;
static tarvek_readhex2_checked_fn readhex2_checked;
static tarvek_readhexfiletobuffer_fn readhexfiletobuffer;
static tarvek_hexfile_errors_fn hexfile_errors;
static tarvek_writehexfilefrombuffer_fn writehexfilefrombuffer;
static tarvek_writehexfilestartaddress_fn writehexfilestartaddress;
static tarvek_readhexfilestartaddress_fn readhexfilestartaddress;
static tarvek_readhexfilechecksum_fn readhexfilechecksum;
static tarvek_readhexfilechecksum32_fn readhexfilechecksum32;
static tarvek_shiftleft_fn shiftleft;
static tarvek_shiftright_fn shiftright;
static tarvek_reverse_fn reverse;
static tarvek_reverse_bytes_fn reverse_bytes;
static tarvek_reverse8_fn reverse8;
static tarvek_reverse16_fn reverse16;
static tarvek_reverse32_fn reverse32;
static tarvek_reverse16_bytes_fn reverse16_bytes;
static tarvek_reverse32_bytes_fn reverse32_bytes;
static tarvek_IsBetween_fn IsBetween;
static tarvek_IsInRange_fn IsInRange;
static tarvek_LogStart_fn LogStart;
static tarvek_LogStop_fn LogStop;
static tarvek_LogMessage_fn LogMessage;
static tarvek_LogChar_fn LogChar;
static tarvek_LogTime_fn LogTime;
static tarvek_LogColor_fn LogColor;
static tarvek_WaitWindow_Create_fn WaitWindow_Create;
static tarvek_WaitWindow_Close_fn WaitWindow_Close;
static tarvek_SetWaitCursor_fn SetWaitCursor;
static tarvek_StopWaitCursor_fn StopWaitCursor;
static tarvek_ProgBar_Create_fn ProgBar_Create;
static tarvek_ProgBar_SetState_fn ProgBar_SetState;
static tarvek_ProgBar_CheckCancel_fn ProgBar_CheckCancel;
static tarvek_ProgBar_Close_fn ProgBar_Close;
static tarvek_Seconds_Timer_fn Seconds_Timer;
static tarvek_Seconds_Timer_NoReset_fn Seconds_Timer_NoReset;
static tarvek_GetRandChar_fn GetRandChar;
static tarvek_GetRandInt_fn GetRandInt;
static tarvek_memclean_fn memclean;
static tarvek_IsWinNT_fn IsWinNT;
static tarvek_IsWinVista_fn IsWinVista;

/* The host's lookup (GetProcAddress, dlsym): stores the address of the
 * export called name in the pointer at slot, or null when there is none. */
void find_export(const char *name, void *slot);
/* Declared ahead of its definition because it is visible outside this file; bind_exports is static
   and needs no such prototype. */
int check_loaded_library(void);

/* Returns nothing and keeps no count of failures: a name that was not found shows only as a null
   pointer, which the caller has to test before the call. Running it again repeats each lookup and
   overwrites the pointers. */
static void bind_exports(void) {
    /* The address of the pointer is passed, not its value, so that find_export can write to it; it
       converts to void * without a cast in both C and C++. That conversion drops the type, so name
       and variable must be matched by hand: "reverse16" paired with &reverse32 would compile and
       then be called with the wrong argument type. */
    find_export("GetTarvekDllPath", &GetTarvekDllPath);
    find_export("Tarvek_Enable", &Tarvek_Enable);
    find_export("Tarvek_Disable", &Tarvek_Disable);
    find_export("readhex", &readhex);
    find_export("readhex2", &readhex2);
    find_export("readhex2_checked", &readhex2_checked);
    find_export("readhexfiletobuffer", &readhexfiletobuffer);
    find_export("hexfile_errors", &hexfile_errors);
    find_export("writehexfilefrombuffer", &writehexfilefrombuffer);
    find_export("writehexfilestartaddress", &writehexfilestartaddress);
    find_export("readhexfilestartaddress", &readhexfilestartaddress);
    find_export("readhexfilechecksum", &readhexfilechecksum);
    find_export("readhexfilechecksum32", &readhexfilechecksum32);
    find_export("shiftleft", &shiftleft);
    find_export("shiftright", &shiftright);
    find_export("reverse", &reverse);
    find_export("reverse_bytes", &reverse_bytes);
    find_export("reverse8", &reverse8);
    find_export("reverse16", &reverse16);
    find_export("reverse32", &reverse32);
    find_export("reverse16_bytes", &reverse16_bytes);
    find_export("reverse32_bytes", &reverse32_bytes);
    find_export("IsBetween", &IsBetween);
    find_export("IsInRange", &IsInRange);
    find_export("LogStart", &LogStart);
    find_export("LogStop", &LogStop);
    find_export("LogMessage", &LogMessage);
    find_export("LogChar", &LogChar);
    find_export("LogTime", &LogTime);
    find_export("LogColor", &LogColor);
    find_export("WaitWindow_Create", &WaitWindow_Create);
    find_export("WaitWindow_Close", &WaitWindow_Close);
    find_export("SetWaitCursor", &SetWaitCursor);
    find_export("StopWaitCursor", &StopWaitCursor);
    find_export("ProgBar_Create", &ProgBar_Create);
    find_export("ProgBar_SetState", &ProgBar_SetState);
    find_export("ProgBar_CheckCancel", &ProgBar_CheckCancel);
    find_export("ProgBar_Close", &ProgBar_Close);
    find_export("Seconds_Timer", &Seconds_Timer);
    find_export("Seconds_Timer_NoReset", &Seconds_Timer_NoReset);
    find_export("GetRandChar", &GetRandChar);
    find_export("GetRandInt", &GetRandInt);
    find_export("memclean", &memclean);
    find_export("IsWinNT", &IsWinNT);
    find_export("IsWinVista", &IsWinVista);
}

/* 0 when the library answers as it should, else the number of the check. */
int check_loaded_library(void) {
    char message[HEXFILE_MESSAGE_SIZE];
    /* Has to come before the tests below, since until then the pointers are still null. */
    bind_exports();
    /* Tests just the pointers called below, and returns before any of them is used. Another export
       that was not found leaves its pointer null without failing this check. */
    if (!readhex || !hexfile_errors || !IsInRange) return 1;
    if (readhex('A') != 10) return 2;
    hexfile_errors(HEXFILE_OPEN_FAILED, message);
    /* One letter is enough to show that a text was written; it is the first of "Unable to open
       file for reading.", which consumer_checks.h compares in full for the same code. */
    if (message[0] != 'U') return 3;
    /* The range ends exactly at the top of the 32-bit space. The value lies 0xFF above the start,
       which is less than the length 0x100, so it is inside. Comparing it with start + length in 32
       bits would fail, because 0xFFFFFF00 + 0x100 wraps to 0. */
    if (IsInRange(0xFFFFFFFFu, 0xFFFFFF00u, 0x100) != 1) return 4;
    return 0;
}
