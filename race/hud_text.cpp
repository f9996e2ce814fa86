#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/game_app.h"
#include "input/input_manager.h"
#include "race/hud.h"
#include "race/hud_content.h"
#include "race/race.h"
#include "sim/bike.h"

// The overlay texts' '%' codes.

namespace {

// An expanded text never grows past this many characters (a rider list of
// 16 rows with long names fits); the rest is dropped.
constexpr std::size_t kExpandedCapacity = 2048;

constexpr int kElementFinishStandings = 7;

// Appends a whole number as "%<width>lld" prints it, or "%0<width>lld"
// with `zeros` (the sign before the zeros), without a format to parse or a
// string of its own: the overlay's texts are expanded every frame.
void AppendInt(std::string& out, long long value, int width = 0, bool zeros = false)
{
    char digits[24];
    int n = 0;
    unsigned long long u = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    const int pad = std::max(width - n - (value < 0 ? 1 : 0), 0);
    if (!zeros)
        out.append(static_cast<std::size_t>(pad), ' ');
    if (value < 0)
        out += '-';
    if (zeros)
        out.append(static_cast<std::size_t>(pad), '0');
    while (n > 0)
        out += digits[--n];
}

int Truncate(float value)
{
    if (!std::isfinite(value))
        return 0;
    return static_cast<int>(std::clamp(value, -2.0e9f, 2.0e9f));
}

// The bikes' timing values: the first is the race time at the bike's last
// crossing of the line (the start of its lap under way), the second its
// last lap's time, the third how much longer that lap took than the one
// before (negative: quicker). The gap between two bikes on the same lap is
// the time between their last crossings.
float LineGap(const Bike& bike, const Bike& other)
{
    return std::fabs(bike.LapStartTime - other.LapStartTime);
}

// Whether the bike has crossed the line to end a lap: before that (on the
// grid, and at the crossing that starts lap 1) there is no lap time and no
// gap to show.
bool TimedAtTheLine(const Bike& bike)
{
    return bike.Laps >= 1;
}

// FormatRaceTime's text appended to `out`.
void AppendRaceTime(std::string& out, float t)
{
    if (t == kNoLapTime) {
        out += "--:--:--";
        return;
    }
    const long long whole = Truncate(t);
    const long long hundredths = static_cast<long long>(std::isfinite(t) ? std::clamp(100.0f * t, -2.0e9f, 2.0e9f) : 0.0f);
    AppendInt(out, whole / 60, 2, true);
    out += ':';
    AppendInt(out, whole % 60, 2, true);
    out += ':';
    AppendInt(out, hundredths % 100, 2, true);
}

} // namespace

std::string FormatRaceTime(float t)
{
    std::string text;
    AppendRaceTime(text, t);
    return text;
}

std::string Hud::ExpandText(int element, const char* text, int* highlighted) const
{
    std::string out;
    ExpandText(element, text, out, highlighted);
    return out;
}

void Hud::ExpandText(int element, const char* text, std::string& out, int* highlighted) const
{
    if (highlighted)
        *highlighted = -1;
    out.clear();
    for (const char* p = text; *p && out.size() < kExpandedCapacity; ++p) {
        // "\n" written in a data file breaks the line like a real line end.
        if (p[0] == '\\' && p[1] == 'n') {
            out += '\n';
            ++p;
            continue;
        }
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char code = p[1];
        if (!code)
            break;
        ++p;
        // The codes with letters of their own after them move `p` past
        // those letters; a text that ends among them ends the expansion.
        switch (code) {
        case 'S':
            p = AppendStandingCode(element, p, out);
            break;
        case 'A':
            p = AppendFinishList(p, out, highlighted);
            break;
        case 'D':
            p = AppendComparisonCode(p, out);
            break;
        default:
            if (!AppendViewedBikeCode(code, out))
                AppendRaceCode(element, code, out);
            break;
        }
        if (!p)
            return;
    }
    if (out.size() > kExpandedCapacity)
        out.resize(kExpandedCapacity);
}

