#include "tools/datakit/world_track.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "platform/atomic_file.h"
#include "tools/datakit/anm_writer.h"
#include "tools/datakit/demo_circuits.h"
#include "tools/datakit/map_writer.h"
#include "tools/datakit/mdl_writer.h"
#include "tools/datakit/race_data_writer.h"
#include "tools/datakit/shade_table_writer.h"
#include "tools/datakit/text_file_builder.h"
#include "tools/datakit/typed_list_writer.h"
#include "tools/datakit/world_track_parts.h"

// What a circuit's scene needs beside its own models (built in
// world_track.cpp): the sky (dome, hills, sun), the map grid over the
// models, the lists of the detail factors and cameras; and writing it all.
namespace datakit {

using namespace world;

WorldSky build_world_sky(int weather, const float light[3], std::string_view circuit)
{
    const CircuitLook& look = circuit_look(circuit);
    const bool sunny = weather == 0;
    const V3 origin{};
    std::vector<mdl_object> objects;
    {
        // The dome: rings from below the horizon to the zenith, seen from
        // inside.
        MeshBuilder mesh(origin);
        // Small quads: the software device sorts the sky's faces by their
        // mean depth, and a large dome quad would sort in front of the sun
        // or the hills before it.
        constexpr int kAround = 32;
        // Below the horizon the dome shows the far ground's haze (the last
        // rows of its picture), where the ground tiles end before the sky.
        const double rings[] = {-0.35, -0.02, 0.0, 0.08, 0.15, 0.25, 0.35, 0.48, 0.6, 0.72, 0.85};
        const double vs[] = {1.0, 0.92, 0.86, 0.75, 0.645, 0.535, 0.43, 0.32, 0.215, 0.13, 0.045};
        std::vector<std::vector<std::uint32_t>> ids;
        for (std::size_t r = 0; r < std::size(rings); ++r) {
            std::vector<std::uint32_t> ring;
            const double el = rings[r] * kPi / 2.0;
            for (int a = 0; a <= kAround; ++a) {
                const double az = 2.0 * kPi * a / kAround;
                const V3 p{std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)};
                ring.push_back(mesh.vertex(p, p * -1.0, static_cast<double>(a) / 8.0, vs[r]));
            }
            ids.push_back(ring);
        }
        const std::uint32_t top = mesh.vertex({0.0, 1.0, 0.0}, {0.0, -1.0, 0.0}, 0.5, 0.0);
        for (std::size_t r = 0; r + 1 < ids.size(); ++r)
            for (int a = 0; a < kAround; ++a) {
                const std::uint32_t p0 = ids[r][static_cast<std::size_t>(a)], p1 = ids[r][static_cast<std::size_t>(a + 1)];
                const std::uint32_t p2 = ids[r + 1][static_cast<std::size_t>(a + 1)], p3 = ids[r + 1][static_cast<std::size_t>(a)];
                const V3 mid = unit(mesh.position(p0) + mesh.position(p2));
                mesh.quad(p0, p1, p2, p3, mat::sky, mid * -1.0);
            }
        for (int a = 0; a < kAround; ++a) {
            const std::uint32_t p0 = ids.back()[static_cast<std::size_t>(a)], p1 = ids.back()[static_cast<std::size_t>(a + 1)];
            mesh.triangle(p0, p1, top, mat::sky, unit(mesh.position(p0) + mesh.position(p1)) * -1.0);
        }
        objects.push_back(mesh.object("DOME"));
    }
    {
        // Two ranges of distant hills well inside the dome, so that on the
        // software device they sort in front of it: the far one behind the
        // near one. Their outline is the mesh's, a quad for each column
        // round the eye whose top corners stand at the range's height
        // there; the picture only colours them by height (its rows) and
        // slope (its columns). (The outline was once drawn in a cut-out
        // picture of 128 texels round the whole horizon: stretched over a
        // high range, each texel became a block, and the ridges steps.)
        // The top of a ridge never reaches the picture's first row, nor the
        // foot its last: the software device's affine spans take a texel up
        // to a pixel past a span's end, and the picture repeats.
        constexpr double kFoot = -0.06;
        // The tallest a ridge may stand above the foot, in the ranges' radii.
        const double reach = 0.175 * look.hills;
        constexpr double kEdgeV = 1.5 / kHillsPictureRows;
        struct Range {
            const char* name;
            double radius;
            int columns;
            double low, high;           // a ridge's height between, as shares of `reach`
            std::uint32_t seed;
            bool shaded;
        };
        const Range ranges[] = {{"HILLS_FAR", 0.64, 64, 0.32, 0.72, 51, false}, {"HILLS", 0.6, 96, 0.12, 0.5, 55, true}};
        for (const Range& r : ranges) {
            MeshBuilder mesh(origin);
            // Smooth noise round the circle: `cells` values, blended.
            const auto round_noise = [&](double t, int cells, std::uint32_t seed) {
                const double at = t * cells;
                const int i = static_cast<int>(std::floor(at));
                const double f = at - i, sm = f * f * (3.0 - 2.0 * f);
                const double a = noise(((i % cells) + cells) % cells, 0, seed);
                const double b = noise((((i + 1) % cells) + cells) % cells, 0, seed);
                return a + (b - a) * sm;
            };
            std::vector<double> height(static_cast<std::size_t>(r.columns) + 1);
            for (int a = 0; a <= r.columns; ++a) {
                const double t = static_cast<double>(a % r.columns) / r.columns;
                const double n = 0.55 * round_noise(t, 6, r.seed) + 0.3 * round_noise(t, 15, r.seed + 1) +
                                 0.15 * round_noise(t, 41, r.seed + 2);
                height[static_cast<std::size_t>(a)] = r.low + (r.high - r.low) * std::clamp((n - 0.2) / 0.6, 0.0, 1.0);
            }
            for (int a = 0; a < r.columns; ++a) {
                const double h0 = height[static_cast<std::size_t>(a)], h1 = height[static_cast<std::size_t>(a + 1)];
                // A slope rising round the circle lies in the light, one
                // falling in shade; the far range is flat in the haze.
                const double u = !r.shaded ? 11.5 / kHillsPictureWidth : (h1 >= h0 ? 1.5 : 5.5) / kHillsPictureWidth;
                const double az0 = 2.0 * kPi * a / r.columns, az1 = 2.0 * kPi * (a + 1) / r.columns;
                const V3 d0{std::sin(az0) * r.radius, 0.0, std::cos(az0) * r.radius};
                const V3 d1{std::sin(az1) * r.radius, 0.0, std::cos(az1) * r.radius};
                const auto v_of = [&](double h) { return std::clamp(1.0 - h, kEdgeV, 1.0 - kEdgeV); };
                const std::uint32_t p0 = mesh.vertex(d0 + V3{0.0, kFoot * r.radius, 0.0}, d0 * -1.0, u, v_of(0.0));
                const std::uint32_t p1 = mesh.vertex(d1 + V3{0.0, kFoot * r.radius, 0.0}, d1 * -1.0, u, v_of(0.0));
                const std::uint32_t p2 = mesh.vertex(d1 + V3{0.0, (kFoot + reach * h1) * r.radius, 0.0}, d1 * -1.0, u, v_of(h1));
                const std::uint32_t p3 = mesh.vertex(d0 + V3{0.0, (kFoot + reach * h0) * r.radius, 0.0}, d0 * -1.0, u, v_of(h0));
                mesh.quad(p0, p1, p2, p3, mat::hills, flat(d0 + d1) * -1.0);
            }
            objects.push_back(mesh.object(r.name));
        }
    }
    if (sunny) {
        // The sun where the light comes from, facing the middle.
        const V3 dir = unit({light[0], light[1], light[2]});
        // Half way out, in front of the dome and the hills.
        const V3 at = dir * 0.5;
        MeshBuilder mesh(origin);
        const V3 side = unit(cross(kUp, dir));
        const V3 up = unit(cross(dir, side));
        const double s = 0.039;
        const V3 n = dir * -1.0;
        const std::uint32_t a = mesh.vertex(at - side * s - up * s, n, 0.0, 1.0);
        const std::uint32_t b = mesh.vertex(at + side * s - up * s, n, 1.0, 1.0);
        const std::uint32_t d = mesh.vertex(at + side * s + up * s, n, 1.0, 0.0);
        const std::uint32_t e = mesh.vertex(at - side * s + up * s, n, 0.0, 0.0);
        mesh.quad(a, b, d, e, mat::sun, n);
        objects.push_back(mesh.object("SUN"));
    }
    WorldSky sky;
    mdl_model m;
    m.name = kSkyModel;
    m.levels.push_back(assemble_level(kSkyModel, origin, std::move(objects)));
    // The sky is drawn unlit, in its textures' own colours: the 3D device
    // knows it by the instance's name, the software device by each mesh
    // node's first name, which is the model's; the stored intensity is
    // full as well.
    for (mdl_object& o : m.levels.front().objects)
        if (o.type == 4)
            o.first_name = kSkyModel;
    sky.models.push_back(std::move(m));
    mdl_bake_light(sky.models, {0.0f, 1.0f, 0.0f, 0.0f}, 1.0f, 0.0f);
    const std::vector<Picture> pictures = sky_pictures(weather == 0 ? 0 : 1, look);
    sky.materials16 = material_library(sky_materials(weather == 0 ? 0 : 1), pictures, false);
    sky.materials8 = material_library(sky_materials(weather == 0 ? 0 : 1), pictures, true);
    return sky;
}

