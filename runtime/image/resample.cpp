// Resampling in fixed point, separable: a horizontal pass into rows kept in a small ring (just the rows
// one output row needs, so the working set stays in cache and each source row is filtered once), then a
// vertical pass that blends those rows into the output.
//
// Two precisions. Where either axis shrinks, weights are 14-bit and the rows between the passes keep 16
// bits a channel, so area averaging over many source pixels stays within rounding of the exact mean. Where
// both axes enlarge (or keep their length), the output is at its largest and each output pixel blends only
// two source pixels an axis, so bilinear runs a byte a channel with 8-bit weights, two channels a 32-bit
// multiply: about twice as fast in the 32-bit program.
//
// In both, each output pixel's weights add up to exactly 1.0, so a constant picture stays constant and a
// same-size axis copies exactly, and every weight is non-negative, so filtering premultiplied pixels keeps
// each colour channel at or below its alpha.
#include "runtime/image/image.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

namespace img {

namespace {

// Rows are written a byte per channel: B, G, R, A in memory is the pixel with B in its low byte.
static_assert(std::endian::native == std::endian::little);

constexpr int kWeightBits = 14;
constexpr std::uint32_t kOne = 1u << kWeightBits;
// Horizontal sums carry 8 + 14 bits; the rows between the passes keep 8 + 8 (at most 255 * 256).
constexpr int kRowShift = 6;
constexpr int kOutShift = 2 * kWeightBits - kRowShift;

// Rounds a / b to the nearest integer, halves up; a >= 0, b > 0.
std::int64_t div_round(std::int64_t a, std::int64_t b) {
    return (2 * a + b) / (2 * b);
}

// The weights of one axis, the same number of taps for every output pixel so the inner loops have a
// fixed length: output i blends source[first[i] + k] * weight[i * taps + k] for k < taps.
struct AxisWeights {
    int taps = 0;
    std::vector<int> first;
    std::vector<std::uint16_t> weight;
};

// Each output pixel's weights over a run of source pixels, padded with zero weights to a common tap count;
// a window near the far edge is moved back so every tap stays inside the source.
class AxisBuilder {
  public:
    AxisBuilder(int origin, int src) : origin_(origin), src_(src) {}

    void add(int start, const std::uint32_t* w, int n) {
        // Zero weights at either end would only waste taps.
        for (; n > 1 && w[0] == 0; --n) {
            ++w;
            ++start;
        }
        while (n > 1 && w[n - 1] == 0)
            --n;
        first_.push_back(start);
        count_.push_back(n);
        weights_.insert(weights_.end(), w, w + n);
        taps_ = std::max(taps_, n);
    }

    AxisWeights finish() const {
        // A window never spans more than the whole axis, so moving it back keeps it inside.
        assert(taps_ <= src_);
        AxisWeights axis;
        axis.taps = taps_;
        axis.weight.assign(first_.size() * static_cast<std::size_t>(taps_), 0);
        std::size_t next = 0;
        for (std::size_t i = 0; i < first_.size(); ++i) {
            const int start = std::min(first_[i], src_ - taps_), shift = first_[i] - start;
            axis.first.push_back(origin_ + start);
            for (int k = 0; k < count_[i]; ++k)
                axis.weight[i * taps_ + shift + k] = weights_[next++];
        }
        return axis;
    }

