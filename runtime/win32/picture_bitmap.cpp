// Decode, fit or cover, resample, and hand over a DIB section; plus the one BitBlt that paints it.
#include "runtime/win32/picture_bitmap.h"

#include "runtime/win32/jpeg_decoder.h"

namespace win32 {

namespace {

// The `from` part of `src` resampled straight into a new width x height DIB section (a full-screen picture
// isn't allocated and copied once more).
ScaledPicture resampled(const img::Image& src, img::Rect from, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: rows top-down, as img::Image holds them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    ScaledPicture picture;
    picture.bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!picture.bitmap || !bits) return {};
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    img::resample_into(src, from, width, height, {static_cast<std::uint32_t*>(bits), count});
    picture.size = {width, height};
    return picture;
}

}  // namespace

ScaledPicture fitted_picture(rt::Bytes jpeg, int box_w, int box_h) {
    if (box_w <= 0 || box_h <= 0) return {};
    std::optional<img::Image> decoded = decode_jpeg(jpeg);
    if (!decoded || decoded->width <= 0 || decoded->height <= 0) return {};
    const img::Rect place = img::fit_rect(decoded->width, decoded->height, box_w, box_h);
    if (place.width <= 0 || place.height <= 0) return {};
    return resampled(*decoded, {0, 0, decoded->width, decoded->height}, place.width, place.height);
}

ScaledPicture covering_picture(rt::Bytes jpeg, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    std::optional<img::Image> decoded = decode_jpeg(jpeg);
    if (!decoded || decoded->width <= 0 || decoded->height <= 0) return {};
    const img::Rect from = img::cover_crop(decoded->width, decoded->height, width, height);
    return resampled(*decoded, from, width, height);
}

void paint_centred(HDC dc, const RECT& area, const ScaledPicture& picture, HBRUSH background) {
    const int area_w = area.right - area.left, area_h = area.bottom - area.top;
    const int x = area.left + (area_w - picture.size.cx) / 2, y = area.top + (area_h - picture.size.cy) / 2;
    const int saved = SaveDC(dc);
    if (picture.bitmap) {
        MemoryDC source(dc, picture.bitmap.get());
        if (source) BitBlt(dc, x, y, picture.size.cx, picture.size.cy, source.get(), 0, 0, SRCCOPY);
        // Only the margins around the picture are filled, so it doesn't flicker.
        ExcludeClipRect(dc, x, y, x + picture.size.cx, y + picture.size.cy);
    }
    FillRect(dc, &area, background);
    RestoreDC(dc, saved);
}

}  // namespace win32
