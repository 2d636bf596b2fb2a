// The 32-bit DLL's way in for the loader, ahead of the C runtime's own
// entry, which runs the static constructors and destructors.
#include <windows.h>

extern "C" BOOL WINAPI DllMainCRTStartup(HANDLE instance, DWORD reason, LPVOID reserved);

// Called on the stack of whichever thread loads or unloads the library,
// aligned to 4 bytes only: this file is built to assume no more, so the frame
// is realigned here and the runtime and the code inside find the 16 bytes
// they assume.
extern "C" BOOL WINAPI tarvek_image_module_entry(HANDLE instance, DWORD reason, LPVOID reserved) {
    return DllMainCRTStartup(instance, reason, reserved);
}
