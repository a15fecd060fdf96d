// Pictures in memory and their resampling: portable code, shared by the backends and tested natively.
#pragma once

#include <cstdint>
#include <vector>

namespace img {

// 32-bit pixels, premultiplied BGRA as Windows DIB sections hold them (byte order B, G, R, A), rows top-down.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // width * height
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The part of a src_w x src_h picture that, scaled with its aspect kept, covers dst_w x dst_h exactly:
// centred, the overflow cropped.
Rect cover_crop(int src_w, int src_h, int dst_w, int dst_h);
// Where a src_w x src_h picture goes inside a box_w x box_h box: as large as fits with its aspect kept,
// centred.
Rect fit_rect(int src_w, int src_h, int box_w, int box_h);

// Scales the `from` part of `src` to dst_w x dst_h: area averaging where it shrinks, bilinear where it
// enlarges (each axis on its own), an exact copy where the size stays.
Image resample(const Image& src, Rect from, int dst_w, int dst_h);

}  // namespace img