bool Hud::AppendViewedBikeCode(char code, std::string& out) const
{
    const Bike* bike = m_pViewedBike;
    switch (code) {
    case 't':
        if (bike) AppendRaceTime(out, bike->LapTime);
        return true;
    case 'b':
        if (bike) AppendRaceTime(out, bike->BestLap);
        return true;
    case 'T':
        if (bike) AppendRaceTime(out, bike->RaceTime);
        return true;
    case 'l':
        if (bike) AppendInt(out, std::max(1, bike->Laps + 1), 2);
        return true;
    case 'p':
        if (bike) AppendInt(out, bike->RacePosition, 2);
        return true;
    case 'd': {
        const float lapLength = m_race.m_Circuit.Length;
        if (bike) AppendInt(out, Truncate(static_cast<float>(std::max<int>(bike->Laps, 0)) * lapLength + bike->Progress));
        return true;
    }
    case 'g':
        if (bike) AppendInt(out, bike->Gear + 1);
        return true;
    case 's': {
        const float speedFactor = (m_race.m_uRunFlags & kAppFlagMiles) ? 2.232f : 3.6f;
        if (bike) AppendInt(out, Truncate(bike->Speed * speedFactor), 3);
        return true;
    }
    case 'r':
        if (bike) AppendInt(out, Truncate(bike->Rpm), 5);
        return true;
    case 'a':
        if (bike) AppendInt(out, bike->RearWheel.Terrain, 2);
        return true;
    case 'z':
        out += RiderName(bike);
        return true;
    default:
        return false;
    }
}

void Hud::AppendRaceCode(int element, char code, std::string& out) const
{
    switch (code) {
    case 'N':
        // The network race's notice, in the overlay fonts' capitals;
        // without one (the host has paused) "WAITING...".
        if (m_NetNotice.empty())
            out += "WAITING...";
        for (const char c : m_NetNotice)
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        break;
    case 'L':
        AppendInt(out, m_race.m_nLaps, 2);
        break;
    case 'P':
        AppendInt(out, RiderCount(), 2);
        break;
    case 'f': {
        const float frameTime = m_race.m_Camera.m_fFrameTime;
        if (frameTime > 0.0f)
            AppendInt(out, Truncate(1.0f / frameTime), 3);
        else
            out += '0';
        break;
    }
    case 'O':
        AppendInt(out, m_race.m_nTrackIndex + 1);
        break;
    case 'F':
        // The name the replay was saved under, in the overlay fonts'
        // capitals (the replay-saved message).
        if (const InputManager* input = TheInputManager())
            for (std::size_t i = 0; i < sizeof input->m_szReplayName && input->m_szReplayName[i]; ++i)
                out += static_cast<char>(std::toupper(static_cast<unsigned char>(input->m_szReplayName[i])));
        break;
    case 'I':
        out += m_race.m_nSessionType == kSessionSecondRace ? "2" : "1";
        break;
    case 'Q':
        // The race menu's title: a single race quit is not a finished one.
        out += m_bRaceQuit ? "RACE_QUIT" : "RACE_FINISHED";
        break;
    case 'R': {
        // The element's page number as its timer scrolls it.
        const bool message = element >= 0 && element < kMessageCount;
        const float timer = message ? m_fTimer[element] : 0.0f;
        const HudContent* content = m_pContent.get();
        const int boxHeight = content && message ? content->def.elements[element].box[3] : 0;
        if (boxHeight > 0)
            AppendInt(out, static_cast<long long>((timer + 5.0f) * static_cast<float>(boxHeight)) /
                               (5LL * boxHeight) + 1);
        break;
    }
    case 'v': {
        const int mode = m_race.m_Camera.Mode();
        if (mode >= 0 && mode <= 3) {
            out += "GAME ";
            AppendInt(out, mode + 1);
        } else if (mode == 4)
            out += "TV CAMERA";
        else if (mode == 5)
            out += "FRONT";
        else if (mode == 6)
            out += "BEHIND";
        break;
    }
    case 'c':
    case 'C':
    case 'j':
    case 'k':
        // The renderer's and the scene view's frame counters are not
        // kept yet; these print 0.
        out += code == 'j' || code == 'k' ? " 0" : "0";
        break;
    default:
        break;
    }
}

