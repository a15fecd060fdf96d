// The program's entry point on Windows: COM for the JPEG decoder, the Windows runtime, and the system's
// program_main on it.
#include <windows.h>
// After windows.h.
#include <objbase.h>

#include "app/program_main.h"
#include "runtime/win32/win32_runtime.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // Apartment-threaded: WIC and the shell expect it on a GUI thread. If it fails, pictures stay empty and
    // everything else works.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    int exit_code = 0;
    {
        win32::Win32Runtime runtime;
        exit_code = program_main(runtime);
    }  // every window is gone before COM is
    if (SUCCEEDED(com))
        CoUninitialize();
    return exit_code;
}
