// Pictures made ready for painting: a JPEG decoded once, resampled to the size it is shown at (or decoded
// straight into place when that is its own size), and kept only as a DIB section of that size, so that
// painting is one BitBlt. Scaling never happens at paint time.
#pragma once

#include <windows.h>

#include "runtime/image/image.h"
#include "runtime/runtime.h"
#include "runtime/win32/gdi.h"

namespace win32 {

struct ScaledPicture {
    Bitmap bitmap;  // empty when the picture couldn't be decoded or the target is empty
    SIZE size{};
};

// As large as fits into box_w x box_h with the aspect kept (it is centred at paint time).
ScaledPicture fitted_picture(rt::Bytes jpeg, int box_w, int box_h);
// Exactly width x height, covered with the aspect kept, centred, the overflow cropped.
ScaledPicture covering_picture(rt::Bytes jpeg, int width, int height);

// Paints `picture` centred in `area` of `dc` and fills the rest of `area` with `background`.
void paint_centred(HDC dc, const RECT& area, const ScaledPicture& picture, HBRUSH background);

}  // namespace win32
