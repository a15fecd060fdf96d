// Picture geometry (cover and fit) and resampling on small synthetic pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <vector>

#include "runtime/image/image.h"

namespace img {

// For the failure messages.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

}  // namespace img

namespace {

using img::Image;
using img::Rect;

constexpr std::uint32_t bgra(std::uint32_t b, std::uint32_t g, std::uint32_t r, std::uint32_t a) {
    return b | g << 8 | r << 16 | a << 24;
}
int channel(std::uint32_t pixel, int c) {
    return static_cast<int>((pixel >> (8 * c)) & 0xFF);
}

Image make_image(int w, int h, const std::function<std::uint32_t(int x, int y)>& pixel) {
    Image image{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.pixels.push_back(pixel(x, y));
    return image;
}

std::uint32_t at(const Image& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

// A repeatable premultiplied pixel: every colour channel at most its alpha.
std::uint32_t noise(int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    const std::uint32_t a = 64 + (h >> 24) % 192;
    return bgra((h & 0xFF) % (a + 1), ((h >> 8) & 0xFF) % (a + 1), ((h >> 16) & 0xFF) % (a + 1), a);
}

Image resample_all(const Image& src, int w, int h) {
    return img::resample(src, {0, 0, src.width, src.height}, w, h);
}

struct RectCase {
    int src_w, src_h, dst_w, dst_h;
    Rect expected;
};

TEST(CoverCrop, CropsTheOverflowCentred) {
    const RectCase cases[] = {
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},   // same size
        {1920, 1080, 2560, 1440, {0, 0, 1920, 1080}},   // same aspect, larger window
        {1024, 768, 1920, 1080, {0, 96, 1024, 576}},    // 4:3 picture on a 16:9 screen: top and bottom go
        {1920, 1080, 1024, 768, {240, 0, 1440, 1080}},  // 16:9 picture on a 4:3 screen: the sides go
        {1700, 1360, 1920, 1080, {0, 202, 1700, 956}},  // 956.25 rounds down
        {10, 10, 4, 3, {0, 1, 10, 8}},                  // 7.5 rounds up; the odd row goes to the bottom
        {5, 2, 2, 2, {1, 0, 2, 2}},                     // the odd column goes to the right
        {1, 1, 1920, 1080, {0, 0, 1, 1}},
        {1920, 1080, 1, 1, {420, 0, 1080, 1080}},
        {1, 1000, 1000, 1, {0, 499, 1, 1}},  // would round to no rows: one is kept
        {1000, 1, 1, 1000, {499, 0, 1, 1}},
        {0, 10, 5, 5, {}},
        {10, 10, 5, 0, {}},
    };
    for (const RectCase& c : cases)
        EXPECT_EQ(img::cover_crop(c.src_w, c.src_h, c.dst_w, c.dst_h), c.expected)
            << c.src_w << "x" << c.src_h << " covering " << c.dst_w << "x" << c.dst_h;
}

TEST(FitRect, FitsInsideCentred) {
    const RectCase cases[] = {
        {1920, 1080, 184, 128, {0, 12, 184, 104}},  // 103.5 rounds up
        {1024, 768, 184, 128, {6, 0, 171, 128}},
        {1700, 1360, 184, 128, {12, 0, 160, 128}},
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}},
        {800, 600, 1600, 900, {200, 0, 1200, 900}},  // 4:3 into 16:9
        {1600, 900, 800, 600, {0, 75, 800, 450}},    // 16:9 into 4:3
        {16, 8, 184, 128, {0, 18, 184, 92}},         // small pictures are enlarged
        {1, 1, 184, 128, {28, 0, 128, 128}},
        {1000, 1, 184, 128, {0, 63, 184, 1}},  // would round to no rows: one is kept
        {1, 1000, 184, 128, {91, 0, 1, 128}},
        {4, 1, 2, 2, {0, 0, 2, 1}},  // 0.5 rounds up; the odd row goes to the bottom
        {0, 10, 5, 5, {}},
        {10, 10, 5, -1, {}},
    };
    for (const RectCase& c : cases)
        EXPECT_EQ(img::fit_rect(c.src_w, c.src_h, c.dst_w, c.dst_h), c.expected)
            << c.src_w << "x" << c.src_h << " in " << c.dst_w << "x" << c.dst_h;
}

