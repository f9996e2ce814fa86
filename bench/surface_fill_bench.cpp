// Speed of a frame's clears: Surface::fill of a whole surface at the race's
// sizes and formats (320x200 8-bit, 640x480 and 1024x768 16-bit), and, for
// comparison, ways of writing one 16-bit value over a buffer of that size:
// the first row copied to the others (the fill's old way), std::fill,
// memset (a value of two equal bytes), 32-byte stores of the pattern and
// streaming stores of it.
//
// Each comes in two kinds: "hot", the buffer last written by the clearing
// thread itself, and "drawn", the buffer last written by the worker pool's
// threads (as a drawn frame leaves its target and depth buffer: the bands
// wrote them on other cores), where only the clear is timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <immintrin.h>

#include "platform/display.h"
#include "platform/worker_pool.h"

namespace {

using namespace platform;

enum Way { RowCopy, StdFill, Memset, Stores32, Streaming32, SurfaceFill };

// Every thread of the shared pool writes its share of the rows, as a drawn
// frame's bands do.
void DrawnByWorkers(std::uint8_t* pixels, std::size_t bytes)
{
    struct Job {
        std::uint8_t* pixels;
        std::size_t bytes;
        int parts;
    } job{pixels, bytes, WorkerPool::Shared().Threads() * 2};
    WorkerPool::Shared().Run(job.parts, [](void* context, int part) {
        const Job& j = *static_cast<const Job*>(context);
        const std::size_t from = j.bytes * part / j.parts & ~std::size_t{63};
        const std::size_t to = j.bytes * (part + 1) / j.parts & ~std::size_t{63};
        for (std::size_t i = from; i < to; i += 64)
            j.pixels[i] = static_cast<std::uint8_t>(j.pixels[i] + 1);
    }, &job);
}

__attribute__((target("avx2"))) void Stores(std::uint8_t* p, std::size_t bytes, std::uint16_t value, bool streaming)
{
    const __m256i v = _mm256_set1_epi16(static_cast<short>(value));
    std::size_t i = 0;
    if (streaming) {
        for (; i + 32 <= bytes; i += 32)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(p + i), v);
        _mm_sfence();
    } else {
        for (; i + 32 <= bytes; i += 32)
            _mm256_store_si256(reinterpret_cast<__m256i*>(p + i), v);
    }
}

void Clear(Way way, std::uint8_t* p, std::size_t row, int rows, std::uint16_t value)
{
    const std::size_t bytes = row * static_cast<std::size_t>(rows);
    switch (way) {
    case RowCopy:
        for (std::size_t x = 0; x < row; x += 2)
            std::memcpy(p + x, &value, 2);
        for (int y = 1; y < rows; ++y)
            std::memcpy(p + y * row, p, row);
        break;
    case StdFill:
        std::fill(reinterpret_cast<std::uint16_t*>(p), reinterpret_cast<std::uint16_t*>(p + bytes), value);
        break;
    case Memset:
        std::memset(p, value & 0xFF, bytes);
        break;
    case Stores32:
        Stores(p, bytes, value, false);
        break;
    case Streaming32:
        Stores(p, bytes, value, true);
        break;
    case SurfaceFill:
        break;
    }
}

void BM_Clear(benchmark::State& state)
{
    const Way way = static_cast<Way>(state.range(0));
    const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
    const bool drawn = state.range(3) != 0;
    const std::size_t row = static_cast<std::size_t>(width) * 2;
    const std::size_t bytes = row * static_cast<std::size_t>(height);
    std::unique_ptr<DisplayDriver> driver;
    std::unique_ptr<Surface> surface;
    std::uint8_t* pixels = nullptr;
    std::vector<std::uint8_t, std::allocator<std::uint8_t>> own;
    if (way == SurfaceFill) {
        driver = DisplayDriver::open();
        SurfaceSpec spec;
        spec.width = width;
        spec.height = height;
        spec.layout = PixelLayout::Rgb565;
        spec.place = MemoryPlace::System;
        if (!driver || driver->create_surface(spec, {}, surface) != DisplayResult::Ok) {
            state.SkipWithError("no surface");
            return;
        }
        SurfaceLock lock;
        surface->lock(lock);
        pixels = lock.pixels;
        surface->unlock();
    } else {
        own.resize(bytes + 64);
        pixels = own.data() + (64 - reinterpret_cast<std::uintptr_t>(own.data()) % 64) % 64;
    }
    const std::uint16_t value = 0xFFFF;
    for (auto _ : state) {
        if (drawn)
            DrawnByWorkers(pixels, bytes);
        const auto start = std::chrono::steady_clock::now();
        if (way == SurfaceFill)
            surface->fill(nullptr, value);
        else
            Clear(way, pixels, row, height, value);
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"way", "w", "h", "drawn"});
    for (int way : {RowCopy, StdFill, Memset, Stores32, Streaming32, SurfaceFill})
        for (int drawn : {0, 1})
            for (auto [w, h] : {std::pair{320, 100}, std::pair{640, 480}, std::pair{1024, 768}})
                b->Args({way, w, h, drawn});
}

BENCHMARK(BM_Clear)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
