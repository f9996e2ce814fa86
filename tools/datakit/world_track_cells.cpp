// Cutting the track scene's models at the map grid's cell lines.
//
// The map grid files a model in the one cell of its root, and the scene
// lists a cell's models only while the cell touches the box round the view
// (lowered by half a cell on x and z). A model that reaches out of its cell
// is dropped while the part outside is still in view: a road stretch
// longer than a cell vanished under the riders once its middle lay half a
// cell behind the eye. So every model the kit files lies within its cell:
// its faces are clipped at the cell lines (multiples of kMapCell in x and
// z) and the pieces of one family in one cell make one model.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <utility>

#include "engine/model/mdl_format.h"
#include "tools/datakit/mdl_writer.h"
#include "tools/datakit/world_track_parts.h"

namespace datakit::world {

namespace {

float word_float(std::uint32_t w) { return std::bit_cast<float>(w); }
std::uint32_t float_word(float f) { return std::bit_cast<std::uint32_t>(f); }

// A vertex in world space with every attribute that interpolates along an
// edge (position, normal, u, v, stored light) as doubles; the other words
// as written.
struct Corner {
    mdl_vertex words{};
    double x = 0.0, y = 0.0, z = 0.0;
};

constexpr int kLerped[] = {4, 5, 6, 8, 9, 10};

Corner between(const Corner& a, const Corner& b, double t)
{
    Corner c = a;
    c.x = a.x + (b.x - a.x) * t;
    c.y = a.y + (b.y - a.y) * t;
    c.z = a.z + (b.z - a.z) * t;
    for (int w : kLerped) {
        const double va = word_float(a.words[static_cast<std::size_t>(w)]);
        const double vb = word_float(b.words[static_cast<std::size_t>(w)]);
        c.words[static_cast<std::size_t>(w)] = float_word(static_cast<float>(va + (vb - va) * t));
    }
    return c;
}

// Sutherland-Hodgman against one axis-aligned half-plane: keeps the side
// where sign * (coordinate - at) >= 0.
std::vector<Corner> clip(const std::vector<Corner>& in, bool on_x, double at, double sign)
{
    std::vector<Corner> out;
    const std::size_t n = in.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Corner& a = in[i];
        const Corner& b = in[(i + 1) % n];
        const double da = sign * ((on_x ? a.x : a.z) - at);
        const double db = sign * ((on_x ? b.x : b.z) - at);
        if (da >= 0.0)
            out.push_back(a);
        if ((da >= 0.0) != (db >= 0.0))
            out.push_back(between(a, b, da / (da - db)));
    }
    return out;
}

double area(const std::vector<Corner>& p)
{
    V3 sum{};
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        const V3 a{p[i].x - p[0].x, p[i].y - p[0].y, p[i].z - p[0].z};
        const V3 b{p[i + 1].x - p[0].x, p[i + 1].y - p[0].y, p[i + 1].z - p[0].z};
        sum = sum + cross(a, b);
    }
    return length(sum) / 2.0;
}

using CellKey = std::pair<std::int64_t, std::int64_t>; // z row, x column

// One mesh object's pieces in one cell: its faces as world-space polygons
// with the face's words (material, normal, depth bias).
struct Piece {
    const mdl_object* source = nullptr;
    std::vector<std::pair<mdl_face, std::vector<Corner>>> faces;
};

// Per cell: per source model, per level, per object index.
using CellPieces = std::map<std::size_t, std::map<int, std::map<std::size_t, Piece>>>;

