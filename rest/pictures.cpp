/*
 * Finds the pictures built into the program through pairs of linker symbols and hands them out as
 * byte ranges, without copying or loading anything.
 */
#include "rest/pictures.h"

#include <array>

// Laid down by resources/pictures.S.
extern "C" {
// The arrays have no declared size; only their addresses are used, as the first byte and the one
// past the last.
#define DECLARE_PICTURE(n) extern const std::uint8_t picture_##n##_begin[], picture_##n##_end[];
DECLARE_PICTURE(0)
DECLARE_PICTURE(1)
DECLARE_PICTURE(2)
DECLARE_PICTURE(3)
DECLARE_PICTURE(4)
DECLARE_PICTURE(5)
DECLARE_PICTURE(6)
DECLARE_PICTURE(7)
DECLARE_PICTURE(8)
DECLARE_PICTURE(9)
#undef DECLARE_PICTURE
}

namespace {

struct Span {
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

#define PICTURE(n)                             \
    Span {                                     \
        picture_##n##_begin, picture_##n##_end \
    }
// The position here is the picture's index, so the order has to match the combo box's items.
const std::array<Span, kPictureCount> kPictures = {PICTURE(0), PICTURE(1), PICTURE(2), PICTURE(3),
                                                   PICTURE(4), PICTURE(5), PICTURE(6), PICTURE(7),
                                                   PICTURE(8), PICTURE(9)};
#undef PICTURE

}  // namespace

rt::Bytes picture_by_index(std::int32_t index) {
    const Span& picture = (index >= 0 && index < kPictureCount) ? kPictures[index] : kPictures[0];
    // The end is exclusive, so the difference is the size in bytes.
    return {picture.begin, static_cast<std::size_t>(picture.end - picture.begin)};
}
