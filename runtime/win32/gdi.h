// Small owners for the GDI and USER handles the backend creates: each frees its handle exactly once.
// Move-only; nothing here is shared between windows.
#pragma once

#include <windows.h>

#include <utility>

namespace win32 {

// A handle with a free function, e.g. HFONT with DeleteObject.
template <class H, auto Free>
class Owned {
  public:
    Owned() = default;
    explicit Owned(H handle) : h_(handle) {}
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.h_, nullptr));
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    H get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }
    void reset(H handle = nullptr) {
        if (h_)
            Free(h_);
        h_ = handle;
    }

  private:
    H h_ = nullptr;
};

inline void delete_gdi_object(HGDIOBJ h) {
    DeleteObject(h);
}
inline void destroy_icon(HICON h) {
    DestroyIcon(h);
}
inline void destroy_menu(HMENU h) {
    DestroyMenu(h);
}

using Font = Owned<HFONT, delete_gdi_object>;
using Bitmap = Owned<HBITMAP, delete_gdi_object>;
using Brush = Owned<HBRUSH, delete_gdi_object>;
using Icon = Owned<HICON, destroy_icon>;
using Menu = Owned<HMENU, destroy_menu>;

// BeginPaint/EndPaint around a WM_PAINT.
class PaintDC {
  public:
    explicit PaintDC(HWND hwnd) : hwnd_(hwnd) { dc_ = BeginPaint(hwnd, &ps_); }
    ~PaintDC() { EndPaint(hwnd_, &ps_); }
    PaintDC(const PaintDC&) = delete;
    PaintDC& operator=(const PaintDC&) = delete;
    HDC get() const { return dc_; }
    const RECT& area() const { return ps_.rcPaint; }

  private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC dc_ = nullptr;
};

// A memory DC with one bitmap selected into it; the old bitmap goes back before the DC is deleted.
class MemoryDC {
  public:
    MemoryDC(HDC compatible_with, HBITMAP bitmap) : dc_(CreateCompatibleDC(compatible_with)) {
        if (dc_)
            old_ = SelectObject(dc_, bitmap);
    }
    ~MemoryDC() {
        if (!dc_)
            return;
        SelectObject(dc_, old_);
        DeleteDC(dc_);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr && old_ != nullptr; }

  private:
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

// The screen DC, for measuring.
class ScreenDC {
  public:
    ScreenDC() : dc_(GetDC(nullptr)) {}
    ~ScreenDC() {
        if (dc_)
            ReleaseDC(nullptr, dc_);
    }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC get() const { return dc_; }

  private:
    HDC dc_;
};

}  // namespace win32
