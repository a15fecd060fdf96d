// The ten built-in pictures, indexed 0 to 9 as listed "图片01" to "图片10".
#pragma once

#include <cstdint>

#include "runtime/runtime.h"

inline constexpr int kPictureCount = 10;

// The built-in picture itself (not a copy), valid for the whole run. Any index outside 0 to 9 gives
// picture 0.
rt::Bytes picture_by_index(std::int32_t index);