// Over every small pair of sizes: inside its bounds, never empty, centred, and its aspect is the
// picture's to within half a pixel.
TEST(CoverCropAndFitRect, HoldForEverySmallSize) {
    for (int sw = 1; sw <= 12; ++sw)
        for (int sh = 1; sh <= 12; ++sh)
            for (int dw = 1; dw <= 12; ++dw)
                for (int dh = 1; dh <= 12; ++dh) {
                    SCOPED_TRACE(testing::Message() << sw << "x" << sh << " and " << dw << "x" << dh);
                    const Rect c = img::cover_crop(sw, sh, dw, dh);
                    ASSERT_GE(c.width, 1);
                    ASSERT_GE(c.height, 1);
                    ASSERT_TRUE(c.width == sw || c.height == sh);
                    ASSERT_GE(c.x, 0);
                    ASSERT_GE(c.y, 0);
                    const int right = sw - c.x - c.width, bottom = sh - c.y - c.height;
                    ASSERT_TRUE(right == c.x || right == c.x + 1) << c;
                    ASSERT_TRUE(bottom == c.y || bottom == c.y + 1) << c;
                    // The crop has the window's aspect: the computed side is within half a pixel, unless it
                    // was kept from rounding to nothing.
                    if (c.width == sw && c.height != sh && c.height > 1) {
                        ASSERT_LE(std::abs(2 * c.height * dw - 2 * sw * dh), dw) << c;
                    }
                    if (c.height == sh && c.width != sw && c.width > 1) {
                        ASSERT_LE(std::abs(2 * c.width * dh - 2 * sh * dw), dh) << c;
                    }

                    const Rect f = img::fit_rect(sw, sh, dw, dh);
                    ASSERT_GE(f.width, 1);
                    ASSERT_GE(f.height, 1);
                    ASSERT_TRUE(f.width == dw || f.height == dh);
                    ASSERT_GE(f.x, 0);
                    ASSERT_GE(f.y, 0);
                    const int fr = dw - f.x - f.width, fb = dh - f.y - f.height;
                    ASSERT_TRUE(fr == f.x || fr == f.x + 1) << f;
                    ASSERT_TRUE(fb == f.y || fb == f.y + 1) << f;
                    if (f.width == dw && f.height != dh && f.height > 1) {
                        ASSERT_LE(std::abs(2 * f.height * sw - 2 * dw * sh), sw) << f;
                    }
                    if (f.height == dh && f.width != dw && f.width > 1) {
                        ASSERT_LE(std::abs(2 * f.width * sh - 2 * dh * sw), sh) << f;
                    }
                }
}

TEST(Resample, ConstantPictureStaysConstantAtAnySize) {
    const int sizes[][4] = {
        {7, 7, 3, 3}, {3, 3, 7, 7}, {7, 3, 3, 7},    {3, 7, 7, 3},   {10, 10, 10, 4},
        {5, 5, 1, 1}, {1, 1, 9, 5}, {13, 11, 4, 29}, {64, 48, 5, 3}, {2, 2, 100, 1},
    };
    const std::uint32_t colours[] = {bgra(0x99, 0x66, 0x33, 0xFF), bgra(0x10, 0x20, 0x40, 0x80),
                                     bgra(0, 0, 0, 0), bgra(0xFF, 0xFF, 0xFF, 0xFF), bgra(1, 0, 1, 1)};
    for (const auto& s : sizes)
        for (std::uint32_t colour : colours) {
            const Image out =
                resample_all(make_image(s[0], s[1], [&](int, int) { return colour; }), s[2], s[3]);
            ASSERT_EQ(out.width, s[2]);
            ASSERT_EQ(out.height, s[3]);
            ASSERT_EQ(out.pixels.size(), static_cast<std::size_t>(s[2] * s[3]));
            for (std::uint32_t p : out.pixels)
                ASSERT_EQ(p, colour) << std::hex << colour << std::dec << ", " << s[0] << "x" << s[1]
                                     << " to " << s[2] << "x" << s[3];
        }
}