  private:
    int origin_, src_, taps_ = 0;
    std::vector<int> first_, count_;
    std::vector<std::uint32_t> weights_;
};

// Area averaging: output i covers source [i * src / dst, (i + 1) * src / dst); each source pixel counts by
// how much of it lies inside. Positions are kept in units of 1 / dst so the overlaps are exact integers,
// and the weights are differences of rounded running sums so they add up to exactly kOne.
AxisWeights shrink_weights(int origin, int src, int dst) {
    AxisBuilder axis(origin, src);
    std::vector<std::uint32_t> w;
    for (int i = 0; i < dst; ++i) {
        const std::int64_t begin = std::int64_t{i} * src, end = begin + src;
        const int j0 = static_cast<int>(begin / dst), j1 = static_cast<int>((end + dst - 1) / dst);
        w.clear();
        std::int64_t before = 0;
        for (int j = j0; j < j1; ++j) {
            const std::int64_t covered_to = std::min(end, std::int64_t{j + 1} * dst) - begin;
            const std::int64_t after = div_round(covered_to * kOne, src);
            w.push_back(static_cast<std::uint32_t>(after - before));
            before = after;
        }
        axis.add(j0, w.data(), static_cast<int>(w.size()));
    }
    return axis.finish();
}

// Linear interpolation with pixel centres aligned: output i samples source position
// (i + 0.5) * src / dst - 0.5, held inside the source at the edges.
AxisWeights enlarge_weights(int origin, int src, int dst) {
    AxisBuilder axis(origin, src);
    for (int i = 0; i < dst; ++i) {
        // The position times 2 * dst, so it stays an integer.
        const std::int64_t pos = std::max<std::int64_t>(0, std::int64_t{2 * i + 1} * src - dst);
        int j = static_cast<int>(pos / (2 * dst));
        std::uint32_t frac = static_cast<std::uint32_t>(div_round((pos % (2 * dst)) * kOne, 2 * dst));
        if (j >= src - 1) {
            j = src - 1;
            frac = 0;
        }
        const std::uint32_t w[2] = {kOne - frac, frac};
        axis.add(j, w, frac == 0 ? 1 : 2);
    }
    return axis.finish();
}

AxisWeights axis_weights(int origin, int src, int dst) {
    if (src == dst) {
        AxisBuilder axis(origin, src);
        for (int i = 0; i < dst; ++i)
            axis.add(i, &kOne, 1);
        return axis.finish();
    }
    return dst < src ? shrink_weights(origin, src, dst) : enlarge_weights(origin, src, dst);
}

// One source row through the horizontal weights into 16-bit channels (B, G, R, A per pixel). Taps is the
// axis's tap count when known at compile time (the common small ones), else 0.
template <int Taps>
void filter_row(const std::uint32_t* src, const AxisWeights& h, std::uint16_t* out) {
    const int n = static_cast<int>(h.first.size()), taps = Taps ? Taps : h.taps;
    const int* first = h.first.data();
    const std::uint16_t* w = h.weight.data();
    constexpr std::uint32_t half = 1u << (kRowShift - 1);
    for (int x = 0; x < n; ++x, w += taps, out += 4) {
        const std::uint32_t* p = src + first[x];
        std::uint32_t b = half, g = half, r = half, a = half;
        for (int k = 0; k < taps; ++k) {
            const std::uint32_t px = p[k], wk = w[k];
            b += wk * (px & 0xFF);
            g += wk * ((px >> 8) & 0xFF);
            r += wk * ((px >> 16) & 0xFF);
            a += wk * (px >> 24);
        }
        out[0] = static_cast<std::uint16_t>(b >> kRowShift);
        out[1] = static_cast<std::uint16_t>(g >> kRowShift);
        out[2] = static_cast<std::uint16_t>(r >> kRowShift);
        out[3] = static_cast<std::uint16_t>(a >> kRowShift);
    }
}

using RowFilter = void (*)(const std::uint32_t*, const AxisWeights&, std::uint16_t*);

RowFilter row_filter(int taps) {
    switch (taps) {
        case 1:
            return filter_row<1>;
        case 2:
            return filter_row<2>;
        case 3:
            return filter_row<3>;
        default:
            return filter_row<0>;
    }
}

// Blends `taps` filtered rows into one output row of bytes, a cache-sized run at a time.
void blend_rows(const std::uint16_t* const* rows, const std::uint16_t* w, int taps, std::size_t len,
                std::uint8_t* out) {
    constexpr std::uint32_t half = 1u << (kOutShift - 1);
    // The usual few taps in one pass.
    if (taps == 2) {
        const std::uint16_t *r0 = rows[0], *r1 = rows[1];
        const std::uint32_t w0 = w[0], w1 = w[1];
        for (std::size_t i = 0; i < len; ++i)
            out[i] = static_cast<std::uint8_t>((w0 * r0[i] + w1 * r1[i] + half) >> kOutShift);
        return;
    }
    if (taps == 3) {
        const std::uint16_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2];
        const std::uint32_t w0 = w[0], w1 = w[1], w2 = w[2];
        for (std::size_t i = 0; i < len; ++i)
            out[i] = static_cast<std::uint8_t>((w0 * r0[i] + w1 * r1[i] + w2 * r2[i] + half) >> kOutShift);
        return;
    }
    constexpr std::size_t kRun = 1024;
    std::uint32_t acc[kRun];
    for (std::size_t at = 0; at < len; at += kRun) {
        const std::size_t n = std::min(kRun, len - at);
        const std::uint16_t* r = rows[0] + at;
        const std::uint32_t w0 = w[0];
        for (std::size_t i = 0; i < n; ++i)
            acc[i] = w0 * r[i] + half;
        for (int k = 1; k < taps; ++k) {
            const std::uint16_t* rk = rows[k] + at;
            const std::uint32_t wk = w[k];
            for (std::size_t i = 0; i < n; ++i)
                acc[i] += wk * rk[i];
        }
        for (std::size_t i = 0; i < n; ++i)
            out[at + i] = static_cast<std::uint8_t>(acc[i] >> kOutShift);
    }
}

// One output pixel of an enlarging axis: source pixels `first` and `second` blended, `second` weighing
// weight / 256.
struct Tap {
    int first, second;
    std::uint32_t weight;
};

// Pixel centres aligned as in enlarge_weights, with the fraction in 8 bits (256 when it rounds up to 1).
std::vector<Tap> bilinear_taps(int origin, int src, int dst) {
    std::vector<Tap> taps(static_cast<std::size_t>(dst));
    for (int i = 0; i < dst; ++i) {
        const std::int64_t pos = std::max<std::int64_t>(0, std::int64_t{2 * i + 1} * src - dst);
        int j = static_cast<int>(pos / (2 * dst));
        std::uint32_t frac = static_cast<std::uint32_t>(div_round((pos % (2 * dst)) * 256, 2 * dst));
        if (j >= src - 1) {
            j = src - 1;
            frac = 0;
        }
        taps[i] = {origin + j, origin + std::min(j + 1, src - 1), frac};
    }
    return taps;
}

// (256 - f) / 256 of p0 plus f / 256 of p1 (f from 0 to 256), per channel, rounded: B and R in one 32-bit
// word, G and A in another, a channel in each 16-bit half. a * (256 - f) + b * f is computed as
// a * 256 + (b - a) * f, one multiply fewer: the two are equal modulo 2^32, and the true value of each half
// is at most 255 * 256 + 128, so the halves come out exact even though b - a borrows across them.
inline std::uint32_t lerp(std::uint32_t p0, std::uint32_t p1, std::uint32_t f) {
    constexpr std::uint32_t m = 0x00FF00FFu, half = 0x00800080u;
    const std::uint32_t br0 = p0 & m, br1 = p1 & m, ga0 = (p0 >> 8) & m, ga1 = (p1 >> 8) & m;
    const std::uint32_t br = (br0 << 8) + (br1 - br0) * f + half;
    const std::uint32_t ga = (ga0 << 8) + (ga1 - ga0) * f + half;
    return ((br >> 8) & m) | (ga & ~m);
}

// Any scale: 14-bit weights, 16-bit rows between the passes. Output rows y_begin to y_end - 1 go to `out`,
// the first of them at its start (as in enlarge_bilinear).
void resample_area(const Image& src, int x0, int y0, int w, int h, int dst_w, int dst_h, int y_begin,
                   int y_end, std::uint32_t* out) {
    const std::size_t src_stride = static_cast<std::size_t>(src.width);
    const AxisWeights hw = axis_weights(x0, w, dst_w);
    const AxisWeights vw = axis_weights(y0, h, dst_h);
    const RowFilter filter = row_filter(hw.taps);

    // Ring of horizontally filtered rows: slot (row % taps) holds source row `row`. Output rows read
    // windows of `taps` source rows that only move forward, so a row is never evicted while still needed.
    const int slots = vw.taps;
    const std::size_t row_len = 4 * static_cast<std::size_t>(dst_w);
    std::vector<std::uint16_t> ring(row_len * slots);
    std::vector<int> ring_row(slots, -1);
    std::vector<const std::uint16_t*> rows(slots);

    for (int y = y_begin; y < y_end; ++y) {
        for (int k = 0; k < slots; ++k) {
            const int row = vw.first[y] + k, slot = row % slots;
            std::uint16_t* filtered = &ring[slot * row_len];
            if (ring_row[slot] != row) {
                filter(&src.pixels[row * src_stride], hw, filtered);
                ring_row[slot] = row;
            }
            rows[k] = filtered;
        }
        blend_rows(rows.data(), &vw.weight[static_cast<std::size_t>(y) * slots], slots, row_len,
                   reinterpret_cast<std::uint8_t*>(out + static_cast<std::size_t>(y - y_begin) * dst_w));
    }
}

// Both axes enlarge or keep their length: 8-bit weights, rows of ordinary pixels between the passes.
void enlarge_bilinear(const Image& src, int x0, int y0, int w, int h, int dst_w, int dst_h, int y_begin,
                      int y_end, std::uint32_t* out) {
    const std::size_t src_stride = static_cast<std::size_t>(src.width);
    const std::vector<Tap> hx = bilinear_taps(x0, w, dst_w), vy = bilinear_taps(y0, h, dst_h);

    // The two source rows the current output row blends, filtered; slot (row % 2) holds source row `row`.
    std::vector<std::uint32_t> ring(2 * static_cast<std::size_t>(dst_w));
    int ring_row[2] = {-1, -1};
    auto filtered = [&](int row) {
        std::uint32_t* r = &ring[static_cast<std::size_t>(row % 2) * dst_w];
        if (ring_row[row % 2] != row) {
            const std::uint32_t* s = &src.pixels[row * src_stride];
            for (int x = 0; x < dst_w; ++x)
                r[x] = lerp(s[hx[x].first], s[hx[x].second], hx[x].weight);
            ring_row[row % 2] = row;
        }
        return r;
    };
    for (int y = y_begin; y < y_end; ++y) {
        std::uint32_t* o = out + static_cast<std::size_t>(y - y_begin) * dst_w;
        const std::uint32_t* r0 = filtered(vy[y].first);
        if (vy[y].weight == 0) {
            std::memcpy(o, r0, sizeof(std::uint32_t) * dst_w);
            continue;
        }
        const std::uint32_t* r1 = filtered(vy[y].second);
        const std::uint32_t f = vy[y].weight;
        for (int x = 0; x < dst_w; ++x)
            o[x] = lerp(r0[x], r1[x], f);
    }
}

}  // namespace

