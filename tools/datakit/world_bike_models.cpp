#include "tools/datakit/world_bike_models.h"

#include <cctype>
#include <cmath>

#include "tools/datakit/bike_data_writer.h"
#include "tools/datakit/world_bike_mesh.h"

namespace datakit {

namespace {

vec4 pt(float x, float y, float z) { return {x, y, z, 1.0f}; }
vec4 half(float x, float y, float z) { return {x, y, z, 0.0f}; }

std::string upper(const std::string& s) { return world_material_key(s); }

// A shadow footprint's points as anchors of a mesh node standing at
// `origin` of the model's frame.
void add_shadow_anchors(WorldMesh& m, const ShadowFootprint& f, vec4 origin);

// What makes each manufacturer's bike look its own.
struct BikeLook {
    std::uint32_t base;      // livery colours of the five variants
    std::uint32_t accent;
    int nose;                // 0 pointed wedge, 1 round, 2 tall screen, 3 long and low, 4 half fairing and lamp
    float tail_rise;         // how high the tail sweeps up
    int exhaust;             // 0 low right, 1 under the seat (twin), 2 high both sides, 3 low left, 4 short right
};

const BikeLook kLooks[kDemoBikeModels] = {
    {0xC01818, 0xF0F0F0, 0, 0.10f, 0},
    {0x189830, 0x101010, 1, 0.14f, 1},
    {0x1838C0, 0xF0D020, 2, 0.06f, 2},
    {0xE0C010, 0x2050D0, 3, 0.02f, 3},
    {0x707880, 0xE06010, 4, 0.12f, 4},
};

// The five variants' accents: the maker's own, then team colours.
const std::uint32_t kTeamColours[5] = {0, 0x2040E0, 0x10A0A0, 0xE02090, 0xF0F0F0};

// Sides of round parts by detail level.
int wheel_sides(int level) { return level == 0 ? 12 : (level == 1 ? 8 : 6); }

struct BikeGeometry {
    float wheelbase, front_radius, rear_radius, rake, fork_length;
    vec4 steering_head;      // FRONT_PIVOT
    vec4 swing_pivot;        // REAR_PIVOT
};

BikeGeometry bike_geometry(int model)
{
    const BikeFileSpec spec = demo_bike(model);
    BikeGeometry g{};
    g.wheelbase = spec.wheelbase;
    g.front_radius = spec.front.length_factor;
    g.rear_radius = spec.rear.length_factor;
    g.rake = spec.front.rake;
    g.fork_length = 0.62f;
    g.steering_head = pt(0.0f, g.front_radius + g.fork_length * std::cos(g.rake),
                         g.wheelbase - g.fork_length * std::sin(g.rake));
    g.swing_pivot = pt(0.0f, 0.42f, 0.52f);
    return g;
}

void add_nose(WorldMesh& m, const BikeLook& look, int level, float nose_z, std::uint32_t paint, std::uint32_t trim);
void add_exhaust(WorldMesh& m, const BikeLook& look, int sides, std::uint32_t exhaust);

mdl_object bike_body(int model, int level, const BikeGeometry& g)
{
    const BikeLook& look = kLooks[model];
    const std::string name = upper(world_bike_names()[static_cast<std::size_t>(model)]);
    const bool detailed = level < 2;
    WorldMesh m;
    const std::uint32_t paint = m.material(name + (detailed ? "_PAINT" : "_PAINT_L"));
    const std::uint32_t dark = m.material(detailed ? "ENGINE" : "DARK_L");
    const float w = g.wheelbase;
    // The dynamic shadow's anchors first, on every level: the body stands
    // at the model's origin.
    add_shadow_anchors(m, world_bike_footprint(model), pt(0, 0, 0));
    if (level == 3) { // far: one block of paint over a dark one
        m.tapered_box(pt(0, 0.6f, w * 0.5f), half(0.18f, 0.3f, w * 0.38f), 0.8f, 0.9f, paint);
        m.box(pt(0, 0.3f, w * 0.5f), half(0.15f, 0.12f, w * 0.2f), dark);
        return m.object("BODY");
    }
    const std::uint32_t seat = detailed ? m.material("SEAT") : dark;
    const std::uint32_t exhaust = m.material(detailed ? "EXHAUST" : "CHROME_L");
    // Engine and frame.
    m.box(pt(0, 0.42f, w * 0.55f), half(0.17f, 0.16f, 0.2f), dark);
    if (level == 0)
        for (float side : {-0.12f, 0.12f})
            m.tube(pt(side, g.steering_head.y - 0.05f, g.steering_head.z - 0.05f),
                   pt(side, g.swing_pivot.y + 0.05f, g.swing_pivot.z), 0.025f, 6, m.material("FRAME"));
    // Tank (rounded on the nearer levels), seat and tail.
    if (detailed)
        m.ellipsoid(pt(0, 0.9f, w * 0.57f), half(0.165f, 0.115f, 0.24f), 6, 4, paint);
    else
        m.tapered_box(pt(0, 0.9f, w * 0.58f), half(0.17f, 0.1f, 0.2f), 0.7f, 0.8f, paint);
    m.box(pt(0, 0.82f, 0.42f), half(0.12f, 0.04f, 0.15f), seat);
    m.tapered_box(pt(0, 0.86f + look.tail_rise, 0.16f), half(0.12f, 0.07f + look.tail_rise * 0.5f, 0.18f), 0.6f,
                  0.9f, paint);
    // Fairing sides and belly pan: on the nearer levels one rounded shell
    // from the rider's knees to the nose.
    const float nose_z = w * 0.72f;
    if (detailed)
        m.ellipsoid(pt(0, 0.63f, nose_z - 0.02f), half(0.215f, 0.26f, 0.36f), 6, 4, paint);
    else
        m.tapered_box(pt(0, 0.62f, nose_z), half(0.22f, 0.24f, 0.26f), 0.8f, 0.75f, paint);
    if (look.nose != 4 && detailed)
        m.tapered_box(pt(0, 0.32f, w * 0.56f), half(0.17f, 0.07f, 0.3f), 1.2f, 1.0f, paint);
    const std::uint32_t trim = m.material(detailed ? name + "_TRIM" : "DARK_L");
    if (detailed)
        add_nose(m, look, level, nose_z, paint, trim);
    if (detailed) {
        const float screen_top = look.nose == 2 ? 1.12f : 1.0f;
        const std::uint32_t glass = m.material("SCREEN");
        m.quad(pt(-0.15f, 0.84f, nose_z + 0.3f), pt(0.15f, 0.84f, nose_z + 0.3f), pt(0.12f, screen_top, nose_z + 0.12f),
               pt(-0.12f, screen_top, nose_z + 0.12f), glass);
    }
    add_exhaust(m, look, detailed ? 8 : 4, exhaust);
    return m.object("BODY");
}

// The nose of the fairing and the lamps.
void add_nose(WorldMesh& m, const BikeLook& look, int level, float nose_z, std::uint32_t paint, std::uint32_t trim)
{
    switch (look.nose) {
    case 0:
        m.tapered_box(pt(0, 0.74f, nose_z + 0.3f), half(0.18f, 0.12f, 0.08f), 0.4f, 0.3f, paint);
        break;
    case 1:
        if (level == 0)
            m.ellipsoid(pt(0, 0.72f, nose_z + 0.26f), half(0.2f, 0.16f, 0.12f), 6, 4, paint);
        else
            m.box(pt(0, 0.72f, nose_z + 0.26f), half(0.18f, 0.14f, 0.1f), paint);
        break;
    case 2:
        m.tapered_box(pt(0, 0.78f, nose_z + 0.24f), half(0.2f, 0.16f, 0.08f), 0.8f, 0.5f, paint);
        break;
    case 3:
        m.tapered_box(pt(0, 0.66f, nose_z + 0.3f), half(0.2f, 0.1f, 0.12f), 0.6f, 0.4f, paint);
        break;
    default:
        if (level == 0)
            m.ellipsoid(pt(0, 0.78f, nose_z + 0.3f), half(0.1f, 0.1f, 0.06f), 6, 4, trim);
        else
            m.box(pt(0, 0.78f, nose_z + 0.3f), half(0.09f, 0.09f, 0.05f), trim);
        break;
    }
    m.box(pt(0, 0.7f, nose_z + 0.37f), half(0.09f, 0.035f, 0.01f), trim); // lamps
}

void add_exhaust(WorldMesh& m, const BikeLook& look, int sides, std::uint32_t exhaust)
{
    switch (look.exhaust) {
    case 0:
        m.tube(pt(0.16f, 0.32f, 0.55f), pt(0.2f, 0.45f, -0.1f), 0.06f, sides, exhaust);
        break;
    case 1:
        for (float side : {-0.07f, 0.07f})
            m.tube(pt(side, 0.84f, 0.2f), pt(side, 0.9f, -0.12f), 0.045f, sides, exhaust);
        break;
    case 2:
        for (float side : {-0.17f, 0.17f})
            m.tube(pt(side, 0.55f, 0.45f), pt(side, 0.8f, -0.05f), 0.05f, sides, exhaust);
        break;
    case 3:
        m.tube(pt(-0.16f, 0.3f, 0.6f), pt(-0.2f, 0.38f, -0.05f), 0.06f, sides, exhaust);
        break;
    default:
        m.tube(pt(0.16f, 0.3f, 0.55f), pt(0.18f, 0.36f, 0.25f), 0.075f, sides, exhaust);
        break;
    }
}

mdl_object upper_fork(int level, const BikeGeometry& g)
{
    WorldMesh m;
    if (level < 2)
        for (float side : {-0.1f, 0.1f})
            m.tube(pt(side, 0.05f, 0), pt(side, -0.3f, 0), 0.028f, level == 0 ? 6 : 4, m.material("CHROME"));
    m.box(pt(0, 0.05f, 0), half(0.13f, 0.02f, 0.04f), m.material(level < 2 ? "FRAME" : "DARK_L"));
    // The far level keeps the node, empty.
    mdl_object o = level < 3 ? m.object("FRONT_PIVOT") : world_empty("FRONT_PIVOT", {});
    o.position = g.steering_head;
    o.angles = {-g.rake, 0.0f, 0.0f, 0.0f};
    return o;
}

mdl_object fork_sliders(int level, const BikeGeometry& g, const std::string& paint)
{
    WorldMesh m;
    if (level < 2)
        for (float side : {-0.1f, 0.1f})
            m.tube(pt(side, 0.32f, 0), pt(side, 0.0f, 0), 0.036f, level == 0 ? 6 : 4, m.material("FRAME"));
    // The mudguard over the tyre.
    m.tapered_box(pt(0, g.front_radius + 0.04f, 0.0f), half(0.07f, 0.02f, 0.2f), 1.0f, 0.8f, m.material(paint));
    mdl_object o = level < 3 ? m.object("FRONT_SUSP") : world_empty("FRONT_SUSP", {});
    o.position = pt(0, -g.fork_length, 0);
    return o;
}

mdl_object wheel(const char* name, int level, float radius, float width)
{
    WorldMesh m;
    const bool detailed = level < 2;
    const std::uint32_t tyre = m.material(detailed ? "TYRE" : "TYRE_L");
    if (level == 3) {
        m.box(pt(0, 0, 0), half(width, radius, radius), tyre);
        return m.object(name);
    }
    const std::uint32_t rim = m.material(detailed ? "RIM" : "DARK_L");
    m.cylinder_x(pt(0, 0, 0), radius, width, wheel_sides(level), tyre, rim);
    return m.object(name);
}

mdl_object swing_arm(int level, const BikeGeometry& g)
{
    WorldMesh m;
    const std::uint32_t metal = m.material(level < 2 ? "FRAME" : "DARK_L");
    const float dz = -g.swing_pivot.z, dy = g.rear_radius - g.swing_pivot.y;
    if (level < 2)
        for (float side : {-0.11f, 0.11f})
            m.tube(pt(side, 0, 0), pt(side, dy, dz), 0.035f, level == 0 ? 6 : 4, metal);
    else
        m.box(pt(0, dy * 0.5f, dz * 0.5f), half(0.12f, 0.04f, -dz * 0.5f), metal);
    mdl_object o = level < 3 ? m.object("REAR_PIVOT") : world_empty("REAR_PIVOT", {});
    o.position = g.swing_pivot;
    return o;
}

mdl_level bike_level(int model, int level)
{
    const BikeGeometry g = bike_geometry(model);
    const std::string name = "AXX_" + world_bike_names()[static_cast<std::size_t>(model)];
    const std::string paint = upper(world_bike_names()[static_cast<std::size_t>(model)]) + (level < 2 ? "_PAINT" : "_PAINT_L");
    mdl_level l;
    l.name = level == 0 ? name : name + "_L" + std::to_string(level);
    mdl_object front_wheel = wheel("FRONT_WHEEL", level, g.front_radius, 0.06f);
    mdl_object rear_wheel = wheel("REAR_WHEEL", level, g.rear_radius, 0.09f);
    rear_wheel.position = pt(0, g.rear_radius - g.swing_pivot.y, -g.swing_pivot.z);
    mdl_object root = world_empty(name, pt(0, 0, 0));
    root.radius = g.wheelbase * 0.5f + 0.8f;
    // 0 root, 1 CHASSIS, 2 BODY, 3 FRONT_PIVOT, 4 FRONT_SUSP, 5 FRONT_WHEEL, 6 REAR_PIVOT, 7 REAR_WHEEL
    l.objects = {root,
                 world_empty("CHASSIS", pt(0, 0, 0)),
                 bike_body(model, level, g),
                 upper_fork(level, g),
                 fork_sliders(level, g, paint),
                 front_wheel,
                 swing_arm(level, g),
                 rear_wheel};
    world_link(l.objects, {-1, 0, 1, 1, 3, 4, 1, 6});
    return l;
}

// The rider's parts: name, parent, local position, and the solid. Rounded
// solids (ellipsoids for the helmet, chest, back and seat, tapering tubes
// for the limbs) in the team's leathers; the joints and their places are
// those the animations turn.
mdl_level rider_level(int level)
{
    const bool detailed = level < 2;
    const std::string leather = detailed ? "LEATHER" : "LEATHER_L";
    const std::string helmet_material = detailed ? "HELMET" : "HELMET_L";
    const std::string dark = detailed ? "BOOT" : "DARK_L";
    const int limb_sides = level == 0 ? 6 : (level == 1 ? 4 : 3);
    mdl_level l;
    l.name = level == 0 ? "AXX_RIDER" : "AXX_RIDER_L" + std::to_string(level);

    // A limb hangs from its joint down -y: a tube tapering from `r0` to
    // `r1`, starting a little above the joint so that the bend shows no
    // gap, and at its end a glove or a boot.
    auto limb = [&](const char* name, vec4 at, float length, float r0, float r1, const std::string& material,
                    int end) {
        WorldMesh m;
        m.cone(pt(0, r0 * 0.6f, 0), pt(0, -length, 0), r0, r1, limb_sides, m.material(material));
        if (end == 1 && level < 2) // a glove
            m.tapered_box(pt(0, -length - 0.035f, 0.01f), half(r1 * 0.9f, 0.045f, r1 * 1.1f), 0.8f, 0.8f,
                          m.material(detailed ? "GLOVE" : dark));
        if (end == 2) // a boot, its toe forward
            m.tapered_box(pt(0, -length - 0.03f, 0.05f), half(r1 * 1.05f, 0.05f, r1 + 0.07f), 0.9f, 0.7f,
                          m.material(dark));
        mdl_object o = m.object(name);
        o.position = at;
        return o;
    };
    // Sides round and rings from pole to pole of the rounded parts: few
    // enough that a rider costs the frame little more than the boxes did.
    const int round = level == 0 ? 6 : (level == 1 ? 5 : 4);
    const int rings = level < 2 ? 4 : 3;

    WorldMesh pelvis;
    if (level < 2)
        pelvis.ellipsoid(pt(0, 0, 0), half(0.16f, 0.1f, 0.13f), round, rings, pelvis.material(leather));
    else
        pelvis.box(pt(0, 0, 0), half(0.15f, 0.09f, 0.12f), pelvis.material(leather));
    mdl_object pelvis_o = pelvis.object("PELVIS");
    pelvis_o.position = pt(0, 0.86f, 0.48f);

    // The chest narrows to the waist and the shoulders round off; behind
    // the neck the leathers' aerodynamic hump.
    WorldMesh torso;
    torso.ellipsoid(pt(0, 0.3f, 0), half(0.175f, 0.32f, 0.125f), round, rings, torso.material(leather));
    if (level == 0)
        torso.ellipsoid(pt(0, 0.5f, -0.1f), half(0.085f, 0.1f, 0.07f), 4, 3, torso.material(leather));
    mdl_object torso_o = torso.object("TORSO");
    torso_o.position = pt(0, 0.08f, 0);

    // A round helmet with its dark visor across the front.
    WorldMesh head;
    head.ellipsoid(pt(0, 0.14f, 0.01f), half(0.135f, 0.145f, 0.155f), round + 2, rings, head.material(helmet_material));
    if (level < 2) {
        const std::uint32_t visor = head.material(detailed ? "VISOR" : dark);
        head.quad(pt(-0.105f, 0.1f, 0.15f), pt(0.0f, 0.095f, 0.172f), pt(0.0f, 0.2f, 0.155f),
                  pt(-0.095f, 0.2f, 0.13f), visor);
        head.quad(pt(0.0f, 0.095f, 0.172f), pt(0.105f, 0.1f, 0.15f), pt(0.095f, 0.2f, 0.13f),
                  pt(0.0f, 0.2f, 0.155f), visor);
    }
    mdl_object head_o = head.object("jnthead");
    head_o.position = pt(0, 0.6f, 0);

    // The dynamic shadow's anchors: a node of points and no faces on the
    // rider's root, which no animation turns (the joints would swing
    // anchors near the ground through the lean and the hang-off).
    WorldMesh shadow;
    add_shadow_anchors(shadow, world_rider_footprint(), pt(0, 0, 0));
    const mdl_object shadow_o = shadow.object("SHADOW");

    l.objects = {world_empty("AXX_RIDER", pt(0, 0, 0)),
                 pelvis_o,
                 torso_o,
                 head_o,
                 world_empty("VISTA", pt(0, 0.15f, 0.12f)),
                 limb("ARM_L", pt(-0.2f, 0.53f, 0), 0.3f, 0.058f, 0.045f, leather, 0),
                 limb("FOREARM_L", pt(0, -0.3f, 0), 0.28f, 0.046f, 0.036f, leather, 1),
                 limb("ARM_R", pt(0.2f, 0.53f, 0), 0.3f, 0.058f, 0.045f, leather, 0),
                 limb("FOREARM_R", pt(0, -0.3f, 0), 0.28f, 0.046f, 0.036f, leather, 1),
                 limb("THIGH_L", pt(-0.1f, -0.02f, 0), 0.42f, 0.078f, 0.058f, leather, 0),
                 limb("SHIN_L", pt(0, -0.42f, 0), 0.42f, 0.056f, 0.042f, leather, 2),
                 limb("THIGH_R", pt(0.1f, -0.02f, 0), 0.42f, 0.078f, 0.058f, leather, 0),
                 limb("SHIN_R", pt(0, -0.42f, 0), 0.42f, 0.056f, 0.042f, leather, 2),
                 shadow_o};
    l.objects[0].radius = 1.3f;
    world_link(l.objects, {-1, 0, 1, 2, 3, 2, 5, 2, 7, 1, 9, 1, 11, 0});
    return l;
}

mdl_model single_level(const std::string& name, std::vector<mdl_object> objects, std::vector<int> parents)
{
    mdl_model model;
    model.name = name;
    mdl_level l;
    l.name = name;
    l.objects = std::move(objects);
    world_link(l.objects, parents);
    model.levels.push_back(std::move(l));
    return model;
}

std::vector<WorldPicture> variants(const std::string& name, int size, std::uint32_t base, std::uint32_t accent)
{
    std::vector<WorldPicture> out;
    for (int v = 0; v < 5; ++v)
        out.push_back(world_livery(name + std::to_string(v), size, v == 4 && base == 0xF0F0F0 ? 0x202020 : base,
                                   v == 0 ? accent : kTeamColours[v]));
    return out;
}

// The team leathers: the suit in the team's colour (the first variant red)
// with a white stripe round it and dark panels below.
std::vector<WorldPicture> leathers(const std::string& name, int size)
{
    static constexpr std::uint32_t kSuits[5] = {0xD01818, 0x2040E0, 0x10A0A0, 0xE02090, 0xE8E8E8};
    std::vector<WorldPicture> out;
    for (int v = 0; v < 5; ++v)
        out.push_back(world_leather(name + std::to_string(v), size, kSuits[v], v == 4 ? 0x2040E0 : 0xF0F0F0));
    return out;
}

} // namespace

std::string world_material_key(const std::string& model_name)
{
    std::string key = model_name;
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

std::vector<std::string> world_bike_names()
{
    std::vector<std::string> names;
    for (const ManufacturerSpec& m : demo_manufacturers())
        names.push_back(m.model_name);
    return names;
}

mdl_model world_bike_model(int model)
{
    mdl_model out;
    out.name = "AXX_" + world_bike_names()[static_cast<std::size_t>(model)];
    for (int level = 0; level < kWorldBikeLevels; ++level)
        out.levels.push_back(bike_level(model, level));
    return out;
}

mdl_model world_rider_model()
{
    mdl_model out;
    out.name = "AXX_RIDER";
    for (int level = 0; level < kWorldRiderLevels; ++level)
        out.levels.push_back(rider_level(level));
    return out;
}

mdl_model world_handlebars_model()
{
    WorldMesh bars;
    for (float side : {-1.0f, 1.0f}) {
        bars.tube(pt(side * 0.1f, 0, 0), pt(side * 0.3f, -0.04f, -0.06f), 0.018f, 6, bars.material("BARS"));
        bars.tube(pt(side * 0.22f, -0.025f, -0.04f), pt(side * 0.33f, -0.045f, -0.07f), 0.022f, 6, bars.material("GRIP"));
    }
    bars.box(pt(0, 0.02f, 0.02f), half(0.14f, 0.015f, 0.05f), bars.material("BARS"));
    mdl_object bars_o = bars.object("BARS");
    bars_o.position = pt(0, 0.95f, 1.05f);
    mdl_object root = world_empty("HANDLEBARS", pt(0, 0, 0));
    root.radius = 1.6f;
    return single_level("HANDLEBARS", {root, bars_o, world_empty("Head", pt(0, 1.32f, 0.62f))}, {-1, 0, 0});
}

mdl_model world_cockpit_model(int model)
{
    const std::string name = world_bike_names()[static_cast<std::size_t>(model)];
    const std::string key = upper(name);
    // The instrument cluster as the rider sees it from the onboard eye
    // ("FIXED_CAMS": 0.52 m ahead of the rear contact and 1.22 m up, 2 cm
    // further and higher for each model after the first, looking 5.7
    // degrees down through a lens of 65 degrees): its middle 0.45 m from
    // the eye, 21 degrees below the level, so that the cluster lies in
    // the bottom third of the picture, clear of the road ahead and whole
    // above the bottom edge with room to spare when the bike leans (the
    // eye turns with nine tenths of the lean, the cluster with all of it).
    // The cluster node leans back by that angle, so that its faces look at
    // the eye.
    constexpr float kDistance = 0.45f, kBelow = 0.3665191f; // 21 degrees
    const float eye_y = 1.22f + 0.02f * static_cast<float>(model), eye_z = 0.52f + 0.02f * static_cast<float>(model);
    const vec4 centre = pt(0.0f, eye_y - kDistance * std::sin(kBelow), eye_z + kDistance * std::cos(kBelow));

    // In the cluster's frame: x across (+x the rider's left), y up the
    // faces, z away from the rider; the faces lie before z = 0 and look
    // back at him (-z). Their textures read as he sees them: rows down the
    // face, columns from his left to his right, so that the digits the
    // overlay paints into them stand upright. A face shows the part of its
    // texture between texels left, top, right and bottom of a square
    // texture of `size`; x0 < x1 (x0 on the rider's right), so that its
    // corners go round the way the face shows.
    WorldMesh dash;
    auto face = [&](float x0, float x1, float y0, float y1, float z, const std::string& material, int size,
                    int left, int top, int right, int bottom) {
        const float s = static_cast<float>(size);
        const float u0 = static_cast<float>(left) / s, u1 = static_cast<float>(right) / s;
        const float v0 = static_cast<float>(top) / s, v1 = static_cast<float>(bottom) / s;
        dash.quad(pt(x0, y0, z), pt(x0, y1, z), pt(x1, y1, z), pt(x1, y0, z), dash.material(material),
                  {u1, v1, u1, v0, u0, v0, u0, v1});
    };
    // The housing, a dark shell 0.29 m across, with the bike's own paint
    // showing round it (the inside of the fairing's nose, behind).
    dash.tapered_box(pt(0, 0, 0.025f), half(0.145f, 0.046f, 0.025f), 0.95f, 1.0f, dash.material("DASH"));
    face(-0.158f, 0.158f, -0.062f, 0.056f, 0.056f, key + "_PAINT", 1, 0, 0, 1, 1);
    // The faces, a centimetre before the shell (nearer, and the depth
    // buffer of a far-reaching view cannot tell them from it): the dial on
    // the rider's left, the rev lights across his right, the speed below
    // them and the gear beside it.
    constexpr float kFace = -0.01f;
    face(0.043f, 0.127f, -0.042f, 0.042f, kFace, key + "_DIAL", 128, 0, 0, 128, 128);
    face(-0.135f, 0.03f, 0.019f, 0.042f, kFace, key + "_REVS", 64, 3, 28, 60, 36);
    face(-0.045f, 0.025f, -0.022f, 0.012f, kFace, key + "_SPD", 32, 2, 9, 31, 23);
    face(-0.11f, -0.06f, -0.024f, 0.012f, kFace, key + "_GEAR", 32, 6, 1, 25, 15);
    mdl_object cluster = dash.object("CLUSTER");
    cluster.position = centre;
    cluster.angles = {kBelow, 0.0f, 0.0f, 0.0f};

    // The needle turns about the dial's middle, before its face; at rest
    // it points down to the rider's left, where the dial's marks begin
    // (world_dial).
    WorldMesh needle;
    const std::uint32_t red = needle.material("NEEDLE_RED");
    const float reach = 0.034f, tail = 0.007f, w = 0.003f;
    const float rx = 0.70710678f, ry = -0.70710678f; // the rest direction
    const float nx = -ry, ny = rx;                      // across it
    needle.quad(pt(-rx * tail - nx * w, -ry * tail - ny * w, 0), pt(-rx * tail + nx * w, -ry * tail + ny * w, 0),
                pt(rx * reach + nx * w * 0.3f, ry * reach + ny * w * 0.3f, 0),
                pt(rx * reach - nx * w * 0.3f, ry * reach - ny * w * 0.3f, 0), red);
    mdl_object needle_o = needle.object("NEEDLE");
    needle_o.position = pt(0.085f, 0.0f, 2.0f * kFace);
    mdl_object root = world_empty("AXX_COCK" + name, pt(0, 0, 0));
    root.radius = 1.6f;
    return single_level("AXX_COCK" + name, {root, cluster, needle_o}, {-1, 0, 1});
}

mdl_model world_cockpit_2d_model(int model)
{
    // The race fixes this model to the camera half a metre ahead of the eye,
    // 0.2 m right and 0.16 m down, in the trailing views. The dial, 0.09 m
    // across, stands a little left of and above that point, so that with
    // the kit's lenses of those views (55 and 60 degrees) it lies whole in
    // the lower right corner, clear of the edges, at every screen size (a
    // dial 0.12 m across round the point itself ran past the bottom edge).
    // Its face is the cockpit's dial (world_dial) and its needle turns
    // about the dial's middle.
    constexpr float kRadius = 0.045f, kLeft = 0.02f, kUp = 0.03f;
    const std::string name = world_bike_names()[static_cast<std::size_t>(model)];
    WorldMesh dial;
    const float x0 = -kLeft - kRadius, x1 = -kLeft + kRadius, y0 = kUp - kRadius, y1 = kUp + kRadius;
    dial.quad(pt(x0, y0, 0), pt(x1, y0, 0), pt(x1, y1, 0), pt(x0, y1, 0), dial.material(upper(name) + "_DIAL"),
              {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f});
    WorldMesh needle;
    const std::uint32_t red = needle.material("NEEDLE_RED");
    const float reach = 0.8f * kRadius, tail = 0.16f * kRadius, w = 0.07f * kRadius, z = -0.002f;
    const float rx = -0.70710678f, ry = -0.70710678f; // at rest: down to the left
    const float nx = -ry, ny = rx;
    needle.quad(pt(-rx * tail + nx * w, -ry * tail + ny * w, z), pt(-rx * tail - nx * w, -ry * tail - ny * w, z),
                pt(rx * reach - nx * w * 0.3f, ry * reach - ny * w * 0.3f, z),
                pt(rx * reach + nx * w * 0.3f, ry * reach + ny * w * 0.3f, z), red);
    mdl_object needle_o = needle.object("NEEDLE");
    needle_o.position = pt(-kLeft, kUp, 0.0f);
    mdl_object root = world_empty("AXX_2DCOCK" + name, pt(0, 0, 0));
    root.radius = 0.12f;
    return single_level("AXX_2DCOCK" + name, {root, dial.object("DIAL"), needle_o}, {-1, 0, 0});
}

mdl_model world_flat_shadow(const std::string& name)
{
    WorldMesh card;
    card.ground_card(0.01f, 0.35f, -0.35f, 1.8f, card.material(upper(name)));
    mdl_object o = card.object(name);
    return single_level(name, {o}, {-1});
}

ShadowFootprint world_bike_footprint(int model)
{
    // The plan of a bike: pointed at the tail and the nose, widest at the
    // engine, 0.3 m beyond each contact point, on anchors 0.1 m above the
    // road (well below the body: a lean or a pitch moves them little). The
    // race stands the model's origin on the bike's reference point, the
    // rear hub, so the road is a rear wheel's radius below it.
    const BikeGeometry g = bike_geometry(model);
    const float w = g.wheelbase;
    ShadowFootprint f;
    f.height = 0.1f - g.rear_radius;
    f.half_x = {0.08f, 0.17f, 0.24f, 0.26f, 0.24f, 0.17f, 0.08f};
    for (int k = 0; k < 7; ++k)
        f.z.push_back(-0.3f + (w + 0.6f) * static_cast<float>(k) / 6.0f);
    return f;
}

ShadowFootprint world_rider_footprint()
{
    // The rider's plan, knees and elbows wider than the seat, over the
    // middle of the bike.
    ShadowFootprint f;
    f.height = 0.12f - bike_geometry(0).rear_radius;
    f.z = {0.35f, 0.7f, 1.05f};
    f.half_x = {0.14f, 0.22f, 0.16f};
    return f;
}

namespace {

// The footprint's points in the frame of a node standing at `origin`.
void add_shadow_anchors(WorldMesh& m, const ShadowFootprint& f, vec4 origin)
{
    for (std::size_t r = 0; r < f.z.size(); ++r)
        for (float side : {-1.0f, 0.0f, 1.0f})
            m.anchor(pt(side * f.half_x[r] - origin.x, f.height - origin.y, f.z[r] - origin.z));
}

} // namespace

mdl_model world_dynamic_shadow(const std::string& name, const ShadowFootprint& f)
{
    // Every vertex of the grid lies on an anchor of the model it shadows
    // (add_shadow_anchors), the nearest model vertex there is, so the
    // engine ties it to that anchor: the shadow is the footprint, moved
    // with the body, and never folds. (A grid through the middle of the
    // body tied its vertices to the outline at 0.55 and 1 m up: the sun's
    // slant laid the shadow half a metre beside the bike, and neighbouring
    // vertices tied to far-apart parts folded it into shards.) Its faces
    // look down: the engine turns a tied shadow's faces over once, and the
    // shadow it lays on the ground then faces up, towards the camera.
    WorldMesh grid;
    const std::uint32_t material = grid.material("OMBRA");
    const auto at = [&](std::size_t r, float side) { return pt(side * f.half_x[r], f.height, f.z[r]); };
    for (std::size_t r = 0; r + 1 < f.z.size(); ++r)
        for (float side : {-1.0f, 1.0f}) {
            // Down-facing winding on either side of the middle line.
            const vec4 a = at(r, 0.0f), b = at(r + 1, 0.0f), c = at(r + 1, side), d = at(r, side);
            if (side > 0.0f)
                grid.quad(d, c, b, a, material);
            else
                grid.quad(a, b, c, d, material);
        }
    return single_level(name, {grid.object(name)}, {-1});
}

mdl_model world_skid(const std::string& name)
{
    WorldMesh strip;
    strip.ground_card(0.0f, 0.06f, 0.0f, 1.0f, strip.material(upper(name)));
    return single_level(name, {strip.object(name)}, {-1});
}

mdl_model world_particle(const std::string& name)
{
    WorldMesh card;
    const std::uint32_t material = card.material(upper(name));
    card.quad(pt(-0.5f, -0.5f, 0), pt(0.5f, -0.5f, 0), pt(0.5f, 0.5f, 0), pt(-0.5f, 0.5f, 0), material);
    mdl_object o = card.object(name);
    // A sprite (mesh word 1): the engine stands it at the instance's
    // position, facing the camera, sized by the instance's scale and
    // rolled by its own z angle, which is what the race's smoke moves,
    // grows and spins. (A billboard root, mesh word 2, would take the
    // camera's own matrix and sit on the eye, filling the screen.)
    o.mesh.header[15] = 1;
    return single_level(name, {o}, {-1});
}

mdl_model world_practice_arch()
{
    WorldMesh arch;
    const std::uint32_t post = arch.material("ARCPOST");
    const std::uint32_t banner = arch.material("ARCBANNER");
    for (float side : {-6.5f, 6.5f})
        arch.box(pt(side, 2.3f, 0), half(0.25f, 2.3f, 0.25f), post);
    arch.box(pt(0, 4.4f, 0), half(6.75f, 0.5f, 0.15f), banner);
    mdl_object o = arch.object("ARCH");
    mdl_object root = world_empty("Pratice", pt(0, 0, 0));
    root.radius = 8.0f;
    return single_level("Pratice", {root, o}, {-1, 0});
}

std::vector<WorldMaterial> world_bike_materials()
{
    std::vector<WorldMaterial> out;
    const std::vector<std::string> names = world_bike_names();
    for (std::size_t m = 0; m < names.size(); ++m) {
        const std::string key = upper(names[m]);
        out.push_back({key + "_PAINT", variants(key + "_P", 32, kLooks[m].base, kLooks[m].accent)});
        out.push_back({key + "_TRIM", {world_solid(key + "_T", 8, kLooks[m].accent)}});
        out.push_back({key + "_SPD", {world_solid(key + "_SPD", 32, 0x101010)}});
        out.push_back({key + "_GEAR", {world_solid(key + "_GEAR", 32, 0x101010)}});
        out.push_back({key + "_REVS", {world_solid(key + "_REVS", 64, 0x080808)}});
        out.push_back({key + "_DIAL", {world_dial(key + "_DIAL", 128, kLooks[m].accent == 0x101010 ? 0xC0C0C8 : kLooks[m].accent)}});
    }
    out.push_back({"ENGINE", {world_solid("ENGINE", 16, 0x303438)}});
    out.push_back({"FRAME", {world_solid("FRAME", 16, 0x8890A0)}});
    out.push_back({"SEAT", {world_solid("SEAT", 16, 0x181818)}});
    out.push_back({"EXHAUST", {world_solid("EXHAUST", 16, 0xB0B0B8)}});
    out.push_back({"CHROME", {world_solid("CHROME", 16, 0xD8D8E0)}});
    out.push_back({"SCREEN", {world_solid("SCREEN", 16, 0x405060)}});
    out.push_back({"TYRE", {world_tyre("TYRE", 32)}});
    out.push_back({"RIM", {world_wheel("RIM", 32)}});
    out.push_back({"DASH", {world_solid("DASH", 16, 0x26282C)}});
    out.push_back({"NEEDLE_RED", {world_solid("NEEDLE_RED", 8, 0xF02010)}});
    return out;
}

std::vector<WorldMaterial> world_bike_detail_materials()
{
    std::vector<WorldMaterial> out;
    const std::vector<std::string> names = world_bike_names();
    for (std::size_t m = 0; m < names.size(); ++m) {
        const std::string key = upper(names[m]);
        out.push_back({key + "_PAINT_L", variants(key + "_PL", 8, kLooks[m].base, kLooks[m].accent)});
    }
    out.push_back({"DARK_L", {world_solid("DARK_L", 8, 0x282828)}});
    out.push_back({"CHROME_L", {world_solid("CHROME_L", 8, 0xC0C0C8)}});
    out.push_back({"TYRE_L", {world_solid("TYRE_L", 8, 0x202020)}});
    return out;
}

// Team leathers and helmets: the variants of the grid (five frames).
std::vector<WorldMaterial> world_rider_materials()
{
    return {{"LEATHER", leathers("LEATHER", 32)},
            {"HELMET", variants("HELMET", 32, 0xF0F0F0, 0x2040E0)},
            {"VISOR", {world_solid("VISOR", 8, 0x101828)}},
            {"BOOT", {world_solid("BOOT", 8, 0x101010)}},
            {"GLOVE", {world_solid("GLOVE", 8, 0x303030)}},
            {"BARS", {world_solid("BARS", 8, 0x404048)}},
            {"GRIP", {world_solid("GRIP", 8, 0x101010)}}};
}

std::vector<WorldMaterial> world_rider_detail_materials()
{
    return {{"LEATHER_L", leathers("LEATHER_L", 8)},
            {"HELMET_L", variants("HELMET_L", 8, 0xF0F0F0, 0x2040E0)},
            {"DARK_L", {world_solid("RDARK_L", 8, 0x181818)}}};
}

std::vector<WorldMaterial> world_shadow_materials()
{
    return {{"SHADOW", {world_puff("SHADOW", 32, 0x000000, 0.0f)}},
            {"SHADOWP", {world_puff("SHADOWP", 32, 0x101010, 0.5f)}}};
}

const std::vector<std::string>& world_particle_names()
{
    static const std::vector<std::string> names = {"Fumo", "Erba", "Sabbia", "Spark", "Pioggia"};
    return names;
}

// Particles fade through four frames (the race sets the fade as the
// material set); skid marks and dynamic shadows are one frame each.
std::vector<WorldMaterial> world_effect_materials()
{
    static const std::uint32_t colours[5] = {0xD0D0D0, 0x40A030, 0xC0A060, 0xFFD040, 0xB0C0D0};
    std::vector<WorldMaterial> out = {{"OMBRA", {world_solid("OMBRA", 8, 0x000000)}},
                                      {"SKID", {world_solid("SKID", 8, 0x101010)}},
                                      {"SKIDP", {world_solid("SKIDP", 8, 0x202830)}}};
    for (std::size_t k = 0; k < world_particle_names().size(); ++k) {
        const std::string key = upper(world_particle_names()[k]);
        WorldMaterial m{key, {}};
        for (int f = 0; f < 4; ++f)
            m.frames.push_back(world_puff(key + std::to_string(f), 16, colours[k], 0.25f * static_cast<float>(f)));
        out.push_back(std::move(m));
    }
    return out;
}

// The banner in its plain look (material set 0) and its marked one (0.8).
std::vector<WorldMaterial> world_arch_materials()
{
    return {{"ARCPOST", {world_solid("ARCPOST", 16, 0xE0E0E0)}},
            {"ARCBANNER", {world_livery("ARCBANNER0", 32, 0x2050C0, 0xF0F0F0),
                           world_livery("ARCBANNER1", 32, 0xE02020, 0xF0E020)}}};
}

} // namespace datakit
