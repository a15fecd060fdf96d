// Pictures in memory and their resampling: portable code, shared by the backends and tested natively.
#pragma once

#include <cstdint>
#include <span>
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

    friend bool operator==(const Rect&, const Rect&) = default;
};

// The part of a src_w x src_h picture that, scaled with its aspect kept, covers dst_w x dst_h exactly:
// centred, the overflow cropped.
Rect cover_crop(int src_w, int src_h, int dst_w, int dst_h);
// Where a src_w x src_h picture goes inside a box_w x box_h box: as large as fits with its aspect kept,
// centred.
Rect fit_rect(int src_w, int src_h, int box_w, int box_h);
// For both: the side that doesn't fill is rounded to the nearest pixel (halves up) and is at least 1; an
// odd pixel left over in the margins goes to the right or bottom. A size of 0 or less gives an empty Rect.

// Scales the `from` part of `src` to dst_w x dst_h: area averaging where it shrinks, bilinear where it
// enlarges (each axis on its own), an exact copy where the size stays. Only the part of `from` inside the
// picture is used; with none of it inside, the result is transparent. No size gives an empty image.
Image resample(const Image& src, Rect from, int dst_w, int dst_h);
// The same, written into `dst` (dst_w * dst_h pixels, rows top-down), e.g. a DIB section's memory: saves
// allocating and copying a full-screen picture once more.
void resample_into(const Image& src, Rect from, int dst_w, int dst_h, std::span<std::uint32_t> dst);
// Only rows first_row to first_row + row_count - 1 of that result, into `rows` (row_count * dst_w pixels):
// bands of one picture made on several threads come out exactly as resample_into makes it whole.
void resample_rows_into(const Image& src, Rect from, int dst_w, int dst_h, int first_row, int row_count,
                        std::span<std::uint32_t> rows);

}  // namespace img
