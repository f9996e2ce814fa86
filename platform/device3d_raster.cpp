#include "platform/device3d_raster.h"

#include <algorithm>
#include <cmath>

#include "device3d_raster_spans.h"

namespace platform {

using namespace raster;

namespace {

constexpr int kSubPixel = 16;       // vertex positions snap to 1/16 pixel
constexpr float kMaxCoordinate = 32768.0f;  // triangles reaching past this are left out
constexpr int kBandRows = 8;

std::int64_t floor_div(std::int64_t a, std::int64_t b)  // b > 0
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

std::int64_t ceil_div(std::int64_t a, std::int64_t b)  // b > 0
{
    return -floor_div(-a, b);
}

// llround() for |v| < 2^20 without a library call: v + 0.5 is exact there.
inline std::int64_t round_half_away(double v)
{
    return v >= 0 ? static_cast<std::int64_t>(v + 0.5) : -static_cast<std::int64_t>(-v + 0.5);
}

struct Rgba {
    float r, g, b, a;
};

Rgba unpack(std::uint32_t c)
{
    return {float((c >> 16) & 255), float((c >> 8) & 255), float(c & 255), float(c >> 24)};
}

} // namespace

TriangleRasteriser::TriangleRasteriser(int threads)
{
    set_threads(threads);
}

TriangleRasteriser::~TriangleRasteriser() = default;

bool TriangleRasteriser::wide_spans_available()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

void TriangleRasteriser::set_threads(int threads)
{
    if (threads <= 0)
        threads = WorkerPool::HardwareThreads();
    threads = std::min(threads, 64);
    if (pool_ && threads == threads_)
        return;
    own_pool_.reset();
    threads_ = threads;
    if (threads == WorkerPool::HardwareThreads()) {
        pool_ = &WorkerPool::Shared();
    } else {
        own_pool_ = std::make_unique<WorkerPool>(threads);
        pool_ = own_pool_.get();
    }
}

void TriangleRasteriser::run_parallel(int tasks, const std::function<void(int)>& task)
{
    pool_->Run(
        tasks, [](void* context, int index) { (*static_cast<const std::function<void(int)>*>(context))(index); },
        const_cast<std::function<void(int)>*>(&task));
}

bool TriangleRasteriser::queue(const RenderStates& states, const RasterTexture* texture, const TLVertex* vertices,
                               int vertex_count, const std::uint16_t* indices, int index_count)
{
    if (!vertices || !indices || vertex_count <= 0 || index_count < 3)
        return index_count == 0;
    Command command;
    command.states = states;
    if (texture && texture->texels && texture->width > 0 && texture->height > 0 &&
        (texture->width & (texture->width - 1)) == 0 && (texture->height & (texture->height - 1)) == 0 &&
        texture->pitch >= texture->width) {
        command.texture = *texture;
        command.textured = true;
    }
    const auto index = static_cast<std::uint32_t>(commands_.size());
    commands_.push_back(command);
    bool all = true;
    // Room for every triangle first, so the copy is a plain loop. The
    // vector only grows (its size is a high-water mark), so what was room
    // in an earlier frame is not initialised again before being written.
    const std::size_t first = triangles_.size();
    const std::size_t room = 3 * (first + std::size_t(index_count / 3));
    if (vertices_.size() < room)
        vertices_.resize(std::max(room, 2 * vertices_.size()));
    TLVertex* out = vertices_.data() + 3 * first;
    std::size_t kept = 0;
    for (int i = 0; i + 2 < index_count; i += 3) {
        const int a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= vertex_count || b >= vertex_count || c >= vertex_count) {
            all = false;
            continue;
        }
        out[3 * kept] = vertices[a];
        out[3 * kept + 1] = vertices[b];
        out[3 * kept + 2] = vertices[c];
        ++kept;
    }
    triangles_.resize(first + kept, index);
    return all && index_count % 3 == 0;
}

void TriangleRasteriser::discard()
{
    commands_.clear();
    triangles_.clear();
}