const char* Hud::AppendStandingCode(int element, const char* p, std::string& out) const
{
    // %S<n><m><x>: the rider at standing index page x n + m.
    if (!p[1] || !p[2] || !p[3])
        return nullptr;
    const int n = p[1] - '0', m = p[2] - '0';
    const char what = p[3];
    p += 3;
    if (n < 0 || n > 9 || m < 0 || m > 9)
        return p;
    const int index = m_nPage * n + m;
    const Bike* b = StandingBike(index);
    if (!b || (element == kElementFinishStandings && !(b->Status & kBikeFinished)))
        return p;
    if (what == 'a')
        AppendRaceTime(out, b->RaceTime);
    else if (what == 'b')
        AppendInt(out, index + 1);
    else if (what == 'c')
        out += RiderName(b);
    else if (what == 'd')
        AppendRaceTime(out, b->BestLap);
    return p;
}

const char* Hud::AppendFinishList(const char* p, std::string& out, int* highlighted) const
{
    // %A<x>: one line for each finished rider of the page, up to 16.
    if (!p[1])
        return nullptr;
    const char what = *++p;
    const Bike* bike = m_pViewedBike;
    const Bike* leader = StandingBike(0);
    const int last = std::min(m_nPage + 16, RiderCount());
    int line = 0;
    for (int i = m_nPage; i < last && out.size() < kExpandedCapacity; ++i, ++line) {
        const Bike* b = StandingBike(i);
        if (!b || !(b->Status & kBikeFinished))
            break;
        if (b == bike && highlighted)
            *highlighted = line;
        if (what == 'a')
            AppendInt(out, i + 1);
        else if (what == 'b')
            out += RiderName(b);
        else if (what == 'd') {
            const int behind = leader ? leader->Laps - b->Laps : 0;
            if (behind > 0) {
                AppendInt(out, behind);
                out += " LAP";
            } else {
                AppendRaceTime(out, b->RaceTime);
            }
        }
        // 'c', the rider's description, belongs to the
        // championship's rider table, which the race does not hold.
        out += '\n';
    }
    return p;
}

const char* Hud::AppendComparisonCode(const char* p, std::string& out) const
{
    // %D<x>: the viewed bike against the one ahead of it (captured by
    // Raise) and against the leader.
    if (!p[1])
        return nullptr;
    const char what = *++p;
    const Bike* bike = m_pViewedBike;
    const Bike* c = m_pCompared;
    const Bike* lead = m_pLeader ? m_pLeader : StandingBike(0);
    switch (what) {
    case 'a':
        out += RiderName(c);
        break;
    case 'b':
        if (c) AppendRaceTime(out, c->RaceTime);
        break;
    case 'c':
        if (c) AppendRaceTime(out, c->BestLap);
        break;
    case 'd':
        if (c && bike && c->Laps > bike->Laps)
            AppendInt(out, c->Laps - bike->Laps);
        break;
    case 'f':
        if (lead && bike && lead != bike && lead->Laps > bike->Laps)
            AppendInt(out, lead->Laps - bike->Laps);
        break;
    case 'j':
        AppendInt(out, m_nCapturedPosition);
        break;
    case 'k':
        out += RiderName(bike);
        break;
    case 'm':
        if (bike) AppendInt(out, m_race.m_nLaps - std::max<int>(bike->Laps, 0));
        break;
    case 'n':
        AppendRaceTime(out, m_fRemaining);
        break;
    case 'o':
        out += RiderName(lead);
        break;
    case 'e':
        if (c && bike && c->Laps == bike->Laps && TimedAtTheLine(*bike))
            AppendRaceTime(out, LineGap(*bike, *c));
        break;
    case 'g':
        if (lead && bike && lead != bike && lead->Laps == bike->Laps && TimedAtTheLine(*bike))
            AppendRaceTime(out, LineGap(*bike, *lead));
        break;
    case 'h':
        if (bike && TimedAtTheLine(*bike))
            AppendRaceTime(out, bike->LastLap);
        break;
    case 'i':
        if (bike && TimedAtTheLine(*bike)) {
            const float delta = bike->LapDelta;
            out += delta > 0.0f ? "+ " : (delta < 0.0f ? "- " : "  ");
            AppendRaceTime(out, std::fabs(delta));
        }
        break;
    case 'l':
        if (bike) AppendRaceTime(out, bike->LapStartTime);
        break;
    default:
        break;
    }
    return p;
}