TEST(Resample, ShrinkingByWholeFactorsAveragesBlocks) {
    const int factors[][2] = {{2, 2}, {3, 3}, {4, 4}, {2, 3}, {5, 1}, {1, 4}};
    for (const auto& f : factors) {
        const int fx = f[0], fy = f[1], w = 5, h = 4;
        const Image src = make_image(w * fx, h * fy, noise);
        const Image out = resample_all(src, w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < fy; ++dy)
                        for (int dx = 0; dx < fx; ++dx)
                            sum += channel(at(src, x * fx + dx, y * fy + dy), c);
                    // Within rounding of the exact mean (a mean of exactly n.5 may go either way).
                    const int n = fx * fy;
                    ASSERT_LE(std::abs(2 * n * channel(at(out, x, y), c) - 2 * sum), n)
                        << "factor " << fx << "x" << fy << ", pixel " << x << "," << y << ", channel " << c;
                }
    }
}

// Shrinking by a fraction weighs each source pixel by how much of it the output pixel covers: 3 -> 2
// makes (2a + b) / 3 and (b + 2c) / 3.
TEST(Resample, ShrinkingByFractionsWeighsPartialPixels) {
    const Image src = make_image(3, 1, [](int x, int) {
        const std::uint32_t v[] = {0, 90, 240};
        return bgra(v[x], v[x], v[x], 0xFF);
    });
    const Image out = resample_all(src, 2, 1);
    EXPECT_EQ(channel(at(out, 0, 0), 0), 30);
    EXPECT_EQ(channel(at(out, 1, 0), 0), 190);
}

// A two-pixel gradient along one axis, enlarged along it; the other axis keeps its length or shrinks
// (enlarging both axes and enlarging one while shrinking the other take different paths).
TEST(Resample, EnlargingInterpolatesWithoutOvershoot) {
    const std::uint32_t dark = bgra(0, 0, 0, 0xFF), light = bgra(0xFF, 0xFF, 0xFF, 0xFF);
    const int lengths[] = {3, 8, 9, 31};
    const int across[] = {1, 2};  // the other axis's source length; the output's is 1
    for (bool vertical : {false, true})
        for (int other : across)
            for (int n : lengths) {
                SCOPED_TRACE(testing::Message() << (vertical ? "vertical" : "horizontal") << ", across "
                                                << other << ", to " << n);
                const Image src = vertical
                                      ? make_image(other, 2, [&](int, int y) { return y ? light : dark; })
                                      : make_image(2, other, [&](int x, int) { return x ? light : dark; });
                const Image out = vertical ? resample_all(src, 1, n) : resample_all(src, n, 1);
                const auto& p = out.pixels;
                // The outermost pixel centres lie beyond the source's: they keep the end colours.
                EXPECT_EQ(p.front(), dark);
                EXPECT_EQ(p.back(), light);
                for (int i = 0; i < n; ++i) {
                    EXPECT_EQ(channel(p[i], 3), 0xFF);
                    for (int c = 0; c < 3 && i > 0; ++c)
                        EXPECT_GE(channel(p[i], c), channel(p[i - 1], c)) << "at " << i;
                    // Centred sampling: mirror pixels add up to white.
                    EXPECT_NEAR(channel(p[i], 1) + channel(p[n - 1 - i], 1), 255, 1) << "at " << i;
                }
                // Interpolated, not the nearest source pixel: the centre output pixel lies halfway.
                if (n % 2 == 1) {
                    EXPECT_NEAR(channel(p[n / 2], 1), 127.5, 0.5);
                }
            }
}

// The filters written out plainly in floating point: per axis, the weight of each source pixel in each
// output pixel.
std::vector<std::vector<double>> reference_weights(int src, int dst) {
    std::vector<std::vector<double>> w(dst, std::vector<double>(src, 0.0));
    for (int i = 0; i < dst; ++i) {
        if (src == dst) {
            w[i][i] = 1;
        } else if (dst < src) {  // the share of each source pixel inside [i, i + 1) * src / dst
            const double begin = double(i) * src / dst, end = double(i + 1) * src / dst;
            for (int j = 0; j < src; ++j)
                w[i][j] = std::max(0.0, std::min(end, j + 1.0) - std::max(begin, double(j))) * dst / src;
        } else {  // linear between the two nearest source pixel centres
            const double pos = std::clamp((i + 0.5) * src / dst - 0.5, 0.0, src - 1.0);
            const int j = std::min(int(pos), src - 1);
            w[i][j] += 1 - (pos - j);
            if (j + 1 < src)
                w[i][j + 1] += pos - j;
        }
    }
    return w;
}

