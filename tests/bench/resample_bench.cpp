// How long the rest window's picture work takes: a full-screen background (cover) and the 184x128
// picture box (fit), from pictures of the built-in size and a few others.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "runtime/image/image.h"

namespace {

// Noise from a fixed seed, so each run and each size is timed on repeatable pixels and results can
// be compared between builds.
img::Image picture(int w, int h) {
    img::Image image{w, h, {}};
    image.pixels.resize(static_cast<std::size_t>(w) * h);
    std::uint32_t seed = 12345;
    for (auto& p : image.pixels) {
        seed = seed * 1664525u + 1013904223u;
        // The shift drops the generator's low bits, which repeat with short periods, and leaves
        // the top byte zero for 0xFF to fill.
        p = (seed >> 8) | 0xFF000000u;
    }
    return image;
}

void Cover(benchmark::State& state) {
    const img::Image src = picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const int w = static_cast<int>(state.range(2)), h = static_cast<int>(state.range(3));
    // Worked out before the loop, so the time is that of resample alone.
    const img::Rect from = img::cover_crop(src.width, src.height, w, h);
    for (auto _ : state)
        benchmark::DoNotOptimize(img::resample(src, from, w, h));
}

void Fit(benchmark::State& state) {
    const img::Image src = picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const img::Rect box = img::fit_rect(src.width, src.height, 184, 128);
    for (auto _ : state)
        benchmark::DoNotOptimize(img::resample(src, {0, 0, src.width, src.height}, box.width, box.height));
}

// Source width and height, then target: same size, enlarged, shrunk, 16:9 to 5:4, and 5:4 to 16:9.
BENCHMARK(Cover)
    ->Unit(benchmark::kMillisecond)
    ->Args({1920, 1080, 1920, 1080})
    ->Args({1920, 1080, 2560, 1440})
    ->Args({1920, 1080, 1366, 768})
    ->Args({1920, 1080, 1280, 1024})
    ->Args({1700, 1360, 2560, 1440});
// The box's width limits the first picture (184/1920 < 128/1080), its height the second (128/1360
// < 184/1700).
BENCHMARK(Fit)->Unit(benchmark::kMillisecond)->Args({1920, 1080})->Args({1700, 1360});

}  // namespace
