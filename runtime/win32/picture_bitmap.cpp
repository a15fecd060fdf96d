// Decode, fit or cover, resample, and hand over a DIB section; plus the one BitBlt that paints it.
#include "runtime/win32/picture_bitmap.h"

#include "runtime/win32/jpeg_decoder.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace win32 {

namespace {

// A new width x height 32-bit DIB section in `picture`; its pixels (rows top-down), or null.
std::uint32_t* new_dib(ScaledPicture& picture, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: rows top-down, as img::Image holds them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    picture.bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!picture.bitmap || !bits) {
        picture = {};
        return nullptr;
    }
    picture.size = {width, height};
    return static_cast<std::uint32_t*>(bits);
}

// Resamples into `dst` in bands of rows on a few threads when the target is large. Filling a full-screen
// bitmap is mostly the work of writing fresh memory, and that divides well: at 2560 x 1440 under Wine it
// takes about 12 ms instead of 20, although a thread there costs a millisecond or more to start. Every band
// comes out as the whole would (img::resample_rows_into).
void resample_in_bands(const img::Image& src, img::Rect from, int width, int height, std::uint32_t* dst) {
    constexpr std::size_t kPixelsPerBand = 512 * 1024;
    constexpr unsigned kMaxBands = 4;
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned bands = static_cast<unsigned>(
        std::clamp<std::size_t>(pixels / kPixelsPerBand, 1, std::min<std::size_t>(cores, kMaxBands)));
    auto band = [&](unsigned i) {
        const int first = static_cast<int>(static_cast<long long>(height) * i / bands);
        const int end = static_cast<int>(static_cast<long long>(height) * (i + 1) / bands);
        const std::size_t offset = static_cast<std::size_t>(first) * static_cast<std::size_t>(width);
        const std::size_t count = static_cast<std::size_t>(end - first) * static_cast<std::size_t>(width);
        img::resample_rows_into(src, from, width, height, first, end - first, {dst + offset, count});
    };
    std::vector<std::thread> helpers;
    unsigned next = 1;  // band 0 is this thread's
    for (; next < bands; ++next) {
        try {
            helpers.emplace_back(band, next);
        } catch (const std::system_error&) {
            break;  // no more threads: the rest is done here
        }
    }
    band(0);
    for (unsigned i = next; i < bands; ++i)
        band(i);
    for (std::thread& t : helpers)
        t.join();
}

// The part of a decoded picture that is shown, and the size it is shown at.
struct Placement {
    img::Rect from;
    int width, height;
};

// Decodes `jpeg` and hands over the part of it that `place(width, height)` picks, at the size it gives,
// as a DIB section. A picture that needs no scaling (one shown at its own size) is decoded straight into
// the DIB section; any other is decoded, then resampled into it.
template <class Place>
ScaledPicture prepared(rt::Bytes jpeg, Place place) {
    ScaledPicture picture;
    img::Image decoded;
    bool direct = false;
    const bool ok = decode_jpeg_into(jpeg, [&](int width, int height) -> std::uint32_t* {
        const auto [from, out_w, out_h] = place(width, height);
        if (out_w <= 0 || out_h <= 0)
            return nullptr;
        if (from == img::Rect{0, 0, width, height} && out_w == width && out_h == height) {
            direct = true;
            return new_dib(picture, width, height);
        }
        try {
            decoded.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        decoded.width = width;
        decoded.height = height;
        return decoded.pixels.data();
    });
    if (!ok)
        return {};
    if (direct)
        return picture;
    const auto [from, out_w, out_h] = place(decoded.width, decoded.height);
    std::uint32_t* bits = new_dib(picture, out_w, out_h);
    if (!bits)
        return {};
    // The decoded picture is freed on return: only the bitmap at the size shown is kept.
    resample_in_bands(decoded, from, out_w, out_h, bits);
    return picture;
}

}  // namespace

ScaledPicture fitted_picture(rt::Bytes jpeg, int box_w, int box_h) {
    if (box_w <= 0 || box_h <= 0)
        return {};
    return prepared(jpeg, [&](int w, int h) {
        const img::Rect place = img::fit_rect(w, h, box_w, box_h);
        return Placement{{0, 0, w, h}, place.width, place.height};
    });
}

ScaledPicture covering_picture(rt::Bytes jpeg, int width, int height) {
    if (width <= 0 || height <= 0)
        return {};
    return prepared(jpeg, [&](int w, int h) {
        return Placement{img::cover_crop(w, h, width, height), width, height};
    });
}

void paint_centred(HDC dc, const RECT& area, const ScaledPicture& picture, HBRUSH background) {
    const int area_w = area.right - area.left, area_h = area.bottom - area.top;
    const int x = area.left + (area_w - picture.size.cx) / 2, y = area.top + (area_h - picture.size.cy) / 2;
    const int saved = SaveDC(dc);
    if (picture.bitmap) {
        MemoryDC source(dc, picture.bitmap.get());
        if (source)
            BitBlt(dc, x, y, picture.size.cx, picture.size.cy, source.get(), 0, 0, SRCCOPY);
        // Only the margins around the picture are filled, so it doesn't flicker.
        ExcludeClipRect(dc, x, y, x + picture.size.cx, y + picture.size.cy);
    }
    FillRect(dc, &area, background);
    RestoreDC(dc, saved);
}

}  // namespace win32
