/* A host that links the library, compiled (not linked) by
 * compile_header.sh in every C and C++ mode the header supports. Each
 * function is stored in a pointer of its tarvek_*_fn type, so a pointer type
 * that differs from the function's declaration (an argument, the result, the
 * calling convention, noexcept) stops the compile: warnings are errors there. */
#include "tarvek.h"

#if TARVEK_VERSION_MAJOR != 1 || TARVEK_VERSION_MINOR < 2
#error "this host needs Tarvek 1.2 or later"
#endif

/* Takes the address of each library function it lists and stores it in one struct, so that the
   compiler compares the function's declaration with its pointer type. take_linked_exports does
   this by plain assignment. library_answers instead calls two of the functions directly, with
   arrays sized by the header's constants. The two share no state and can run in either order; the
   struct belongs to the caller that passes it in. */
struct linked_exports {
    tarvek_GetTarvekDllPath_fn GetTarvekDllPath;
    tarvek_Tarvek_Enable_fn Tarvek_Enable;
    tarvek_Tarvek_Disable_fn Tarvek_Disable;
    tarvek_readhex_fn readhex;
    tarvek_readhex2_fn readhex2;
    tarvek_readhex2_checked_fn readhex2_checked;
    tarvek_readhexfiletobuffer_fn readhexfiletobuffer;
    tarvek_hexfile_errors_fn hexfile_errors;
    tarvek_writehexfilefrombuffer_fn writehexfilefrombuffer;
    tarvek_writehexfilestartaddress_fn writehexfilestartaddress;
    tarvek_readhexfilestartaddress_fn readhexfilestartaddress;
    tarvek_readhexfilechecksum_fn readhexfilechecksum;
    tarvek_readhexfilechecksum32_fn readhexfilechecksum32;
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
    tarvek_LogStart_fn LogStart;
    tarvek_LogStop_fn LogStop;
    tarvek_LogMessage_fn LogMessage;
    tarvek_LogChar_fn LogChar;
    tarvek_LogTime_fn LogTime;
    tarvek_LogColor_fn LogColor;
    tarvek_WaitWindow_Create_fn WaitWindow_Create;
    tarvek_WaitWindow_Close_fn WaitWindow_Close;
    tarvek_SetWaitCursor_fn SetWaitCursor;
    tarvek_StopWaitCursor_fn StopWaitCursor;
    tarvek_ProgBar_Create_fn ProgBar_Create;
    tarvek_ProgBar_SetState_fn ProgBar_SetState;
    tarvek_ProgBar_CheckCancel_fn ProgBar_CheckCancel;
    tarvek_ProgBar_Close_fn ProgBar_Close;
    tarvek_Seconds_Timer_fn Seconds_Timer;
    tarvek_Seconds_Timer_NoReset_fn Seconds_Timer_NoReset;
    tarvek_GetRandChar_fn GetRandChar;
    tarvek_GetRandInt_fn GetRandInt;
    tarvek_memclean_fn memclean;
    tarvek_IsWinNT_fn IsWinNT;
    tarvek_IsWinVista_fn IsWinVista;
};

/* Both functions have external linkage, so they are declared before they are defined: a C compiler
   asked to warn about a missing prototype would otherwise complain, and a warning stops this
   compile. */
void take_linked_exports(struct linked_exports *exports);
int library_answers(void);

/* Calls nothing in the library, only takes addresses. The pointer must refer to a writable struct,
   as it is used without a null test. */
void take_linked_exports(struct linked_exports *exports) {
    /* No cast here or below: a cast would silence the very mismatch the assignment is there to
       show. The member may share the function's name because members have a scope of their own. A
       new export needs both a member and an assignment; a member left unassigned would still
       compile and keep whatever the caller's struct held. */
    exports->GetTarvekDllPath = GetTarvekDllPath;
    exports->Tarvek_Enable = Tarvek_Enable;
    exports->Tarvek_Disable = Tarvek_Disable;
    exports->readhex = readhex;
    exports->readhex2 = readhex2;
    exports->readhex2_checked = readhex2_checked;
    exports->readhexfiletobuffer = readhexfiletobuffer;
    exports->hexfile_errors = hexfile_errors;
    exports->writehexfilefrombuffer = writehexfilefrombuffer;
    exports->writehexfilestartaddress = writehexfilestartaddress;
    exports->readhexfilestartaddress = readhexfilestartaddress;
    exports->readhexfilechecksum = readhexfilechecksum;
    exports->readhexfilechecksum32 = readhexfilechecksum32;
    exports->shiftleft = shiftleft;
    exports->shiftright = shiftright;
    exports->reverse = reverse;
    exports->reverse_bytes = reverse_bytes;
    exports->reverse8 = reverse8;
    exports->reverse16 = reverse16;
    exports->reverse32 = reverse32;
    exports->reverse16_bytes = reverse16_bytes;
    exports->reverse32_bytes = reverse32_bytes;
    exports->IsBetween = IsBetween;
    exports->IsInRange = IsInRange;
    exports->LogStart = LogStart;
    exports->LogStop = LogStop;
    exports->LogMessage = LogMessage;
    exports->LogChar = LogChar;
    exports->LogTime = LogTime;
    exports->LogColor = LogColor;
    exports->WaitWindow_Create = WaitWindow_Create;
    exports->WaitWindow_Close = WaitWindow_Close;
    exports->SetWaitCursor = SetWaitCursor;
    exports->StopWaitCursor = StopWaitCursor;
    exports->ProgBar_Create = ProgBar_Create;
    exports->ProgBar_SetState = ProgBar_SetState;
    exports->ProgBar_CheckCancel = ProgBar_CheckCancel;
    exports->ProgBar_Close = ProgBar_Close;
    exports->Seconds_Timer = Seconds_Timer;
    exports->Seconds_Timer_NoReset = Seconds_Timer_NoReset;
    exports->GetRandChar = GetRandChar;
    exports->GetRandInt = GetRandInt;
    exports->memclean = memclean;
    exports->IsWinNT = IsWinNT;
    exports->IsWinVista = IsWinVista;
}

/* The buffer sizes are constants a host can size its arrays with. */
int library_answers(void) {
    /* Neither array is initialised, so the test at the end depends on both calls having stored at
       least a first character. */
    char path[TARVEK_DLL_PATH_SIZE];
    char message[HEXFILE_MESSAGE_SIZE];
    GetTarvekDllPath(path);
    hexfile_errors(HEXFILE_NO_DATA, message);
    /* Gives 1 for success, the opposite sense of consumer_checks, where 0 means that all went
       well. An empty text starts with its terminating 0, so a filled path with an empty message
       gives 1 && 0, which is 0. */
    return path[0] != 0 && message[0] != 0;
}