bool TriangleRasteriser::set_up(std::size_t t)
{
    Setup& s = setups_[t];
    const TLVertex* v = &vertices_[3 * t];
    const Command& command = commands_[triangles_[t]];
    std::int64_t px[3], py[3];
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(v[i].sx) < kMaxCoordinate) || !(std::fabs(v[i].sy) < kMaxCoordinate))
            inside = false;
        else {
            px[i] = round_half_away(double(v[i].sx) * kSubPixel);
            py[i] = round_half_away(double(v[i].sy) * kSubPixel);
        }
    }
    if (!inside)
        return false;
    std::int64_t area = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
    if (area == 0)
        return false;
    // Both windings are drawn: order the corners so the area is positive.
    int order[3] = {0, 1, 2};
    if (area < 0) {
        std::swap(order[1], order[2]);
        area = -area;
    }
    const std::int64_t minx = std::min({px[0], px[1], px[2]}), maxx = std::max({px[0], px[1], px[2]});
    const std::int64_t miny = std::min({py[0], py[1], py[2]}), maxy = std::max({py[0], py[1], py[2]});
    s.left = static_cast<int>(ceil_div(minx, kSubPixel));
    s.right = static_cast<int>(floor_div(maxx, kSubPixel));
    std::int64_t top = ceil_div(miny, kSubPixel), bottom = floor_div(maxy, kSubPixel);

    // Edge e covers (x, y) when ea x + eb y + ec >= 0 (x and y in pixels).
    // One with ea > 0 bounds the span on the left, ea < 0 on the right; a
    // horizontal one (ea = 0) covers whole rows or none, so it moves the top
    // or the bottom instead. A triangle has at least one edge of each side.
    std::int64_t ea[3], eb[3], ec[3];
    for (int e = 0; e < 3; ++e) {
        const int i = order[e], j = order[(e + 1) % 3];
        const std::int64_t dx = px[j] - px[i], dy = py[j] - py[i];
        const bool top_left = dy < 0 || (dy == 0 && dx > 0);
        ea[e] = -dy * kSubPixel;
        eb[e] = dx * kSubPixel;
        ec[e] = dy * px[i] - dx * py[i] - (top_left ? 0 : 1);
        if (ea[e] == 0) {
            if (eb[e] > 0)
                top = std::max(top, ceil_div(-ec[e], eb[e]));
            else
                bottom = std::min(bottom, floor_div(ec[e], -eb[e]));
        }
    }
    if (top > bottom)
        return false;
    s.top = static_cast<int>(top);
    s.bottom = static_cast<int>(bottom);
    // Left edges in the first slots, right ones in the last: two left edges
    // take slots 0 and 1, two right ones 1 and 2.
    int left_edges = 0, right_edges = 0, slot[3];
    for (int e = 0; e < 3; ++e) {
        left_edges += ea[e] > 0;
        right_edges += ea[e] < 0;
    }
    int next_left = 0, next_right = 3 - right_edges;
    for (int e = 0; e < 3; ++e)
        slot[e] = ea[e] > 0 ? next_left++ : ea[e] < 0 ? next_right++ : -1;
    s.edge1_left = left_edges == 2;
    // A right edge that covers every x, for a triangle with a horizontal
    // edge (which leaves slot 1 free).
    s.edge[1] = {std::int64_t(1) << 62, 0, 1, 0, 0};
    for (int e = 0; e < 3; ++e) {
        if (slot[e] < 0)
            continue;
        // |eb| < 2^24 and m >= 16, so the step and the remainders fit 32 bits.
        const std::int64_t m = ea[e] > 0 ? ea[e] : -ea[e];
        const std::int64_t q = floor_div(eb[e], m);
        // For a left edge (ea > 0) the first x covered is ceil(-k / ea) =
        // -floor(k / m); for a right edge the last is floor(k / -ea).
        const std::int64_t k = eb[e] * top + ec[e], f = floor_div(k, m);
        s.edge[slot[e]] = {f, static_cast<std::int32_t>(k - f * m), static_cast<std::int32_t>(m),
                           static_cast<std::int32_t>(q), static_cast<std::int32_t>(eb[e] - q * m)};
    }

    // Plane equations over the snapped positions.
    const double x0 = double(px[0]) / kSubPixel, y0 = double(py[0]) / kSubPixel;
    const double x1 = double(px[1]) / kSubPixel - x0, y1 = double(py[1]) / kSubPixel - y0;
    const double x2 = double(px[2]) / kSubPixel - x0, y2 = double(py[2]) / kSubPixel - y0;
    const double det = x1 * y2 - x2 * y1;
    double value[3][kPlanes];
    const bool flat = !command.states.gouraud;
    for (int i = 0; i < 3; ++i) {
        const float q = std::fabs(v[i].rhw) > 0.0f && std::isfinite(v[i].rhw) ? v[i].rhw : 1.0f;
        const Rgba c = unpack(flat ? v[0].colour : v[i].colour);
        const Rgba sp = unpack(flat ? v[0].specular : v[i].specular);
        value[i][kZ] = std::clamp(double(v[i].sz), 0.0, 1.0);
        value[i][kQ] = q;
        value[i][kUQ] = double(v[i].tu) * q;
        value[i][kVQ] = double(v[i].tv) * q;
        value[i][kR] = c.r;
        value[i][kG] = c.g;
        value[i][kB] = c.b;
        value[i][kA] = c.a;
        value[i][kSR] = sp.r;
        value[i][kSG] = sp.g;
        value[i][kSB] = sp.b;
        value[i][kFog] = unpack(v[i].specular).a;
    }
    s.ox = static_cast<float>(x0);
    s.oy = static_cast<float>(y0);
    // Only the planes the command's spans read are worked out (two
    // divisions each); the others are held at zero.
    const RenderStates& st = command.states;
    unsigned planes = 1u << kZ | 1u << kR | 1u << kG | 1u << kB;
    if (command.textured)
        planes |= 1u << kQ | 1u << kUQ | 1u << kVQ;
    if (st.alpha_blend || st.stippled_alpha)
        planes |= 1u << kA;
    if (st.specular)
        planes |= 1u << kSR | 1u << kSG | 1u << kSB;
    if (st.fog)
        planes |= 1u << kFog;
    for (int p = 0; p < kPlanes; ++p) {
        if (!(planes >> p & 1)) {
            s.a[p] = s.b[p] = s.v[p] = 0.0f;
            continue;
        }
        const double d1 = value[1][p] - value[0][p], d2 = value[2][p] - value[0][p];
        s.a[p] = static_cast<float>((d1 * y2 - d2 * y1) / det);
        s.b[p] = static_cast<float>((d2 * x1 - d1 * x2) / det);
        s.v[p] = static_cast<float>(value[0][p]);
    }
    s.command = triangles_[t];
    return true;
}

