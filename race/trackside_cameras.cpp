/*
 * Loads, checks, writes and looks up the trackside camera records of a track. Loading reads the
 * "CAMERAS" list into a local buffer, checks every record before copying any into the caller's
 * array, and only then turns the field-of-view limits from degrees into radians; writing turns
 * them back into degrees. A lookup goes by race distance and takes the first camera whose range
 * holds it. The file names come from the first three characters of the track name.
 */
#include "race/trackside_cameras.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/typed_list.h"
#include "platform/file.h"

namespace {

bool Finite(float v)
{
    return std::isfinite(v);
}

// Why the record cannot be a camera, or null when it can.
const char* RecordFault(const TvCamera& c)
{
    // Finiteness is checked first because every comparison with NaN is false: a NaN From or To
    // would pass the range checks below.
    if (!Finite(c.X) || !Finite(c.Y) || !Finite(c.Z) || !Finite(c.From) || !Finite(c.To) || !Finite(c.FocMin) ||
        !Finite(c.FocMax) || !Finite(c.FakeZoom))
        return "a value is not a number";
    if (c.From < 0.0f || c.To < 0.0f)
        return "a negative distance";
    // The limits are still degrees here, since the conversion to radians happens only after every
    // record has passed.
    if (c.FocMin <= 0.0f || c.FocMax >= 180.0f || c.FocMin > c.FocMax)
        return "field-of-view limits outside (0, 180) degrees or the wrong way round";
    if (c.FakeZoom < 0.0f || c.FakeZoom > 1.0f)
        return "a zoom fraction outside [0, 1]";
    return nullptr;
}

std::string ThreeLetters(const char* trackName)
{
    std::string prefix;
    // Stops at the name's terminator, so a shorter name gives fewer letters and a null name gives
    // an empty prefix.
    for (int i = 0; i < 3 && trackName && trackName[i]; ++i)
        prefix += trackName[i];
    return prefix;
}

} // namespace

bool TvCameraCovers(const TvCamera& camera, float d)
{
    // Example: From 3900 and To 120 take the second branch, which holds d 4000 and d 50 but not d
    // 2000; From equal to To takes this branch and holds no distance.
    if (camera.From <= camera.To)
        return camera.From <= d && d < camera.To;
    return d >= camera.From || d < camera.To;
}

int FindTvCamera(const TvCamera* cameras, int count, float d)
{
    // Where ranges overlap, the earlier camera in the array wins.
    for (int i = 0; i < count; ++i)
        if (TvCameraCovers(cameras[i], d))
            return i;
    return -1;
}

int LoadTvCameras(const char* path, TvCamera* cameras, int capacity, std::string* error)
{
    if (capacity > kMaxTvCameras)
        capacity = kMaxTvCameras;
    if (capacity <= 0)
        return 0;
    // Records are read into a zeroed local buffer so that a refused file leaves the caller's array
    // as it was.
    TvCamera read[kMaxTvCameras];
    std::memset(read, 0, sizeof read);
    const int count = ReadTypedList(path, "CAMERAS", read, static_cast<int>(sizeof(TvCamera)),
                                    static_cast<int>(sizeof(TvCamera)), capacity);
    for (int i = 0; i < count; ++i) {
        // Forces a terminator, since the file may fill all 32 name bytes.
        read[i].Name[sizeof read[i].Name - 1] = '\0';
        if (const char* fault = RecordFault(read[i])) {
            if (error) {
                char text[160];
                std::snprintf(text, sizeof text, "camera %d of \"%s\": %s", i, path, fault);
                *error = text;
            }
            return 0;
        }
    }
    // Only reached when every record passed, so the caller gets either all cameras or none.
    for (int i = 0; i < count; ++i) {
        read[i].FocMin *= kDegreesToRadians;
        read[i].FocMax *= kDegreesToRadians;
        cameras[i] = read[i];
    }
    return count;
}

std::string TvCameraFileText(const TvCamera* cameras, int count)
{
    std::string text = "CAMERAS\n";
    text += "* Nome\t\tX\t\tY\t\tZ\t\tFrom\tTo\t\tFoc.Min\tFoc.Max\tFake Zoom\n";
    char line[512];
    for (int i = 0; i < count; ++i) {
        const TvCamera& c = cameras[i];
        // The in-memory name is not written; each line takes its index, and values are printed
        // with six decimals.
        std::snprintf(line, sizeof line, "sCAM%d\tf%f\tf%f\tf%f\tf%f\tf%f\tf%f\tf%f\tf%f\n", i,
                      static_cast<double>(c.X), static_cast<double>(c.Y), static_cast<double>(c.Z),
                      static_cast<double>(c.From), static_cast<double>(c.To),
                      static_cast<double>(c.FocMin * kRadiansToDegrees),
                      static_cast<double>(c.FocMax * kRadiansToDegrees), static_cast<double>(c.FakeZoom));
        text += line;
    }
    text += "END_LIST\n";
    return text;
}

bool SaveTvCameras(const std::string& path, const TvCamera* cameras, int count, std::string* error)
{
    // The count is checked before any text is built, so nothing is written for an impossible
    // count.
    if (count < 0 || count > kMaxTvCameras) {
        if (error)
            *error = "camera count out of range";
        return false;
    }
    const std::string text = TvCameraFileText(cameras, count);
    return platform::write_whole_file(path, text.data(), text.size(), error);
}

std::string TrackCameraFileName(const char* trackName)
{
    return "Data\\Tracks\\" + ThreeLetters(trackName) + "_cam.dat";
}

std::string EditorCameraFileName(const char* trackName)
{
    return ThreeLetters(trackName) + "_cam.dat";
}