mdl_object piece_object(const Piece& p, const std::string& name, V3 root)
{
    std::vector<mdl_vertex> vertices;
    std::map<mdl_vertex, std::uint32_t> ids;
    std::vector<mdl_face> faces;
    double radius = 0.0;
    auto id_of = [&](const Corner& c) {
        mdl_vertex v = c.words;
        v[0] = float_word(static_cast<float>(c.x - root.x));
        v[1] = float_word(static_cast<float>(c.y - root.y));
        v[2] = float_word(static_cast<float>(c.z - root.z));
        const auto found = ids.find(v);
        if (found != ids.end())
            return found->second;
        const auto id = static_cast<std::uint32_t>(vertices.size());
        vertices.push_back(v);
        ids.emplace(v, id);
        radius = std::max(radius, std::sqrt((c.x - root.x) * (c.x - root.x) + (c.y - root.y) * (c.y - root.y) +
                                            (c.z - root.z) * (c.z - root.z)));
        return id;
    };
    for (const auto& [words, polygon] : p.faces) {
        std::vector<std::uint32_t> corner_ids;
        for (const Corner& c : polygon)
            corner_ids.push_back(id_of(c));
        // A convex polygon of up to eight corners: quads fanned from its
        // first corner, and a triangle for what is left.
        for (std::size_t first = 1; first + 1 < corner_ids.size();) {
            const std::size_t take = std::min<std::size_t>(3, corner_ids.size() - first);
            mdl_face f = words;
            for (int k = 0; k < 4; ++k)
                f[static_cast<std::size_t>(mdl::face_word_corner0 + k)] = 0;
            f[mdl::face_word_corners] = static_cast<std::uint32_t>(take + 1);
            f[mdl::face_word_corner0] = corner_ids[0] * mdl::vertex_bytes;
            for (std::size_t k = 0; k < take; ++k)
                f[static_cast<std::size_t>(mdl::face_word_corner0) + 1 + k] = corner_ids[first + k] * mdl::vertex_bytes;
            faces.push_back(f);
            first += take - 1;
            if (take < 3)
                break;
        }
    }
    if (vertices.size() > 1000 || faces.size() * mdl::face_bytes > 0xFFFE)
        throw std::length_error("mesh \"" + name + "\" is too large once cut at the cells");
    mdl_object o = mdl_mesh_object(name, p.source->materials, vertices, faces, static_cast<float>(radius));
    o.node_flags = p.source->node_flags;
    o.first_name = p.source->first_name;
    // The piece hangs at its model's root, its vertices relative to it:
    // the root on a 1/64 m step, a vertex on a cell line lies there exactly
    // (root + vertex needs no rounding), so the pieces on either side of a
    // line meet without a crack.
    o.position = {0.0f, 0.0f, 0.0f, 1.0f};
    return o;
}

} // namespace