// Random pictures, parts and sizes against the plain version. The 16-bit path may be off by its final
// rounding; the byte path (both axes enlarging) rounds between the passes and weighs in 1/256ths.
TEST(Resample, MatchesThePlainFilters) {
    std::uint32_t seed = 1;
    auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % static_cast<std::uint32_t>(n));
    };
    const Image src = make_image(40, 30, noise);
    for (int round = 0; round < 300; ++round) {
        const Rect from{next(10), next(10), 1 + next(30), 1 + next(20)};
        const int w = 1 + next(60), h = 1 + next(45);
        SCOPED_TRACE(testing::Message() << from << " to " << w << "x" << h);
        const Image out = img::resample(src, from, w, h);
        const auto wx = reference_weights(from.width, w), wy = reference_weights(from.height, h);
        const double tolerance = (w >= from.width && h >= from.height) ? 1.5 : 0.51;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    double expected = 0;
                    for (int sy = 0; sy < from.height; ++sy)
                        for (int sx = 0; sx < from.width; ++sx)
                            if (wy[y][sy] != 0 && wx[x][sx] != 0)
                                expected +=
                                    wy[y][sy] * wx[x][sx] * channel(at(src, from.x + sx, from.y + sy), c);
                    ASSERT_NEAR(channel(at(out, x, y), c), expected, tolerance)
                        << "pixel " << x << "," << y << " channel " << c;
                }
    }
}

TEST(Resample, SameSizeCopiesExactly) {
    const Image src = make_image(13, 9, noise);
    EXPECT_EQ(resample_all(src, 13, 9).pixels, src.pixels);

    const Image part = img::resample(src, {3, 2, 5, 4}, 5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(at(part, x, y), at(src, 3 + x, 2 + y)) << x << "," << y;
}

// An axis that keeps its length is copied while the other one is scaled.
TEST(Resample, SameLengthAxisCopiesExactly) {
    const Image columns = make_image(11, 4, [](int x, int) { return noise(x, 0); });
    const Image wide = resample_all(columns, 11, 7);
    const Image narrow = resample_all(columns, 11, 2);
    for (int x = 0; x < 11; ++x) {
        for (int y = 0; y < 7; ++y)
            ASSERT_EQ(at(wide, x, y), at(columns, x, 0)) << x << "," << y;
        for (int y = 0; y < 2; ++y)
            ASSERT_EQ(at(narrow, x, y), at(columns, x, 0)) << x << "," << y;
    }
    const Image rows = make_image(4, 11, [](int, int y) { return noise(0, y); });
    const Image tall = resample_all(rows, 9, 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(at(tall, x, y), at(rows, 0, y)) << x << "," << y;
}

TEST(Resample, FromSelectsTheRegion) {
    const std::uint32_t red = bgra(0, 0, 0xFF, 0xFF), green = bgra(0, 0xFF, 0, 0xFF),
                        blue = bgra(0xFF, 0, 0, 0xFF), grey = bgra(0x40, 0x40, 0x40, 0x80);
    const Image quads =
        make_image(8, 8, [&](int x, int y) { return y < 4 ? (x < 4 ? red : green) : (x < 4 ? blue : grey); });

    struct Case {
        Rect from;
        std::uint32_t colour;
    };
    const Case cases[] = {{{0, 0, 4, 4}, red},   {{4, 0, 4, 4}, green},
                          {{0, 4, 4, 4}, blue},  {{4, 4, 4, 4}, grey},
                          {{5, 1, 2, 3}, green}, {{-4, -4, 8, 8}, red} /* clipped to the picture */};
    for (const Case& c : cases)
        for (int size : {2, 3, 7}) {
            const Image out = img::resample(quads, c.from, size, size);
            for (std::uint32_t p : out.pixels)
                ASSERT_EQ(p, c.colour) << c.from << " to " << size;
        }

    // Halving the centre keeps one quadrant in each output pixel.
    const Image centre = img::resample(quads, {2, 2, 4, 4}, 2, 2);
    EXPECT_EQ(at(centre, 0, 0), red);
    EXPECT_EQ(at(centre, 1, 0), green);
    EXPECT_EQ(at(centre, 0, 1), blue);
    EXPECT_EQ(at(centre, 1, 1), grey);

    // Nothing of the picture inside: the output is transparent.
    const Image outside = img::resample(quads, {8, 0, 4, 4}, 3, 2);
    EXPECT_EQ(outside.width, 3);
    EXPECT_EQ(outside.height, 2);
    EXPECT_EQ(outside.pixels, std::vector<std::uint32_t>(6, 0));
}

TEST(Resample, NoSizeGivesAnEmptyPicture) {
    const Image src = make_image(4, 4, noise);
    for (const auto& size : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, -1}}) {
        const Image out = resample_all(src, size.first, size.second);
        EXPECT_EQ(out.width, 0);
        EXPECT_EQ(out.height, 0);
        EXPECT_TRUE(out.pixels.empty());
    }
}