void build_world_map(const WorldTrack& track, map_grid& grid)
{
    double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30, z0 = 1e30, z1 = -1e30, reach = 0.0;
    for (const mdl_model& m : track.models) {
        const mdl_object& root = m.levels.front().objects.front();
        x0 = std::min(x0, static_cast<double>(root.position.x));
        x1 = std::max(x1, static_cast<double>(root.position.x));
        y0 = std::min(y0, static_cast<double>(root.position.y));
        y1 = std::max(y1, static_cast<double>(root.position.y));
        z0 = std::min(z0, static_cast<double>(root.position.z));
        z1 = std::max(z1, static_cast<double>(root.position.z));
        reach = std::max(reach, static_cast<double>(root.radius));
    }
    constexpr float kCell = static_cast<float>(kMapCell);
    const vec4 origin{static_cast<float>(std::floor((x0 - 1.0) / kCell) * kCell), static_cast<float>(y0 - 50.0),
                      static_cast<float>(std::floor((z0 - 1.0) / kCell) * kCell), 0.0f};
    const vec4 far{static_cast<float>(std::ceil((x1 + 1.0) / kCell) * kCell), static_cast<float>(y1 + 100.0),
                   static_cast<float>(std::ceil((z1 + 1.0) / kCell) * kCell), 0.0f};
    const auto columns = static_cast<std::int32_t>(std::lround((far.x - origin.x) / kCell));
    const auto rows = static_cast<std::int32_t>(std::lround((far.z - origin.z) / kCell));
    if (!grid.init_counts(origin, far, columns, 1, rows))
        throw std::runtime_error("the track scene's box makes no map grid");
    const std::int32_t r = static_cast<std::int32_t>(std::ceil(reach / kCell));
    grid.reach[0] = r;
    grid.reach[1] = 0;
    grid.reach[2] = r;
    for (const mdl_model& m : track.models) {
        const mdl_object& root = m.levels.front().objects.front();
        map_item item;
        std::snprintf(item.name, sizeof item.name, "%s", m.name.c_str());
        grid.insert(item, root.position.x, root.position.y, root.position.z, 0);
    }
    std::vector<map_cell_ref> present;
    for (std::int32_t iz = 0; iz < grid.rows; ++iz)
        for (std::int32_t ix = 0; ix < grid.columns; ++ix)
            if (grid.lookup(0, iz, ix))
                present.push_back({0, iz, ix});
    constexpr double kSeen = 1500.0 / kCell;
    for (const map_cell_ref& from : present) {
        std::vector<map_cell_ref> seen;
        for (const map_cell_ref& to : present)
            if (std::hypot(to.row - from.row, to.column - from.column) <= kSeen)
                seen.push_back(to);
        map_cell& cell = *grid.lookup(0, from.row, from.column);
        map_grid::set_visible_count(cell, seen.size());
        for (std::size_t i = 0; i < seen.size(); ++i)
            grid.set_visible_entry(cell, i, seen[i].level, seen[i].row, seen[i].column);
    }
}