Rect cover_crop(int src_w, int src_h, int dst_w, int dst_h) {
    if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0)
        return {};
    Rect r{0, 0, src_w, src_h};
    // Compare src_w / src_h with dst_w / dst_h without dividing.
    if (std::int64_t{src_w} * dst_h > std::int64_t{src_h} * dst_w) {
        r.width = static_cast<int>(std::max<std::int64_t>(1, div_round(std::int64_t{src_h} * dst_w, dst_h)));
        r.x = (src_w - r.width) / 2;
    } else {
        r.height = static_cast<int>(std::max<std::int64_t>(1, div_round(std::int64_t{src_w} * dst_h, dst_w)));
        r.y = (src_h - r.height) / 2;
    }
    return r;
}

Rect fit_rect(int src_w, int src_h, int box_w, int box_h) {
    if (src_w <= 0 || src_h <= 0 || box_w <= 0 || box_h <= 0)
        return {};
    Rect r{0, 0, box_w, box_h};
    if (std::int64_t{src_w} * box_h > std::int64_t{src_h} * box_w) {
        r.height = static_cast<int>(std::max<std::int64_t>(1, div_round(std::int64_t{src_h} * box_w, src_w)));
        r.y = (box_h - r.height) / 2;
    } else {
        r.width = static_cast<int>(std::max<std::int64_t>(1, div_round(std::int64_t{src_w} * box_h, src_h)));
        r.x = (box_w - r.width) / 2;
    }
    return r;
}