void TriangleRasteriser::set_up_chunk(int chunk, std::size_t first, std::size_t last, const RasterTarget& target,
                                      int bands)
{
    // The chunk's share of the commands' span contexts, which every band
    // then reads.
    const std::size_t commands = commands_.size(), chunks = std::size_t(chunk_count_);
    for (std::size_t i = commands * std::size_t(chunk) / chunks; i < commands * std::size_t(chunk + 1) / chunks; ++i)
        make_context(contexts_[i], commands_[i], target, wide_spans_);

    // Each triangle's bands, counted by band: end[b] counts band b's
    // triangles, then (summed) where they end in the chunk's list.
    Bins& bins = bins_[std::size_t(chunk)];
    bins.start.assign(std::size_t(bands) + 1, 0);
    std::uint32_t* end = bins.start.data();
    const PixelRect& clip = target.scissor;
    for (std::size_t t = first; t < last; ++t) {
        BandRange range{0, -1};
        if (set_up(t)) {
            const Setup& s = setups_[t];
            const int y0 = std::max(s.top, clip.top), y1 = std::min(s.bottom, clip.bottom - 1);
            const int left = std::max(s.left, clip.left), right = std::min(s.right, clip.right - 1);
            const RenderStates& st = commands_[s.command].states;
            if (y0 <= y1 && left <= right && !(st.z_enable && target.depth && st.z_func == CompareFunc::Never)) {
                range = {(y0 - clip.top) / kBandRows, (y1 - clip.top) / kBandRows};
                for (int b = range.first; b <= range.last; ++b)
                    ++end[b];
            }
        }
        band_of_[t] = range;
    }
    for (int b = 1; b < bands; ++b)
        end[b] += end[b - 1];
    const std::uint32_t total = end[bands - 1];
    end[bands] = total;
    if (bins.items.size() < total)
        bins.items.resize(std::max<std::size_t>(total, 2 * bins.items.size()));
    // Filed from the last triangle back, so each band's list keeps the
    // queued order and end[b] ends where band b starts.
    std::uint32_t* items = bins.items.data();
    for (std::size_t t = last; t-- > first;) {
        const BandRange range = band_of_[t];
        for (int b = range.first; b <= range.last; ++b)
            items[--end[b]] = static_cast<std::uint32_t>(t);
    }
}

