/*
 * Tests the loading and checking of bike data: the per-model bike files, the track set-up files
 * and the manufacturers list. The datakit writers put each file into a temporary working folder,
 * and LoadBikeModels, ParseBikeFile and ReadBikeSetup read it back. Each failure test damages one
 * value or one file at a time, starting again from the demo data. It then requires a GameError
 * whose message names the file at fault. The fixture must exist before any load, since the
 * relative Data paths the loader uses resolve against the working folder the fixture sets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/game_error.h"
#include "sim/bike_parameters.h"
#include "tests/support/temp_dir.h"
#include "tools/datakit/bike_data_writer.h"
#include "tools/datakit/text_file_builder.h"
#include "tools/datakit/typed_list_writer.h"
#include "tools/datakit/tyre_data_writer.h"

namespace {

namespace fs = std::filesystem;

// Runs `load` and returns the message it fails with ("" when it does not).
std::string FailureOf(const std::function<void()>& load)
{
    // Only GameError is caught, so any other exception escapes and fails the test. The empty
    // string returned on success makes the callers' find() checks fail, which is how a load that
    // should have thrown gets caught.
    try {
        load();
    } catch (const GameError& e) {
        return e.what();
    }
    return "";
}

// A folder with the demo bike and tyre data, as the working folder.
class BikeDataTest : public ::testing::Test {
protected:
    // dir_ is declared before cwd_, so it is built first and the working folder can switch to it;
    // swapping the two declarations would hand ScopedCwd a path that is not yet set.
    BikeDataTest() : dir_(torvane_test::make_temp_dir("bikedata")), cwd_(dir_)
    {
        std::string error;
        // EXPECT rather than ASSERT keeps the constructor going after a failed write, and the
        // writer's error text is shown with the failure.
        EXPECT_TRUE(datakit::write_demo_bike_data(dir_, error)) << error;
        EXPECT_TRUE(datakit::write_demo_tyre_data(dir_, error)) << error;
    }

    // The file goes to Data/Bikes/<model>.dat and replaces the demo file for that model; a failed
    // ASSERT only returns from this helper, so the calling test carries on.
    void WriteBike(const datakit::BikeFileSpec& spec, const char* model = "Vortan")
    {
        std::string error;
        ASSERT_TRUE(datakit::write_bike_file(dir_ / "Data" / "Bikes" / (std::string(model) + ".dat"), spec, error))
            << error;
    }

    // The path is relative to the temporary folder. This helper serves files whose text the bike
    // writer could never produce.
    void WriteText(const fs::path& path, const std::string& text)
    {
        std::string error;
        ASSERT_TRUE(datakit::write_text_file(dir_ / path, text, error)) << error;
    }

    fs::path dir_;
    torvane_test::ScopedCwd cwd_;
};

TEST_F(BikeDataTest, DemoModelsLoadWithPlausibleSuperbikeNumbers)
{
    BikeModel models[kBikeModelCount];
    LoadBikeModels("Island", models);
    // The demo models must load in this order, with each Maker.Id equal to its slot.
    const char* const names[] = {"Vortan", "Kestrel", "Ardena", "Mistral", "Corsaro"};
    for (int k = 0; k < kBikeModelCount; ++k) {
        const BikeModel& m = models[k];
        SCOPED_TRACE(k);
        EXPECT_TRUE(m.Loaded);
        EXPECT_STREQ(m.Maker.ModelName, names[k]);
        EXPECT_EQ(m.Maker.Id, k);
        const BikeModelValues& v = m.Values;
        EXPECT_EQ(v.GearCount, 6);
        EXPECT_NEAR(v.Mass, 200.0f, 10.0f);
        EXPECT_NEAR(v.Rear.Radius, 0.3149f, 1e-5f);
        EXPECT_NEAR(v.Front.Radius, 0.2999f, 1e-5f);
        EXPECT_EQ(v.Front.Shared, v.Rear.Shared);
        EXPECT_GT(v.Front.Rake, 0.0f);
        ASSERT_EQ(v.PowerTable.size(), 140u); // top revs 14000: one value per 100 rpm
        float peak = 0.0f;
        for (float kw : v.PowerTable)
            peak = std::max(peak, kw);
        EXPECT_GE(peak, 130.0f);
        EXPECT_LE(peak, 152.0f);
        EXPECT_GT(m.Maker.RevLimit, 10000.0f);
        EXPECT_EQ(m.DefaultSetup.SprocketTeeth, 16);
        EXPECT_GT(m.DefaultSetup.SteeringHeadAngle, 0.0f);
    }
    // Every circuit has its set-up.
    for (const char* track : {"Misano", "Sentul", "a1ring"})
        EXPECT_NO_THROW(ReadSetupFile(SetupFileName(track).c_str())) << track;
}

TEST_F(BikeDataTest, TyreSizesAndTheCurveHeaderScaleAsWritten)
{
    datakit::BikeFileSpec spec = datakit::demo_bike(0);
    spec.rear.width_mm = 180.0f;
    spec.rear.aspect_percent = 55.0f;
    spec.rear.rim_inches = 17.0f;
    spec.top_revs = 14050; // integer division: still 140 values
    spec.power_kw = datakit::power_curve(140.0f, 12000.0f, 140);
    spec.gear_ratios = {2.5f, 1.8f, 1.4f, 1.2f, 1.05f};
    const BikeModelValues v = ParseBikeFile(datakit::bike_file_text(spec), "test.dat");
    // Tyre width and aspect are written as millimetres and percent and stored as metres and a
    // fraction: 180 mm gives 0.18 and 55 percent gives 0.55.
    EXPECT_NEAR(v.Rear.TyreWidth, 0.18f, 1e-7f);
    EXPECT_NEAR(v.Rear.TyreAspect, 0.55f, 1e-7f);
    // The rim is written in inches and stored as a radius in metres: 17 × 0.0254 / 2 = 0.2159.
    EXPECT_NEAR(v.Rear.RimRadius, 0.2159f, 1e-7f);
    // The rolling radius adds the sidewall height to the rim radius: 0.18 × 0.55 = 0.099, plus
    // 0.2159, gives 0.3149.
    EXPECT_NEAR(v.Rear.Radius, 0.3149f, 1e-6f);
    EXPECT_EQ(v.PowerTable.size(), 140u);
    EXPECT_EQ(v.GearCount, 5);
    EXPECT_EQ(v.GearRatio[4], 1.05f);
    // With five gears written, the sixth ratio slot stays at zero.
    EXPECT_EQ(v.GearRatio[5], 0.0f);
    EXPECT_EQ(v.SprocketTeeth, 16);
    // The header keeps the 100-rpm step whatever the top revs, and entry 120 still holds exactly
    // the value written for it.
    EXPECT_EQ(v.PowerHeader, 100.0f);
    EXPECT_EQ(v.PowerTable[120], spec.power_kw[120]);
}

TEST_F(BikeDataTest, DamagedBikeFilesFailTheLoadNamingTheFile)
{
    using Spec = datakit::BikeFileSpec;
    struct Case {
        const char* what;
        std::function<void(Spec&)> damage;
    } const cases[] = {
        {"no gears", [](Spec& s) { s.gear_ratios.clear(); }},
        {"seven gears", [](Spec& s) { s.gear_ratios.push_back(0.9f); }},
        {"gear ratio 0", [](Spec& s) { s.gear_ratios[2] = 0.0f; }},
        {"primary ratio", [](Spec& s) { s.primary_ratio = -1.0f; }},
        {"sprocket 0", [](Spec& s) { s.sprocket_teeth = 0; }},
        {"crown 0", [](Spec& s) { s.crown_teeth = 0; }},
        {"mass 0", [](Spec& s) { s.mass = 0.0f; }},
        {"wheelbase 0", [](Spec& s) { s.wheelbase = 0.0f; }},
        {"centre of mass past the front axle", [](Spec& s) { s.mass_forward = 2.0f; }},
        {"side-slip divisor 0", [](Spec& s) { s.side_slip_divisor = 0.0f; }},
        {"tyre width 0", [](Spec& s) { s.rear.width_mm = 0.0f; }},
        {"lever ratio 0", [](Spec& s) { s.front.lever_ratio = 0.0f; }},
        {"inertia 0", [](Spec& s) { s.rear.inertia = 0.0f; }},
        {"rake past 1 rad", [](Spec& s) { s.front.rake = 1.6f; }},
        {"no power table", [](Spec& s) { s.top_revs = 99; }},
        {"negative power", [](Spec& s) { s.power_kw[10] = -5.0f; }},
        {"table cut short", [](Spec& s) { s.power_kw.resize(100); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh demo spec, so only its own damage is in the file, and it
        // is written over the first model's file, Vortan.dat.
        Spec spec = datakit::demo_bike(0);
        // With top_revs 99, integer division by 100 leaves no table entries at all, and resizing
        // to 100 leaves the table shorter than the 140 the top revs call for.
        c.damage(spec);
        WriteBike(spec);
        BikeModel models[kBikeModelCount];
        // The message must carry the relative backslash path of the damaged file, whichever check
        // refused it.
        const std::string message = FailureOf([&] { LoadBikeModels("Island", models); });
        EXPECT_NE(message.find("Data\\Bikes\\Vortan.dat"), std::string::npos) << c.what << ": " << message;
    }
}

TEST_F(BikeDataTest, MalformedNumbersFailTheLoadNeverThrowSomethingElse)
{
    // Kestrel is the second model, so models[0] must already be loaded when its file fails. The
    // good text ends its lines in CR LF, and each case swaps its first or second line by cutting
    // at the first or second newline.
    const std::string good = datakit::bike_file_text(datakit::demo_bike(1));
    struct Case {
        const char* what;
        std::string text;
    } const cases[] = {
        {"empty", ""},
        {"word for the gear count", "six\r\n" + good.substr(good.find('\n') + 1)},
        {"fraction for the gear count", "6.5" + good.substr(good.find('\r'))},
        {"two points", "6\r\n2.6.1" + good.substr(good.find('\n', good.find('\n') + 1))},
        {"not a number", "6\r\nnan" + good.substr(good.find('\n', good.find('\n') + 1))},
        {"infinite", "6\r\n1e40" + good.substr(good.find('\n', good.find('\n') + 1))},
        {"huge integer", "99999999999999\r\n" + good.substr(good.find('\n') + 1)},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"binary junk", std::string("\x01\x02\xff\xfe", 4)},
    };
    for (const Case& c : cases) {
        // Each case writes raw text over Kestrel.dat instead of going through the bike writer,
        // which only emits well-formed numbers.
        WriteText(fs::path("Data") / "Bikes" / "Kestrel.dat", c.text);
        BikeModel models[kBikeModelCount];
        std::string message;
        // catch(...) records a failure instead of letting the exception end the test, so the
        // remaining cases still run.
        try {
            LoadBikeModels("Island", models);
        } catch (const GameError& e) {
            message = e.what();
        } catch (...) {
            ADD_FAILURE() << c.what << ": not a GameError";
        }
        EXPECT_NE(message.find("Data\\Bikes\\Kestrel.dat"), std::string::npos) << c.what << ": " << message;
        EXPECT_TRUE(models[0].Loaded) << c.what; // the models before it are in
    }
}

TEST_F(BikeDataTest, AMissingBikeFileFailsTheLoad)
{
    // Corsaro is the fifth model, in models[4]. The message must say its file is missing, and its
    // slot must stay unloaded.
    fs::remove(dir_ / "Data" / "Bikes" / "Corsaro.dat");
    BikeModel models[kBikeModelCount];
    const std::string message = FailureOf([&] { LoadBikeModels("Island", models); });
    EXPECT_NE(message.find("Missing bike file Data\\Bikes\\Corsaro.dat"), std::string::npos) << message;
    EXPECT_FALSE(models[4].Loaded);
}

TEST_F(BikeDataTest, AMissingOrDamagedTrackSetUpFailsTheLoad)
{
    BikeModel models[kBikeModelCount];
    // No set-up file exists for "Nowhere". The load fails naming the missing file, and no model
    // slot is left marked loaded.
    std::string message = FailureOf([&] { LoadBikeModels("Nowhere", models); });
    EXPECT_NE(message.find("Missing track set-up file Data\\Settings\\Nowhere.set"), std::string::npos) << message;
    for (const BikeModel& m : models)
        EXPECT_FALSE(m.Loaded);

    const std::vector<std::uint8_t> good = datakit::setup_file_bytes(datakit::demo_setup(1));
    // The encoded demo set-up must fill exactly kBikeSetupBytes. In the cases, 107 and 109 are one
    // byte short and one byte long, 0 is an empty file, and 108 is a right-sized file holding one
    // bad value.
    ASSERT_EQ(good.size(), kBikeSetupBytes);
    struct Case {
        const char* what;
        std::function<void(BikeSetup&)> damage;
        std::size_t size;
    } const cases[] = {
        {"short", nullptr, 107},
        {"long", nullptr, 109},
        {"empty", nullptr, 0},
        {"sprocket 0", [](BikeSetup& s) { s.SprocketTeeth = 0; }, 108},
        {"crown 1000", [](BikeSetup& s) { s.CrownTeeth = 1000; }, 108},
        {"gear 3 at 0", [](BikeSetup& s) { s.GearRatio[2] = 0.0f; }, 108},
        {"front spring 0", [](BikeSetup& s) { s.FrontSpring = 0.0f; }, 108},
        {"rear spring negative", [](BikeSetup& s) { s.RearSpring = -3.0f; }, 108},
        {"rake 0", [](BikeSetup& s) { s.SteeringHeadAngle = 0.0f; }, 108},
        {"trail NaN", [](BikeSetup& s) { s.Trail = std::nanf(""); }, 108},
        {"front bump low 0", [](BikeSetup& s) { s.FrontBumpLow = 0.0f; }, 108},
        {"negative tyre", [](BikeSetup& s) { s.RearTyre = -1; }, 108},
        // Tyres "Data\Tyres.dat" has no list for (once taken here, and the
        // session then failed blaming the tyre file).
        {"front tyre 99", [](BikeSetup& s) { s.FrontTyre = 99; }, 108},
        {"rear tyre 5", [](BikeSetup& s) { s.RearTyre = 5; }, 108},
    };
    for (const Case& c : cases) {
        BikeSetup setup = datakit::demo_setup(1);
        // A null damage leaves the set-up good, so only the file size is wrong.
        if (c.damage)
            c.damage(setup);
        std::vector<std::uint8_t> bytes = datakit::setup_file_bytes(setup);
        // resize truncates the bytes, or pads them with zeros, to the case's size.
        bytes.resize(c.size, 0);
        WriteText(fs::path("Data") / "Settings" / "Misano.set",
                  std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // The same models array is reused across cases; only the message is checked, not what the
        // slots hold.
        message = FailureOf([&] { LoadBikeModels("Misano", models); });
        EXPECT_NE(message.find("Data\\Settings\\Misano.set"), std::string::npos) << c.what << ": " << message;
    }

    // The set-up of a five-speed model may leave the sixth ratio empty, not
    // the fifth.
    BikeSetup setup = datakit::demo_setup(1);
    setup.GearRatio[5] = 0.0f;
    // The second argument is the gear count. With 5 gears, the zero in slot 5 lies past the last
    // gear and is accepted; with 6 gears it is reported as "gear ratio".
    EXPECT_EQ(FindBadBikeSetupValue(setup, 5), nullptr);
    EXPECT_STREQ(FindBadBikeSetupValue(setup, 6), "gear ratio");
}

TEST_F(BikeDataTest, TheManufacturersListMustHoldFiveSafeModels)
{
    BikeModel models[kBikeModelCount];
    // write_info rebuilds Data/Info.dat from the given records, and a failed ASSERT inside the
    // lambda only leaves the lambda.
    auto write_info = [&](const std::vector<datakit::ManufacturerSpec>& records) {
        datakit::TypedListWriter info;
        datakit::add_manufacturers_list(info, records);
        std::string error;
        ASSERT_TRUE(info.write(dir_ / "Data" / "Info.dat", error)) << error;
    };

    std::vector<datakit::ManufacturerSpec> records = datakit::demo_manufacturers();
    // Dropping the last record leaves four models, and the message must name the MANUFACTURERS
    // list.
    records.pop_back();
    write_info(records);
    EXPECT_NE(FailureOf([&] { LoadBikeModels("Island", models); }).find("MANUFACTURERS"), std::string::npos);

    // Each bad name holds a relative climb, a separator, a drive prefix or a parent-folder step,
    // and any of them in the third record must be refused.
    for (const char* bad : {"..\\..\\x", "a/b", "C:", ".."}) {
        records = datakit::demo_manufacturers();
        records[2].model_name = bad;
        write_info(records);
        const std::string message = FailureOf([&] { LoadBikeModels("Island", models); });
        EXPECT_NE(message.find("Bad model name"), std::string::npos) << bad << ": " << message;
    }

    records = datakit::demo_manufacturers();
    // A zero rev limit in the first record is refused with a message that mentions the engine.
    records[0].rev_limit = 0.0f;
    write_info(records);
    EXPECT_NE(FailureOf([&] { LoadBikeModels("Island", models); }).find("engine"), std::string::npos);

    // With no info file at all, the message names Data\Info.dat.
    fs::remove(dir_ / "Data" / "Info.dat");
    EXPECT_NE(FailureOf([&] { LoadBikeModels("Island", models); }).find("Data\\Info.dat"), std::string::npos);
}

TEST_F(BikeDataTest, WrittenFilesReadBackToTheSameNumbers)
{
    // For every demo model, the text the writer makes must parse back to exactly the written
    // floats, checked with EXPECT_EQ rather than a tolerance.
    for (int k = 0; k < datakit::kDemoBikeModels; ++k) {
        const datakit::BikeFileSpec spec = datakit::demo_bike(k);
        const BikeModelValues v = ParseBikeFile(datakit::bike_file_text(spec), "x");
        EXPECT_EQ(v.Mass, spec.mass);
        EXPECT_EQ(v.BaseWheelbase, spec.wheelbase);
        EXPECT_EQ(v.MassForward, spec.mass_forward);
        EXPECT_EQ(v.MassHeight, spec.mass_height);
        EXPECT_EQ(v.DragC2, spec.drag[2]);
        EXPECT_EQ(v.EngineBrakeE2, spec.engine_brake[2]);
        EXPECT_EQ(v.SideSlipDivisor, spec.side_slip_divisor);
        EXPECT_EQ(v.Front.LeverRatio, spec.front.lever_ratio);
        EXPECT_EQ(v.Rear.MaxTravel, spec.rear.max_travel);
        EXPECT_EQ(v.Front.BrakeDrag, spec.front.brake_drag);
        EXPECT_EQ(v.Rear.SlipGain, spec.rear.slip_gain);
        EXPECT_EQ(v.PowerTable, spec.power_kw);
    }
    const BikeSetup s = datakit::demo_setup(4);
    const std::vector<std::uint8_t> bytes = datakit::setup_file_bytes(s);
    platform::ByteReader in(bytes);
    BikeSetup back;
    ASSERT_TRUE(ReadBikeSetup(in, &back));
    // memcmp compares the whole struct byte for byte, so every field must come back bit-identical.
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}

} // namespace