// Into a caller's buffer (a DIB section's memory in the product): every pixel written, as resample gives.
TEST(Resample, IntoABufferWritesEveryPixel) {
    const Image src = make_image(23, 17, noise);
    struct Case {
        Rect from;
        int w, h;
    };
    const Case cases[] = {{{0, 0, 23, 17}, 23, 17},
                          {{0, 0, 23, 17}, 40, 30},
                          {{0, 0, 23, 17}, 7, 5},
                          {{3, 1, 10, 15}, 10, 20},
                          {{30, 0, 5, 5}, 4, 4}};
    for (const Case& c : cases) {
        std::vector<std::uint32_t> buffer(static_cast<std::size_t>(c.w * c.h), 0xDEADBEEF);
        img::resample_into(src, c.from, c.w, c.h, buffer);
        EXPECT_EQ(buffer, img::resample(src, c.from, c.w, c.h).pixels)
            << c.from << " to " << c.w << "x" << c.h;
    }
}

// Bands made one by one (on several threads in the product) put together give the whole picture exactly,
// whichever filter runs and wherever the bands are cut.
TEST(Resample, BandsOfRowsMakeTheWholePicture) {
    const Image src = make_image(23, 17, noise);
    struct Case {
        Rect from;
        int w, h;
    };
    const Case cases[] = {{{0, 0, 23, 17}, 23, 17},  // copy
                          {{0, 0, 23, 17}, 40, 30},  // bilinear both ways
                          {{0, 0, 23, 17}, 7, 5},    // area both ways
                          {{0, 0, 23, 17}, 40, 9},   // one axis up, one down
                          {{3, 1, 10, 15}, 10, 20},  // a region, one axis kept
                          {{30, 0, 5, 5}, 4, 4}};    // nothing inside the picture
    for (const Case& c : cases) {
        const Image whole = img::resample(src, c.from, c.w, c.h);
        for (const std::vector<int>& cuts : {std::vector<int>{1}, {2, 3}, {c.h / 2}, {c.h - 1}, {1, 1, 1}}) {
            std::vector<std::uint32_t> joined;
            int row = 0;
            for (std::size_t b = 0; row < c.h; ++b) {
                const int count = b < cuts.size() ? std::min(cuts[b], c.h - row) : c.h - row;
                std::vector<std::uint32_t> band(static_cast<std::size_t>(count * c.w), 0xDEADBEEF);
                img::resample_rows_into(src, c.from, c.w, c.h, row, count, band);
                joined.insert(joined.end(), band.begin(), band.end());
                row += count;
            }
            EXPECT_EQ(joined, whole.pixels)
                << c.from << " to " << c.w << "x" << c.h << ", first band " << cuts[0] << " rows";
        }
    }
}

TEST(Resample, PremultipliedColourNeverExceedsAlpha) {
    const Image src = make_image(23, 17, noise);
    const int sizes[][2] = {{5, 4}, {7, 40}, {60, 9}, {61, 43}, {1, 1}, {23, 3}};
    for (const auto& s : sizes) {
        const Image out = resample_all(src, s[0], s[1]);
        for (std::uint32_t p : out.pixels)
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(channel(p, c), channel(p, 3))
                    << std::hex << p << std::dec << " at " << s[0] << "x" << s[1];
    }
}

}  // namespace