void TriangleRasteriser::draw_band(const RasterTarget& target, int band, int chunks)
{
    const PixelRect& clip = target.scissor;
    const int top = clip.top + band * kBandRows;
    const int bottom = std::min(top + kBandRows, clip.bottom);
    for (int chunk = 0; chunk < chunks; ++chunk) {
        const Bins& bins = bins_[std::size_t(chunk)];
        const std::uint32_t last = bins.start[std::size_t(band) + 1];
        for (std::uint32_t i = bins.start[std::size_t(band)]; i < last; ++i) {
            const Setup& s = setups_[bins.items[i]];
            // The next triangle's set-up was written by another thread:
            // asked for now, it arrives while this one's rows are drawn.
            if (i + 1 < last) {
                const char* next = reinterpret_cast<const char*>(&setups_[bins.items[i + 1]]);
                for (std::size_t line = 0; line < sizeof(Setup); line += 64)
                    __builtin_prefetch(next + line);
            }
            const int y0 = std::max(s.top, top), y1 = std::min(s.bottom, bottom - 1);
            const int left = std::max(s.left, clip.left), right = std::min(s.right, clip.right - 1);
            const SpanContext& context = contexts_[s.command];
            auto* span = context.span;
            if (context.clear_when_alpha_zero && s.v[kA] == 0.0f && s.a[kA] == 0.0f && s.b[kA] == 0.0f) {
                span = context.depth_span;
                if (!span)
                    continue;
            }
            // The span's ends row by row, exactly, stepped from the
            // triangle's top row: a band below it divides once per edge, by
            // |ea|, the triangle's first band not at all. Each edge's state
            // is held in its own variables rather than in arrays walked by
            // an inner loop, so the row loop keeps them in registers (or in
            // fixed stack slots across the span's call) instead of indexing
            // memory three times a row.
            const std::int64_t n = y0 - s.top;
            const auto start = [n](const Setup::Edge& edge, std::int64_t& f, std::int32_t& rem) {
                f = edge.f;
                rem = edge.rem;
                if (n > 0) {
                    // 0 <= total < 2^40: a 32-bit division when it fits.
                    const std::uint64_t total = std::uint64_t(edge.rem) + std::uint64_t(n) * std::uint32_t(edge.dr);
                    const std::uint32_t divisor = static_cast<std::uint32_t>(edge.m);
                    const std::uint64_t q = total >> 32 == 0 ? std::uint32_t(total) / divisor : total / divisor;
                    f += n * edge.dq + static_cast<std::int64_t>(q);
                    rem = static_cast<std::int32_t>(total - q * divisor);
                }
            };
            std::int64_t f0, f1, f2;
            std::int32_t rem0, rem1, rem2;
            start(s.edge[0], f0, rem0);
            start(s.edge[1], f1, rem1);
            start(s.edge[2], f2, rem2);
            const std::int32_t m0 = s.edge[0].m, dq0 = s.edge[0].dq, dr0 = s.edge[0].dr;
            const std::int32_t m1 = s.edge[1].m, dq1 = s.edge[1].dq, dr1 = s.edge[1].dr;
            const std::int32_t m2 = s.edge[2].m, dq2 = s.edge[2].dq, dr2 = s.edge[2].dr;
            const auto step = [](std::int64_t& f, std::int32_t& rem, std::int32_t m, std::int32_t dq,
                                 std::int32_t dr) {
                rem += dr;
                const bool carry = rem >= m;
                f += dq + std::int64_t(carry);
                rem -= carry ? m : 0;
            };
            const bool edge1_left = s.edge1_left;
            for (int y = y0; y <= y1; ++y) {
                std::int64_t lo = std::max<std::int64_t>(left, -f0), hi = std::min<std::int64_t>(right, f2);
                if (edge1_left)
                    lo = std::max(lo, -f1);
                else
                    hi = std::min(hi, f1);
                if (lo <= hi)
                    span(s, context, y, static_cast<int>(lo), static_cast<int>(hi));
                step(f0, rem0, m0, dq0, dr0);
                step(f1, rem1, m1, dq1, dr1);
                step(f2, rem2, m2, dq2, dr2);
            }
        }
    }
}

void TriangleRasteriser::flush(const RasterTarget& target)
{
    const std::size_t count = triangles_.size();
    if (count == 0 || !target.colour || target.scissor.width() <= 0 || target.scissor.height() <= 0) {
        discard();
        return;
    }
    if (setups_.size() < count) {
        setups_.resize(count);
        band_of_.resize(count);
    }
    // Set up and filed by band in chunks side by side, each chunk into its
    // own lists: nothing per triangle is left to the calling thread. Chunks
    // of 64 triangles or more, up to four per thread, so that the race's
    // scenes of one to three thousand triangles keep every thread busy
    // (chunks of 256 left two of eight threads idle at 1400 triangles).
    const int bands = (target.scissor.height() + kBandRows - 1) / kBandRows;
    const int chunks = static_cast<int>(std::min<std::size_t>(count / 64 + 1, std::size_t(threads()) * 4));
    if (bins_.size() < std::size_t(chunks))
        bins_.resize(std::size_t(chunks));
    if (contexts_.size() < commands_.size())
        contexts_.resize(std::max(commands_.size(), 2 * contexts_.size()));
    chunk_count_ = chunks;
    run_parallel(chunks, [&](int i) {
        set_up_chunk(i, count * std::size_t(i) / std::size_t(chunks), count * std::size_t(i + 1) / std::size_t(chunks),
                     target, bands);
    });
    run_parallel(bands, [&](int band) { draw_band(target, band, chunks); });
    discard();
}

} // namespace platform
