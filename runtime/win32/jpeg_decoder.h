// JPEG byte blocks decoded with the platform's codec (WIC).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "runtime/image/image.h"
#include "runtime/runtime.h"

namespace win32 {

// The whole picture at its own size, premultiplied BGRA; nothing if it can't be decoded. COM must be
// initialised on the calling thread.
std::optional<img::Image> decode_jpeg(rt::Bytes jpeg);
// The same pixels written where `target(width, height)` says once the size is known: memory for
// width * height pixels, rows top-down, or null to stop. A picture shown at its own size can so be decoded
// straight into its DIB section. False if it can't be decoded or `target` gave nothing.
bool decode_jpeg_into(rt::Bytes jpeg, const std::function<std::uint32_t*(int width, int height)>& target);

}  // namespace win32