std::string sky_base_name(std::string_view circuit, int weather)
{
    return std::string(circuit.substr(0, 3)) + (weather == 0 ? "_skys" : "_skyr");
}

std::string world_detail_lists_text()
{
    TypedListWriter out;
    auto triples = [&](const char* name, const std::vector<std::array<float, 3>>& keys) {
        out.begin_list(name);
        for (const auto& k : keys)
            out.record({TypedField::f(k[0]), TypedField::f(k[1]), TypedField::f(k[2])});
        out.end_list();
    };
    // Detail factor by field of view (radians): a narrow lens sees far
    // objects large, so they keep their detail further away.
    triples("SCALE_DETAILS_SW", {{0.05f, 6.0f, 0.0f}, {0.35f, 1.6f, -4.0f}, {0.8f, 0.8f, -0.5f}, {1.4f, 0.6f, 0.0f}});
    triples("SCALE_DETAILS_HW", {{0.05f, 8.0f, 0.0f}, {0.35f, 2.0f, -5.0f}, {0.8f, 1.0f, -0.6f}, {1.4f, 0.8f, 0.0f}});
    // Far-plane factor by field of view.
    triples("SCALE_DEPTH_SW", {{0.05f, 1.0f, 0.0f}, {0.6f, 0.8f, -0.3f}, {1.4f, 0.6f, 0.0f}});
    triples("SCALE_DEPTH_HW", {{0.05f, 1.0f, 0.0f}, {0.6f, 1.0f, 0.0f}, {1.4f, 0.9f, 0.0f}});
    triples("BACKGROUND_SCALE", {{0.05f, 1.0f, 0.0f}, {1.4f, 1.0f, 0.0f}});
    // Field of view per camera mode, degrees. The close trailing view (2),
    // the one a race starts in, has a wide lens, so that the bike under it
    // shows whole with the road ahead.
    add_float_list(out, "FOCALS", {70.0f, 65.0f, 70.0f, 55.0f, 30.0f, 60.0f, 65.0f, 50.0f, 40.0f});
    // Per bike model: the front and the rear onboard camera (x, y, z, roll).
    // The front eye sits where the crouching rider's eyes are, above the
    // dash (its top at 1.04 m, 0.55 m ahead), so that the road shows over it.
    out.begin_list("FIXED_CAMS");
    for (int model = 0; model < 5; ++model) {
        const float m = static_cast<float>(model);
        out.record({TypedField::f(0.0f), TypedField::f(1.22f + 0.02f * m), TypedField::f(0.52f + 0.02f * m),
                    TypedField::f(0.0f)});
        out.record({TypedField::f(0.18f), TypedField::f(0.78f + 0.01f * m), TypedField::f(-0.72f - 0.02f * m),
                    TypedField::f(0.05f)});
    }
    out.end_list();
    return out.text();
}

