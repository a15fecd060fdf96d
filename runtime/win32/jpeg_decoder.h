// JPEG byte blocks decoded with the platform's codec (WIC).
#pragma once

#include <optional>

#include "runtime/image/image.h"
#include "runtime/runtime.h"

namespace win32 {

// The whole picture at its own size, premultiplied BGRA; nothing if it can't be decoded. COM must be
// initialised on the calling thread.
std::optional<img::Image> decode_jpeg(rt::Bytes jpeg);

}  // namespace win32
