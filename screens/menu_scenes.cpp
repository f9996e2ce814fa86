/*
 * Adds the menus' 3D podium scene and scrolls the credits. AddPodiumScene picks a table entry from
 * the game kind, the player's place and a variant, then adds it as the picture box kSceneBox.
 * FillPodium later finds that box's scene and colours its three podium models with the riders'
 * bikes read from the info file. ReleaseMenuScene clears the form. CreditsFrame keeps its phase
 * and timer in file-level globals that RestartCredits resets.
 */
#include "screens/menu_scenes.h"

#include <bit>
#include <cstdio>
#include <exception>

#include "app/typed_list.h"
#include "champ/champ_objects.h"
#include "champ/championship.h"
#include "engine/base/name_hash.h"
#include "engine/model/ml_modelinfo.h"
#include "engine/scene/scene.h"
#include "menu/form.h"
#include "menu/menu_manager.h"
#include "menu/menu_states.h"
#include "menu/picture_box.h"
#include "menu/window.h"
#include "platform/clock.h"
#include "platform/directory_listing.h"
#include "platform/random.h"
#include "sim/grid_entry.h"

namespace {

// 3 x (3 x kind + place) + variant.
constexpr PodiumScene kPodiumScenes[18] = {
    {"a1", 7000}, {"aa1", 7000}, {"ac1", 11000}, {"a2", 7000}, {"aa2", 7000}, {"ac2", 11000},
    {"a3", 7000}, {"aa3", 7000}, {"ac3", 11000}, {"s1", 7000}, {"sa1", 7000}, {"sc1", 11000},
    {"s2", 7000}, {"sa2", 7000}, {"sc2", 11000}, {"s3", 7000}, {"sa3", 7000}, {"sc3", 11000},
};
constexpr const char* kSceneBox = "OLE1";
constexpr const char* kPodiumModels[3] = {"AXX_WINNER", "AXX_2ND", "AXX_3RD"};
constexpr const char* kInfoFile = "Data\\Info.dat";
constexpr const char* kBikeList = "BIKES";
// Championship game modes from which the podium is a championship's.
constexpr std::int32_t kFirstChampionshipMode = 2;

constexpr const char* kCreditsWindow = "WCredits";
constexpr std::uint32_t kCreditsStillMs = 2000;
constexpr std::uint32_t kCreditsStepMs = 30;
// The scroll-one-pixel message of a window.
constexpr std::int32_t kWindowScrollStep = 101;

// Credits state shared by CreditsFrame and RestartCredits: phase 0 holds still, phase 1 scrolls,
// and the time is the start of the current wait.
bool g_bCreditsStarted = false;
std::int32_t g_nCreditsPhase = 0;
std::uint32_t g_nCreditsTime = 0;

// True only while the menu manager is in either season-end state; with no manager at all it is
// false.
bool SeasonEnded(const Form& form)
{
    // A screen is checked before it is loaded, when it has no owner yet.
    const MenuManager* manager = form.m_pOwner ? form.m_pOwner : CurrentMenuManager();
    if (!manager)
        return false;
    return manager->m_nState == kSimSeasonEndState || manager->m_nState == kArcadeSeasonEndState;
}

// The player's place, 0 the winner; -1 when it cannot be found.
std::int32_t PlayerPlace(const Form& form)
{
    try {
        Championship& champ = TheChampionship();
        const std::int32_t player = champ.PlayerRider();
        // At a season's end the place is the championship standing; otherwise it is the finishing
        // position of the last race.
        if (SeasonEnded(form))
            return champ.GetStandingPosition(player);
        const RiderPlacing placing = champ.FindRiderPosition(player);
        return placing.Position == kNoPosition ? -1 : placing.Position;
    } catch (const std::exception&) {
        return -1;
    }
}

PictureBox* SceneBox(Form& form)
{
    Control* box = form.FindElement(kSceneBox);
    // The static_cast runs only after the element's type is confirmed to be a picture box;
    // anything else gives null.
    return box && box->m_nType == kControlPictureBox ? static_cast<PictureBox*>(box) : nullptr;
}

} // namespace

