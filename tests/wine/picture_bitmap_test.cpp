// Pictures made ready for painting, from the built-in pictures: the DIB section holds exactly what decoding
// and img::resample give, whether the picture went straight from the decoder into it (shown at its own
// size) or was resampled into it in bands on several threads; and decoding into the caller's memory.
#include <windows.h>
// After windows.h.
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "rest/pictures.h"
#include "runtime/image/image.h"
#include "runtime/win32/jpeg_decoder.h"
#include "runtime/win32/picture_bitmap.h"

namespace {

class PictureBitmap : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

// The DIB section's pixels in memory order; empty if it isn't a 32-bit DIB section of `size`. Rows run
// top-down in memory exactly when the section was made top-down, so the comparison below checks that too.
std::vector<std::uint32_t> pixels_of(const win32::ScaledPicture& picture) {
    DIBSECTION dib{};
    if (!picture.bitmap || GetObjectW(picture.bitmap.get(), sizeof dib, &dib) != sizeof dib ||
        !dib.dsBm.bmBits || dib.dsBm.bmBitsPixel != 32 || dib.dsBm.bmWidth != picture.size.cx ||
        dib.dsBm.bmHeight != picture.size.cy)
        return {};
    const auto* bits = static_cast<const std::uint32_t*>(dib.dsBm.bmBits);
    return {bits,
            bits + static_cast<std::size_t>(picture.size.cx) * static_cast<std::size_t>(picture.size.cy)};
}

TEST_F(PictureBitmap, HoldsTheDecodedPictureScaledOnceToItsSize) {
    enum class Kind { Cover, Fit };
    const struct {
        Kind kind;
        int picture, width, height;
        const char* what;
    } cases[] = {
        {Kind::Cover, 0, 1920, 1080, "a screen of the picture's own size: decoded straight into place"},
        {Kind::Fit, 3, 1920, 1080, "fitted to its own size: decoded straight into place"},
        {Kind::Cover, 1, 2560, 1440, "a larger screen: enlarged, in bands"},
        {Kind::Cover, 2, 1366, 768, "a smaller screen: shrunk, in bands"},
        {Kind::Cover, 4, 1280, 1024, "another shape: cropped at the sides and shrunk"},
        {Kind::Cover, 5, 1080, 1920, "an upright screen: cropped and enlarged one way, shrunk the other"},
        {Kind::Fit, 6, 184, 128, "the settings window's preview: one band"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const rt::Bytes jpeg = picture_by_index(c.picture);
        const std::optional<img::Image> decoded = win32::decode_jpeg(jpeg);
        ASSERT_TRUE(decoded.has_value());
        img::Rect from{0, 0, decoded->width, decoded->height};
        int width = c.width, height = c.height;
        if (c.kind == Kind::Cover) {
            from = img::cover_crop(decoded->width, decoded->height, width, height);
        } else {
            const img::Rect box = img::fit_rect(decoded->width, decoded->height, width, height);
            width = box.width;
            height = box.height;
        }
        const img::Image expected = img::resample(*decoded, from, width, height);

        const win32::ScaledPicture picture = c.kind == Kind::Cover
                                                 ? win32::covering_picture(jpeg, c.width, c.height)
                                                 : win32::fitted_picture(jpeg, c.width, c.height);
        EXPECT_EQ(picture.size.cx, width);
        EXPECT_EQ(picture.size.cy, height);
        const std::vector<std::uint32_t> got = pixels_of(picture);
        ASSERT_EQ(got.size(), expected.pixels.size()) << "a top-down 32-bit DIB section of the size shown";
        // Compared whole, but reported at the first pixel that differs.
        std::size_t first_difference = 0;
        while (first_difference < got.size() && got[first_difference] == expected.pixels[first_difference])
            ++first_difference;
        EXPECT_EQ(first_difference, got.size())
            << "differs at " << first_difference % static_cast<std::size_t>(width) << ","
            << first_difference / static_cast<std::size_t>(width);
    }
}

TEST_F(PictureBitmap, GivesNoBitmapForNoSizeOrNoPicture) {
    const std::uint8_t not_a_jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 6, 7, 8};
    const struct {
        rt::Bytes jpeg;
        int width, height;
        const char* what;
    } cases[] = {
        {picture_by_index(0), 0, 1080, "no width"},
        {picture_by_index(0), 1920, -1, "a negative height"},
        {not_a_jpeg, 1920, 1080, "not a picture"},
        {{}, 1920, 1080, "no bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(win32::covering_picture(c.jpeg, c.width, c.height).bitmap) << c.what;
        EXPECT_FALSE(win32::fitted_picture(c.jpeg, c.width, c.height).bitmap) << c.what;
    }
}

TEST_F(PictureBitmap, DecodesIntoTheCallersMemoryOnceItsSizeIsKnown) {
    const rt::Bytes jpeg = picture_by_index(7);
    const std::optional<img::Image> decoded = win32::decode_jpeg(jpeg);
    ASSERT_TRUE(decoded.has_value());

    std::vector<std::uint32_t> memory;
    int asked_w = 0, asked_h = 0, asks = 0;
    EXPECT_TRUE(win32::decode_jpeg_into(jpeg, [&](int w, int h) {
        ++asks;
        asked_w = w, asked_h = h;
        memory.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xDEADBEEF);
        return memory.data();
    }));
    EXPECT_EQ(asks, 1);
    EXPECT_EQ(asked_w, decoded->width);
    EXPECT_EQ(asked_h, decoded->height);
    EXPECT_TRUE(memory == decoded->pixels) << "the same pixels as decode_jpeg gives";

    // No memory given: nothing decoded, and it says so.
    EXPECT_FALSE(
        win32::decode_jpeg_into(jpeg, [](int, int) { return static_cast<std::uint32_t*>(nullptr); }));
    // Not a picture: never asked for memory.
    asks = 0;
    const std::uint8_t text[] = "not a picture at all, just text";
    EXPECT_FALSE(win32::decode_jpeg_into(text, [&](int, int) {
        ++asks;
        return memory.data();
    }));
    EXPECT_EQ(asks, 0);
}

}  // namespace
