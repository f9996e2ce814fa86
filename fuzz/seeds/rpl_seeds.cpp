// Seeds of rpl_fuzz: replay files of a race without players, with one and
// with several, and one with a record of each time step it may hold; and
// damaged headers the reader refuses: temperatures that are not numbers,
// infinite or huge, more players than riders, a player off the grid.
#include <limits>

#include "fuzz/seeds/seed_registry.h"
#include "tools/datakit/replay_writer.h"

TORVANE_FUZZ_SEEDS(rpl)
{
    datakit::ReplayFileWriter attract;
    attract.humans = 0;
    attract.riders = 8;
    attract.steps = {0.016f, 0.017f};
    seeds.push_back({"attract.rpl", attract.build()});

    datakit::ReplayFileWriter one;
    for (int i = 0; i < 50; ++i)
        one.steps.push_back(1.0f / 60.0f);
    one.length = 50.0f / 60.0f;
    seeds.push_back({"one.rpl", one.build()});

    datakit::ReplayFileWriter four;
    four.riders = 32;
    four.humans = 4;
    four.track = "Island";
    four.session = 6;
    four.steps = {1.0f, 0.5f, 1e-6f};
    seeds.push_back({"four.rpl", four.build()});

    struct Damage {
        const char* name;
        float air, track;
        int riders, humans;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    static const Damage kDamaged[] = {
        {"air_nan.rpl", nan, 45.0f, 4, 1},       {"track_nan.rpl", 30.0f, nan, 4, 1},
        {"air_inf.rpl", inf, 45.0f, 4, 1},       {"track_minus_inf.rpl", 30.0f, -inf, 4, 1},
        {"air_huge.rpl", 3e38f, 45.0f, 4, 1},    {"track_huge.rpl", 30.0f, -3e38f, 4, 1},
        {"more_humans.rpl", 30.0f, 45.0f, 2, 3}, {"humans_off_grid.rpl", 30.0f, 45.0f, 0, 1},
    };
    for (const Damage& d : kDamaged) {
        datakit::ReplayFileWriter w;
        w.air_temperature = d.air;
        w.track_temperature = d.track;
        w.riders = d.riders;
        w.humans = d.humans;
        w.steps = {1.0f / 60.0f, 1.0f / 60.0f};
        seeds.push_back({d.name, w.build()});
    }
}