void resample_into(const Image& src, Rect from, int dst_w, int dst_h, std::span<std::uint32_t> dst) {
    resample_rows_into(src, from, dst_w, dst_h, 0, dst_h, dst);
}

void resample_rows_into(const Image& src, Rect from, int dst_w, int dst_h, int first_row, int row_count,
                        std::span<std::uint32_t> dst) {
    assert(src.pixels.size() == static_cast<std::size_t>(src.width) * static_cast<std::size_t>(src.height) &&
           "resample: the picture's pixels don't match its size");
    if (dst_w <= 0 || dst_h <= 0 || row_count <= 0)
        return;
    assert(first_row >= 0 && row_count <= dst_h - first_row &&
           "resample_rows_into: rows outside the picture");
    assert(dst.size() == static_cast<std::size_t>(dst_w) * static_cast<std::size_t>(row_count) &&
           "resample_into: the target doesn't match the size");
    const int y_end = first_row + row_count;

    // Only the part of `from` inside the picture is read; with nothing left, the result is transparent.
    const int x0 = std::max(from.x, 0), y0 = std::max(from.y, 0);
    const int x1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{from.x} + from.width, src.width));
    const int y1 = static_cast<int>(std::min<std::int64_t>(std::int64_t{from.y} + from.height, src.height));
    if (x1 <= x0 || y1 <= y0) {
        std::fill(dst.begin(), dst.end(), 0u);
        return;
    }
    const int w = x1 - x0, h = y1 - y0;
    if (w == dst_w && h == dst_h) {
        for (int y = first_row; y < y_end; ++y)
            std::memcpy(&dst[static_cast<std::size_t>(y - first_row) * dst_w],
                        &src.pixels[static_cast<std::size_t>(y0 + y) * src.width + x0],
                        sizeof(std::uint32_t) * w);
    } else if (w <= dst_w && h <= dst_h) {
        enlarge_bilinear(src, x0, y0, w, h, dst_w, dst_h, first_row, y_end, dst.data());
    } else {
        resample_area(src, x0, y0, w, h, dst_w, dst_h, first_row, y_end, dst.data());
    }
}

Image resample(const Image& src, Rect from, int dst_w, int dst_h) {
    Image out;
    if (dst_w <= 0 || dst_h <= 0)
        return out;
    out.width = dst_w;
    out.height = dst_h;
    out.pixels.resize(static_cast<std::size_t>(dst_w) * static_cast<std::size_t>(dst_h));
    resample_into(src, from, dst_w, dst_h, out.pixels);
    return out;
}

}  // namespace img