const PodiumScene& PodiumSceneFor(int kind, int place, int variant)
{
    // For example, kind 1, place 2 and variant 1 give index 3 x (3 x 1 + 2) + 1 = 16, which is
    // {"sa3", 7000}. Callers must keep kind at 0..1, place at 0..2 and variant at 0..2.
    return kPodiumScenes[3 * (3 * kind + place) + variant];
}

bool AddPodiumScene(Form& form)
{
    const std::int32_t place = PlayerPlace(form);
    // Only the first three places, 0 to 2, have a scene.
    if (place < 0 || place > 2)
        return false;
    std::int32_t kind = 0;
    try {
        kind = TheChampionship().GameMode >= kFirstChampionshipMode ? 1 : 0;
    } catch (const std::exception&) {
        return false;
    }
    // The season-end variant 2 is the longer "c" scene; otherwise the variant is chosen at random
    // from 0 and 1.
    const int variant = SeasonEnded(form) ? 2 : platform::rand() % 2;
    const PodiumScene& entry = PodiumSceneFor(kind, place, variant);
    char path[64];
    std::snprintf(path, sizeof path, "menu\\3d\\%s", entry.name);
    // A scene added on an earlier entry that was not left goes first.
    if (form.FindElement(kSceneBox))
        form.Clear();
    auto* box = static_cast<PictureBox*>(form.AddElement(kControlPictureBox, nullptr, kSceneBox));
    box->Create(0, 0, 640, 480, kOleScene, path, entry.time_ms);
    return true;
}

void FillPodium(Form& form)
{
    PictureBox* box = SceneBox(form);
    if (!box || !box->Scene())
        return;
    try {
        const scene& world = *box->Scene();
        Championship& champ = TheChampionship();
        GridEntry bikes[kPitSlotCount] = {};
        // count is the number of bike entries read, and rider ids at or above it are skipped
        // below.
        const int count = ReadTypedList(kInfoFile, kBikeList, bikes, sizeof(GridEntry), sizeof(GridEntry),
                                        kPitSlotCount);
        const bool season = SeasonEnded(form);
        // p is both the podium place and the index into kPodiumModels, so model 0 is the winner.
        for (int p = 0; p < 3; ++p) {
            ml_modelinfo* model = world.find_model(name_hash(kPodiumModels[p]));
            if (!model)
                continue;
            std::int32_t rider = -1;
            if (season) {
                std::int32_t points = 0;
                // At a season's end the rider for place p comes from the championship totals
                // rather than the race result.
                champ.GetRiderTotals(p, rider, points);
            } else {
                rider = champ.GetResultAtPosition(p).RiderId;
            }
            if (rider < 0 || rider >= count)
                continue;
            // The bike variant's bits are reinterpreted unchanged as the material-set id.
            model->set_material_set(std::bit_cast<std::uint32_t>(bikes[rider].BikeVariant));
        }
    } catch (const std::exception&) {
        // A podium without its colours is still a podium.
    }
}

bool ReleaseMenuScene(Form& form)
{
    form.Clear();
    return true;
}

bool CreditsFrame(Form& form)
{
    const std::uint32_t now = platform::time_get_time();
    if (!g_bCreditsStarted) {
        g_bCreditsStarted = true;
        g_nCreditsPhase = 0;
        g_nCreditsTime = now;
    }
    // The credits stay still for kCreditsStillMs (2000 ms) after the first call.
    if (g_nCreditsPhase == 0 && platform::elapsed_ms(g_nCreditsTime, now) >= kCreditsStillMs) {
        g_nCreditsPhase = 1;
        g_nCreditsTime = now;
    }
    if (g_nCreditsPhase == 1 && platform::elapsed_ms(g_nCreditsTime, now) >= kCreditsStepMs) {
        // The timer restarts at each step even if the window is missing, so scrolling moves at
        // most one step every 30 ms.
        g_nCreditsTime = now;
        if (Control* window = form.FindElement(kCreditsWindow)) {
            window->OnMouse(0, 0, kWindowScrollStep, 0);
            return true;
        }
    }
    return false;
}

void RestartCredits()
{
    // The next CreditsFrame call takes its own time as the new start, so the 2 s pause runs again.
    g_bCreditsStarted = false;
    g_nCreditsPhase = 0;
}
