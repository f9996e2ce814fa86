#include "tools/datakit/demo_circuits.h"

#include <cctype>
#include <system_error>
#include <utility>

#include "tools/datakit/track_writer.h"
#include "tools/datakit/text_file_builder.h"

namespace datakit {

namespace {

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

CircuitPiece with_kerbs(CircuitPiece p)
{
    p.kerbs = true;
    return p;
}

CircuitPiece with_gravel(CircuitPiece p, double verge)
{
    p.kerbs = true;
    p.gravel = true;
    p.outside_verge = verge;
    return p;
}

CircuitPiece banked(CircuitPiece p, double degrees)
{
    p.bank_deg = degrees;
    return p;
}

PitLaneStyle pit_lane(int side, double entry_before, double exit_after)
{
    PitLaneStyle pit;
    pit.present = true;
    pit.side = side;
    pit.entry_before = entry_before;
    pit.exit_after = exit_after;
    return pit;
}

// About 3.3 km, clockwise: a 650 m main straight, a slow first corner, a fast
// kink and sweeper onto the back straight, a hairpin, an S, a long sweeper
// and a tight final sequence; gentle hills; pits on the left of the straight.
CircuitDescription island(std::string_view name)
{
    CircuitDescription d;
    d.name = std::string(name);
    d.pieces = {
        straight(300.0),
        with_gravel(right(50.0, 90.0), 12.0),
        straight(250.0),
        with_kerbs(left(180.0, 35.0)),
        with_kerbs(right(150.0, 75.0)),
        solved_straight(),
        with_gravel(right(35.0, 150.0), 12.0),
        straight(200.0),
        with_kerbs(left(80.0, 50.0)),
        with_kerbs(right(90.0, 60.0)),
        straight(150.0),
        right(250.0, 20.0),
        with_gravel(left(55.0, 90.0), 10.0),
        solved_straight(),
        banked(with_gravel(right(60.0, 140.0), 10.0), 4.0),
        straight(350.0),
    };
    d.hills = {{1200.0, 400.0, 6.0}, {1900.0, 120.0, 1.5}, {2600.0, 300.0, -3.0}};
    d.pit = pit_lane(-1, 320.0, 260.0);
    return d;
}

// About 3.1 km: a 1.1 km straight between two banked ends, an undulating
// back straight and a chicane.
CircuitDescription speedway(std::string_view name)
{
    CircuitDescription d;
    d.name = std::string(name);
    d.pieces = {
        straight(450.0),
        banked(right(150.0, 185.0), 12.0),
        solved_straight(),
        with_gravel(left(60.0, 30.0), 10.0),
        with_gravel(right(60.0, 60.0), 10.0),
        with_kerbs(left(60.0, 30.0)),
        straight(250.0),
        banked(right(100.0, 175.0), 10.0),
        solved_straight(),
    };
    // The back straight runs from about 934 m to 1709 m.
    d.hills = {{1050.0, 150.0, 2.5}, {1200.0, 150.0, -2.0}, {1350.0, 150.0, 3.0}, {1500.0, 150.0, -1.5},
               {1640.0, 100.0, 1.0}};
    d.pit = pit_lane(-1, 320.0, 260.0);
    return d;
}

// About 2.74 km, clockwise over a hill: a 300 m pit straight, a
// gravel-lined first right, a left flick and a fast right sweeper climbing
// 8 m to a tight hairpin at the top, a long run down the back into a dip, a
// left-right S at the bottom and a long banked right onto the straight;
// pits on the left. (It was a flat rounded rectangle of four identical
// corners.) The first 300 m stay flat and straight.
CircuitDescription sugo(std::string_view name)
{
    CircuitDescription d;
    d.name = std::string(name);
    d.pieces = {
        straight(300.0),
        with_gravel(right(80.0, 100.0), 10.0),
        straight(160.0),
        with_kerbs(left(90.0, 60.0)),
        with_kerbs(right(160.0, 40.0)),
        straight(300.0),
        with_gravel(right(40.0, 140.0), 12.0),
        solved_straight(),
        with_kerbs(left(90.0, 60.0)),
        with_kerbs(right(70.0, 80.0)),
        straight(100.0),
        banked(with_gravel(right(100.0, 120.0), 10.0), 4.0),
        solved_straight(),
    };
    d.hills = {{1000.0, 700.0, 8.0}, {1900.0, 400.0, -3.0}};
    d.pit = pit_lane(-1, 220.0, 200.0);
    return d;
}

// About 3.55 km, clockwise and flat: short straights between slow corners,
// a 40 m hairpin, gravel nearly everywhere.
CircuitDescription albacete(std::string_view name)
{
    CircuitDescription d;
    d.name = std::string(name);
    d.pieces = {
        straight(420.0),
        with_gravel(right(55.0, 90.0), 10.0),
        straight(258.0),
        with_kerbs(left(80.0, 45.0)),
        straight(229.0),
        with_gravel(right(55.0, 105.5), 10.0),
        solved_straight(),
        with_kerbs(right(90.0, 39.5)),
        straight(242.0),
        with_kerbs(left(90.0, 48.0)),
        straight(220.0),
        with_gravel(right(40.0, 119.5), 12.0),
        solved_straight(),
        with_kerbs(right(120.0, 39.0)),
        straight(120.0),
        with_kerbs(left(100.0, 74.5)),
        straight(159.0),
        with_gravel(right(70.0, 134.0), 10.0),
        straight(344.0),
    };
    d.hills = {{1700.0, 300.0, 2.0}, {2400.0, 400.0, -2.0}};
    d.pit = pit_lane(-1, 320.0, 260.0);
    d.scenery_seed = 1009;
    d.stands = {1100.0};
    return d;
}

// About 3.75 km, anticlockwise: a long climb to a blind crest and a
// left-right plunge down the far side, a banked long left, a slow left onto
// the back straight.
CircuitDescription laguna(std::string_view name)
{
    CircuitDescription d;
    d.name = std::string(name);
    d.pieces = {
        straight(515.0),
        with_gravel(left(60.0, 78.5), 10.0),
        straight(317.0),
        with_kerbs(left(120.0, 44.0)),
        straight(271.0),
        with_kerbs(left(90.0, 41.0)),
        solved_straight(),
        with_gravel(left(40.0, 52.5), 10.0),
        straight(131.0),
        with_gravel(right(45.0, 73.0), 10.0),
        straight(228.0),
        banked(with_kerbs(left(150.0, 88.0)), 3.0),
        straight(264.0),
        with_gravel(left(40.0, 65.0), 12.0),
        solved_straight(),
        with_kerbs(right(80.0, 45.0)),
        straight(83.0),
        with_gravel(left(70.0, 109.0), 10.0),
        straight(422.0),
    };
    d.hills = {{1300.0, 1000.0, 10.0}, {2900.0, 500.0, 3.0}};
    d.pit = pit_lane(+1, 320.0, 260.0);
    d.scenery_seed = 2003;
    d.stands = {1720.0};
    return d;
}

// About 3.95 km, clockwise: a hairpin straight after the line drops into a
// dip, then a rolling loop of medium corners over two crests.
CircuitDescription brands(std::string_view name)
{
    CircuitDescription d;
    d.name = std::string(name);
    d.pieces = {
        straight(440.0),
        with_gravel(right(45.0, 149.0), 12.0),
        straight(165.0),
        left(200.0, 47.5),
        straight(243.0),
        with_kerbs(left(120.0, 29.5)),
        solved_straight(),
        with_kerbs(right(80.0, 82.0)),
        straight(312.0),
        banked(with_kerbs(right(150.0, 65.0)), 4.0),
        solved_straight(),
        with_gravel(right(60.0, 61.0), 10.0),
        straight(341.0),
        with_kerbs(left(110.0, 54.5)),
        straight(158.0),
        with_kerbs(right(100.0, 82.0)),
        straight(235.0),
        with_gravel(right(70.0, 52.5), 10.0),
        straight(360.0),
    };
    d.hills = {{640.0, 300.0, -5.0}, {1400.0, 500.0, 6.0}, {2700.0, 400.0, 4.0}, {3300.0, 300.0, -2.0}};
    d.pit = pit_lane(-1, 320.0, 260.0);
    d.scenery_seed = 3001;
    d.stands = {2520.0};
    return d;
}

// About 4.15 km, clockwise: up to a crest and down through two fast
// sweepers, a long left, a hairpin, and a slow chicane before the last
// corner.
CircuitDescription donigton(std::string_view name)
{
    CircuitDescription d;
    d.name = std::string(name);
    d.pieces = {
        straight(476.0),
        with_gravel(right(60.0, 67.0), 10.0),
        solved_straight(),
        banked(right(300.0, 39.0), 3.0),
        straight(252.0),
        banked(right(250.0, 35.5), 3.0),
        straight(255.0),
        with_gravel(right(50.0, 90.0), 10.0),
        straight(70.0),
        left(200.0, 106.0),
        straight(186.0),
        with_gravel(right(40.0, 118.0), 12.0),
        straight(293.0),
        with_kerbs(right(120.0, 40.5)),
        solved_straight(),
        with_gravel(left(60.0, 64.0), 10.0),
        straight(34.0),
        with_gravel(right(60.0, 41.0), 10.0),
        straight(224.0),
        with_gravel(right(50.0, 99.0), 10.0),
        straight(389.0),
    };
    d.hills = {{1000.0, 900.0, 9.0}, {2600.0, 500.0, -4.0}, {3550.0, 300.0, 2.0}};
    d.pit = pit_lane(-1, 320.0, 260.0);
    d.scenery_seed = 4007;
    d.stands = {3420.0};
    return d;
}

// About 4.4 km, anticlockwise and nearly flat: technical, a 35 m hairpin,
// changes of direction, a banked last corner.
CircuitDescription misano(std::string_view name)
{
    CircuitDescription d;
    d.name = std::string(name);
    d.pieces = {
        straight(524.0),
        with_gravel(left(50.0, 78.5), 10.0),
        straight(240.0),
        with_kerbs(left(150.0, 48.0)),
        straight(162.0),
        right(200.0, 58.5),
        straight(223.0),
        with_gravel(left(35.0, 85.0), 12.0),
        solved_straight(),
        with_kerbs(left(90.0, 71.5)),
        straight(251.0),
        with_kerbs(right(90.0, 76.0)),
        straight(197.0),
        with_kerbs(left(120.0, 94.5)),
        solved_straight(),
        with_gravel(left(60.0, 65.0), 10.0),
        straight(311.0),
        with_kerbs(right(150.0, 60.5)),
        straight(182.0),
        banked(with_gravel(left(65.0, 112.5), 10.0), 3.0),
        straight(429.0),
    };
    d.hills = {{1450.0, 400.0, 2.5}, {2700.0, 500.0, -2.0}};
    d.pit = pit_lane(+1, 320.0, 260.0);
    d.scenery_seed = 5003;
    d.stands = {2360.0};
    return d;
}

// About 4.65 km, clockwise: long straights up and down a hillside between
// tight right-handers, a fast left over the top, a banked last corner.
CircuitDescription a1ring(std::string_view name)
{
    CircuitDescription d;
    d.name = std::string(name);
    d.pieces = {
        straight(609.0),
        with_gravel(right(50.0, 68.0), 10.0),
        straight(530.0),
        with_gravel(right(45.0, 121.5), 12.0),
        solved_straight(),
        left(300.0, 62.5),
        straight(363.0),
        with_kerbs(right(150.0, 39.0)),
        straight(364.0),
        with_gravel(right(70.0, 94.5), 10.0),
        solved_straight(),
        with_kerbs(right(90.0, 43.0)),
        straight(342.0),
        banked(with_kerbs(right(100.0, 56.5)), 5.0),
        straight(499.0),
    };
    d.hills = {{1300.0, 1300.0, 12.0}, {3300.0, 700.0, 6.0}};
    d.pit = pit_lane(-1, 320.0, 260.0);
    d.scenery_seed = 6007;
    d.stands = {640.0};
    return d;
}

// About 4.95 km, clockwise: the fast one, sweepers of 250 to 400 m, one
// chicane, a hairpin and a banked last corner.
CircuitDescription hocken(std::string_view name)
{
    CircuitDescription d;
    d.name = std::string(name);
    d.pieces = {
        straight(443.0),
        right(250.0, 53.0),
        straight(271.0),
        right(300.0, 46.5),
        straight(490.0),
        with_gravel(right(60.0, 35.5), 10.0),
        straight(35.0),
        with_gravel(left(60.0, 37.0), 10.0),
        straight(149.0),
        right(350.0, 60.0),
        solved_straight(),
        with_gravel(right(45.0, 93.5), 12.0),
        solved_straight(),
        left(400.0, 26.5),
        straight(375.0),
        right(300.0, 45.0),
        straight(385.0),
        banked(with_kerbs(right(120.0, 90.0)), 6.0),
        straight(362.0),
    };
    d.hills = {{2000.0, 800.0, 5.0}, {3600.0, 700.0, -4.0}};
    d.pit = pit_lane(-1, 320.0, 260.0);
    d.scenery_seed = 7001;
    d.stands = {1740.0, 4480.0};
    return d;
}

// About 5.4 km, clockwise and flat: the longest, a flowing run of medium
// sweepers, a slow left-right before the last corner.
CircuitDescription assen(std::string_view name)
{
    CircuitDescription d;
    d.name = std::string(name);
    d.pieces = {
        straight(571.0),
        with_gravel(right(70.0, 71.5), 10.0),
        straight(319.0),
        with_kerbs(left(150.0, 26.5)),
        straight(223.0),
        right(200.0, 54.5),
        straight(231.0),
        with_kerbs(right(120.0, 49.5)),
        straight(284.0),
        with_kerbs(left(100.0, 37.0)),
        straight(271.0),
        with_kerbs(right(80.0, 52.5)),
        solved_straight(),
        right(250.0, 49.5),
        straight(222.0),
        banked(right(200.0, 63.5), 3.0),
        solved_straight(),
        with_kerbs(left(150.0, 46.0)),
        straight(299.0),
        with_kerbs(right(100.0, 50.0)),
        straight(248.0),
        with_gravel(left(45.0, 69.5), 10.0),
        straight(64.0),
        with_gravel(right(45.0, 58.0), 10.0),
        straight(67.0),
        banked(with_kerbs(right(100.0, 90.0)), 4.0),
        straight(467.0),
    };
    d.hills = {{1500.0, 300.0, 1.5}, {3800.0, 400.0, -1.0}};
    d.pit = pit_lane(-1, 320.0, 260.0);
    d.scenery_seed = 8009;
    d.stands = {4620.0, 2450.0};
    return d;
}

// About 2.95 km, anticlockwise over rolling ground; pits on the right of
// the straight. (It once had no pit lane, which turns every session into a
// race of type 4 on the simulation model: the season's last arcade round
// was ridden on it and filed in the simulation's records.)
CircuitDescription sentul(std::string_view name)
{
    CircuitDescription d;
    d.name = std::string(name);
    d.pieces = {
        straight(392.0),
        with_gravel(left(70.0, 80.5), 10.0),
        solved_straight(),
        with_kerbs(left(100.0, 62.5)),
        straight(194.0),
        with_kerbs(left(150.0, 58.5)),
        straight(248.0),
        with_gravel(right(50.0, 67.0), 10.0),
        straight(204.0),
        banked(with_kerbs(left(90.0, 116.5)), 5.0),
        straight(254.0),
        with_kerbs(left(80.0, 40.0)),
        solved_straight(),
        with_gravel(left(60.0, 69.0), 10.0),
        straight(320.0),
    };
    d.hills = {{800.0, 400.0, 5.0}, {1750.0, 500.0, -4.0}, {2350.0, 300.0, 2.0}};
    d.pit = pit_lane(+1, 280.0, 260.0);
    d.scenery_seed = 9001;
    d.stands = {1520.0};
    return d;
}

} // namespace

CircuitDescription demo_circuit_description(std::string_view name)
{
    using Maker = CircuitDescription (*)(std::string_view);
    static const std::pair<const char*, Maker> kCircuits[] = {
        {"Misano", misano},   {"Donigton", donigton}, {"Hocken", hocken},     {"Monza", speedway},
        {"Laguna", laguna},   {"Brands", brands},     {"a1ring", a1ring},     {"Assen", assen},
        {"Albacete", albacete}, {"Sentul", sentul},
    };
    for (const auto& [circuit, make] : kCircuits)
        if (same_name(name, circuit))
            return make(name);
    if (same_name(name, "Sugo"))
        return sugo(name);
    return island(name);
}

BuiltCircuit build_demo_circuit(std::string_view name) { return build_circuit(demo_circuit_description(name)); }

bool write_demo_circuit(const std::filesystem::path& root, std::string_view name, std::string& error)
{
    const std::filesystem::path folder = root / "Data" / "Tracks";
    if (!create_folders(folder, error))
        return false;
    BuiltCircuit built;
    try {
        built = build_demo_circuit(name);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    const std::string base(name);
    if (!write_track_file(folder / (base + ".dat"), built.circuit, error))
        return false;
    if (built.has_pit_lane && !write_track_file(folder / (base + "_pit.dat"), built.pit_lane, error))
        return false;
    return true;
}

bool write_demo_tracks(const std::filesystem::path& root, std::string& error)
{
    for (const char* name : kDemoCircuitNames) {
        if (!write_demo_circuit(root, name, error))
            return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(root / "Data", ec);
    return write_heights_file(root / "Data" / "Heights.dat", demo_bump_profile(), error);
}

} // namespace datakit