std::vector<mdl_model> cut_at_cells(const std::vector<mdl_model>& models, const std::string& prefix)
{
    std::map<CellKey, CellPieces> cells;
    for (std::size_t si = 0; si < models.size(); ++si) {
        const mdl_model& m = models[si];
        for (std::size_t level = 0; level < m.levels.size(); ++level) {
            const std::vector<mdl_object>& objects = m.levels[level].objects;
            if (objects.empty())
                continue;
            const mdl_object& root = objects.front();
            const V3 origin{root.position.x, root.position.y, root.position.z};
            for (std::size_t oi = 1; oi < objects.size(); ++oi) {
                const mdl_object& o = objects[oi];
                if (o.type != 4)
                    continue;
                if (o.parent != 0 || o.angles.x != 0.0f || o.angles.y != 0.0f || o.angles.z != 0.0f)
                    throw std::logic_error("cut_at_cells: \"" + m.name + "\" has a turned or nested mesh");
                const V3 at = origin + V3{o.position.x, o.position.y, o.position.z};
                for (const mdl_face& f : o.mesh.faces) {
                    std::vector<Corner> polygon;
                    const std::uint32_t n = std::min<std::uint32_t>(4, f[mdl::face_word_corners]);
                    for (std::uint32_t k = 0; k < n; ++k) {
                        const std::uint32_t vi = f[static_cast<std::size_t>(mdl::face_word_corner0) + k] / mdl::vertex_bytes;
                        if (vi >= o.mesh.vertices.size())
                            throw std::logic_error("cut_at_cells: a face names a vertex past the mesh");
                        Corner c;
                        c.words = o.mesh.vertices[vi];
                        c.x = at.x + word_float(c.words[0]);
                        c.y = at.y + word_float(c.words[1]);
                        c.z = at.z + word_float(c.words[2]);
                        polygon.push_back(c);
                    }
                    double x0 = 1e30, x1 = -1e30, z0 = 1e30, z1 = -1e30;
                    for (const Corner& c : polygon) {
                        x0 = std::min(x0, c.x);
                        x1 = std::max(x1, c.x);
                        z0 = std::min(z0, c.z);
                        z1 = std::max(z1, c.z);
                    }
                    const auto cx0 = static_cast<std::int64_t>(std::floor(x0 / kMapCell));
                    const auto cx1 = static_cast<std::int64_t>(std::floor(x1 / kMapCell));
                    const auto cz0 = static_cast<std::int64_t>(std::floor(z0 / kMapCell));
                    const auto cz1 = static_cast<std::int64_t>(std::floor(z1 / kMapCell));
                    for (std::int64_t cz = cz0; cz <= cz1; ++cz)
                        for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
                            std::vector<Corner> p = polygon;
                            if (cx0 != cx1) {
                                p = clip(p, true, static_cast<double>(cx) * kMapCell, 1.0);
                                p = clip(p, true, static_cast<double>(cx + 1) * kMapCell, -1.0);
                            }
                            if (cz0 != cz1) {
                                p = clip(p, false, static_cast<double>(cz) * kMapCell, 1.0);
                                p = clip(p, false, static_cast<double>(cz + 1) * kMapCell, -1.0);
                            }
                            if (p.size() < 3 || area(p) < 1e-4)
                                continue;
                            Piece& piece = cells[{cz, cx}][si][static_cast<int>(level)][oi];
                            piece.source = &o;
                            piece.faces.emplace_back(f, std::move(p));
                        }
                }
            }
        }
    }

    std::vector<mdl_model> out;
    for (const auto& [key, sources] : cells) {
        // The root: the middle of the pieces' box, inside the cell.
        double x0 = 1e30, x1 = -1e30, y0 = 1e30, y1 = -1e30, z0 = 1e30, z1 = -1e30;
        bool near_level = false;
        int levels = 1;
        for (const auto& [si, by_level] : sources) {
            near_level = near_level || by_level.count(0) > 0;
            levels = std::max(levels, static_cast<int>(models[si].levels.size()));
            for (const auto& [level, objects] : by_level)
                for (const auto& [oi, piece] : objects)
                    for (const auto& face : piece.faces)
                        for (const Corner& c : face.second) {
                            x0 = std::min(x0, c.x);
                            x1 = std::max(x1, c.x);
                            y0 = std::min(y0, c.y);
                            y1 = std::max(y1, c.y);
                            z0 = std::min(z0, c.z);
                            z1 = std::max(z1, c.z);
                        }
        }
        // Slivers of a far level alone in a cell are left out: the near
        // level decides what the cell holds.
        if (!near_level)
            continue;
        auto step = [](double v) { return std::round(v * 64.0) / 64.0; };
        const V3 root{step((x0 + x1) / 2.0), step((y0 + y1) / 2.0), step((z0 + z1) / 2.0)};
        char name[32];
        std::snprintf(name, sizeof name, "%s%03d", prefix.c_str(), static_cast<int>(out.size()));
        mdl_model m;
        m.name = name;
        for (int level = 0; level < levels; ++level) {
            std::vector<mdl_object> children;
            std::vector<std::string> near_names;
            if (level > 0)
                for (const mdl_object& o : m.levels.front().objects)
                    near_names.push_back(o.name);
            int k = 0;
            for (const auto& [si, by_level] : sources) {
                // A source of one level shows it at every level.
                const int from = std::min(level, static_cast<int>(models[si].levels.size()) - 1);
                const auto found = by_level.find(from);
                if (found != by_level.end())
                    for (const auto& [oi, piece] : found->second) {
                        // Named after its source, the same at every level,
                        // so that a far node finds its near namesake; a far
                        // piece without one (a sliver) is left out.
                        const std::string name = piece.source->name + "_" + std::to_string(k);
                        if (level > 0 && std::find(near_names.begin(), near_names.end(), name) == near_names.end())
                            continue;
                        children.push_back(piece_object(piece, name, root));
                    }
                ++k;
            }
            if (children.empty())
                break;
            m.levels.push_back(assemble_level(level == 0 ? m.name : m.name + "_LO", root, std::move(children), m.name));
        }
        out.push_back(std::move(m));
    }
    return out;
}

} // namespace datakit::world
