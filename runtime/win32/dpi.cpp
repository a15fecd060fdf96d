// The DPI functions newer than Windows 7, looked up once, and what to do without them. Windows 7 and 8 have
// one system DPI; 8.1 has a DPI per monitor (shcore); 10 has a DPI per window and DPI-aware metrics.
#include "runtime/win32/dpi.h"

#include <shellscalingapi.h>

#include "runtime/win32/gdi.h"

namespace win32 {
namespace {

struct DpiApi {
    UINT(WINAPI* get_dpi_for_window)(HWND) = nullptr;
    UINT(WINAPI* get_dpi_for_system)() = nullptr;
    int(WINAPI* get_system_metrics_for_dpi)(int, UINT) = nullptr;
    BOOL(WINAPI* adjust_window_rect_ex_for_dpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
    BOOL(WINAPI* system_parameters_info_for_dpi)(UINT, UINT, void*, UINT, UINT) = nullptr;
    BOOL(WINAPI* enable_non_client_dpi_scaling)(HWND) = nullptr;
    HRESULT(WINAPI* get_dpi_for_monitor)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*) = nullptr;
};

template <class F>
void load(HMODULE module, const char* name, F& f) {
    if (!module)
        return;
    // Through void(*)() so that the compiler accepts the cast between unrelated function types.
    f = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Addresses of system functions, the same for the whole process: looked up on first use, never changed.
const DpiApi& api() {
    static const DpiApi table = [] {
        DpiApi t;
        HMODULE user32 = GetModuleHandleW(L"user32.dll");
        load(user32, "GetDpiForWindow", t.get_dpi_for_window);
        load(user32, "GetDpiForSystem", t.get_dpi_for_system);
        load(user32, "GetSystemMetricsForDpi", t.get_system_metrics_for_dpi);
        load(user32, "AdjustWindowRectExForDpi", t.adjust_window_rect_ex_for_dpi);
        load(user32, "SystemParametersInfoForDpi", t.system_parameters_info_for_dpi);
        load(user32, "EnableNonClientDpiScaling", t.enable_non_client_dpi_scaling);
        // Windows 8.1 and later; stays loaded for the life of the process.
        load(LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), "GetDpiForMonitor",
             t.get_dpi_for_monitor);
        return t;
    }();
    return table;
}

UINT valid(UINT dpi) {
    return dpi != 0 ? dpi : kDesignDpi;
}

}  // namespace

UINT system_dpi() {
    if (api().get_dpi_for_system)
        return valid(api().get_dpi_for_system());
    ScreenDC screen;
    return screen.get() ? valid(static_cast<UINT>(GetDeviceCaps(screen.get(), LOGPIXELSX))) : kDesignDpi;
}

UINT monitor_dpi(HMONITOR monitor) {
    UINT x = 0, y = 0;
    if (monitor && api().get_dpi_for_monitor &&
        SUCCEEDED(api().get_dpi_for_monitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)))
        return valid(x);
    return system_dpi();
}

UINT window_dpi(HWND hwnd) {
    if (api().get_dpi_for_window) {
        if (UINT dpi = api().get_dpi_for_window(hwnd))
            return dpi;
    }
    return monitor_dpi(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST));
}

HMONITOR primary_monitor() {
    return MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

int system_metric(int index, UINT dpi) {
    if (api().get_system_metrics_for_dpi)
        return api().get_system_metrics_for_dpi(index, dpi);
    // Before Windows 10 metrics are at the system DPI.
    return MulDiv(GetSystemMetrics(index), static_cast<int>(dpi), static_cast<int>(system_dpi()));
}

void adjust_window_rect(RECT& rect, DWORD style, DWORD ex_style, UINT dpi) {
    if (api().adjust_window_rect_ex_for_dpi &&
        api().adjust_window_rect_ex_for_dpi(&rect, style, FALSE, ex_style, dpi))
        return;
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
}

LOGFONTW message_font(UINT dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (api().system_parameters_info_for_dpi &&
        api().system_parameters_info_for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return metrics.lfMessageFont;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        // The font comes at the system DPI.
        metrics.lfMessageFont.lfHeight =
            MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(system_dpi()));
        return metrics.lfMessageFont;
    }
    // Not expected to fail; a 9-point dialog font keeps the window usable if it does.
    LOGFONTW font{};
    font.lfHeight = -MulDiv(9, static_cast<int>(dpi), 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(font.lfFaceName, L"MS Shell Dlg 2", LF_FACESIZE);
    return font;
}

void enable_non_client_dpi_scaling(HWND hwnd) {
    if (api().enable_non_client_dpi_scaling)
        api().enable_non_client_dpi_scaling(hwnd);
}

}  // namespace win32