namespace {

bool write_libraries(const std::filesystem::path& base, const std::vector<mdl_model>& models, const MttLibrary& m16,
                     const MttLibrary& m8, std::string& error)
{
    const std::string b = base.string();
    return write_mdl(b + ".mdl", models, error) && write_mtt(b + ".mtt", m16, error) &&
           write_mtt(b + ".mtp", m8, error) && write_anm(b + ".anm", {}, error);
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

void bake_track_light(std::vector<mdl_model>& models, int circuit_index)
{
    const TrackSceneSpec sunny = demo_track_scene(circuit_index, 0, true);
    const V3 sun = unit({sunny.light_position[0], sunny.light_position[1], sunny.light_position[2]});
    mdl_bake_light(models, {static_cast<float>(sun.x), static_cast<float>(sun.y), static_cast<float>(sun.z), 0.0f},
                   kBakedAmbient, kBakedDiffuse);
    shade_outlines(models);
}

void shade_outlines(std::vector<mdl_model>& models)
{
    for (mdl_model& m : models)
        for (mdl_level& l : m.levels)
            for (mdl_object& o : l.objects)
                if (o.type == 4 && o.name == kShadeObject)
                    for (mdl_vertex& v : o.mesh.vertices)
                        v[10] = std::bit_cast<std::uint32_t>(kBakedAmbient);
}

bool write_world_track(const std::filesystem::path& root, std::string_view circuit, int circuit_index,
                       std::string& error)
{
    const std::filesystem::path tracks = root / "Gfx" / "Tracks";
    const std::filesystem::path data = root / "Data" / "Tracks";
    if (!create_folders(tracks, error) || !create_folders(data, error))
        return false;
    try {
        const CircuitDescription d = demo_circuit_description(circuit);
        const BuiltCircuit built = build_circuit(d);
        const WorldTrack track = build_world_track(d, built);
        const std::string name(circuit);
        // The race draws the track scene with the light stored in its
        // vertices: the sun of the circuit's sunny record is baked in
        // (rain and fog darken the scene through their fog, not here).
        std::vector<mdl_model> models = track.models;
        bake_track_light(models, circuit_index);
        if (!write_libraries(tracks / name, models, track.materials16, track.materials8, error))
            return false;
        map_grid grid;
        build_world_map(track, grid);
        if (!write_map(tracks / (name + ".map"), grid, error))
            return false;
        // Every circuit has the same palette: its shade table is computed once.
        static const std::vector<std::uint8_t> shades = shade_table_bytes(compute_shade_table(track_palette()));
        if (!write_palette(tracks / (name + ".pal"), track_palette(), error) ||
            !platform::write_file_atomic((tracks / (name + ".pal.SHD")).string(), shades, &error))
            return false;
        for (int weather = 0; weather < 2; ++weather) {
            const TrackSceneSpec scene = demo_track_scene(circuit_index, weather, true);
            const WorldSky sky = build_world_sky(weather, scene.light_position, circuit);
            if (!write_libraries(tracks / sky_base_name(circuit, weather), sky.models, sky.materials16, sky.materials8,
                                 error))
                return false;
        }
    } catch (const std::exception& e) {
        error = std::string(circuit) + ": " + e.what();
        return false;
    }
    return true;
}

bool write_demo_world_tracks(const std::filesystem::path& root, std::string& error)
{
    for (int i = 0; i < 12; ++i)
        if (!write_world_track(root, kDemoCircuitNames[i], i, error))
            return false;
    const std::filesystem::path details = root / "Data" / "Details.dat";
    std::string text = read_text(details);
    if (!text.empty() && text.back() != '\n')
        text += "\r\n";
    return write_text_file(details, text + world_detail_lists_text(), error);
}

} // namespace datakit
