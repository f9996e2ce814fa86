/*
 * Holds the championship record's in-memory logic: event and rider lookups, entries, renaming,
 * copying result blocks and taking over a record read from a file. Riders are always found by
 * their Id field, not by array index, because SortStandings reorders the Riders array itself. Any
 * change to entries or points clears StandingsSorted, so the next standing query sorts again.
 * Failures throw GameError with a short text. Lookups that name no session block, such as practice
 * kinds, also throw.
 */
#include "champ/championship.h"

#include <algorithm>
#include <cstring>

#include "app/game_error.h"
#include "app/text_source.h"
#include "champ/riders_file.h"
#include "platform/message_box.h"
#include "platform/path_resolver.h"
#include "platform/process.h"

namespace {

// Index 0 is first place, so PointsForPosition(3) gives 13 for fourth place.
constexpr std::int32_t kPoints[15] = {25, 20, 16, 13, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

} // namespace

std::int32_t PointsForPosition(std::int32_t position)
{
    // Any index outside 0..14, including kNoPosition, scores nothing.
    if (position < 0 || position >= 15)
        return 0;
    return kPoints[position];
}

void CopyField(char* field, std::size_t fieldSize, const char* text, std::size_t chars)
{
    // A zero-size field has no room even for a terminator, so nothing is written.
    if (fieldSize == 0)
        return;
    if (text == nullptr)
        text = "";
    // One byte is always kept for the terminator: with fieldSize 8 and chars 20, "Valentino"
    // becomes "Valenti" and byte 7 is zeroed.
    const std::size_t limit = std::min(chars, fieldSize - 1);
    std::size_t length = 0;
    while (length < limit && text[length] != '\0')
        ++length;
    // The text may be the field itself, or overlap it.
    std::memmove(field, text, length);
    // Zeroing the whole tail, not just one terminator, leaves no old bytes in fixed fields that
    // are written whole to save files.
    std::memset(field + length, 0, fieldSize - length);
}

// ---------------------------------------------------------------------------
// ChampionshipEvent

void ChampionshipEvent::Reset()
{
    // Practice 1 has no result block, so a fresh event reports no results until SetSessionKind
    // picks kind 0..3.
    SessionKind = kSessionKindPractice1;
    ClearResults();
}

void ChampionshipEvent::ClearResults()
{
    for (auto& block : Results) {
        for (int r = 0; r < kChampRiders; ++r) {
            block[r] = ChampionshipResult{};
            // Each entry is tagged with its rider here, so later lookups search by RiderId and
            // still work after a block's order changes.
            block[r].RiderId = static_cast<std::uint8_t>(r);
        }
    }
}

ChampionshipResult& ChampionshipEvent::GetRiderResult(int block, int riderId)
{
    // Both overloads share the one search. Only the const one holds the code.
    return const_cast<ChampionshipResult&>(static_cast<const ChampionshipEvent&>(*this).GetRiderResult(block, riderId));
}

const ChampionshipResult& ChampionshipEvent::GetRiderResult(int block, int riderId) const
{
    if (block >= 0 && block < kChampResultBlocks) {
        for (const ChampionshipResult& result : Results[block]) {
            if (result.RiderId == riderId)
                return result;
        }
    }
    // Reached both for a block outside 0..3 and for a rider id that no entry of the block carries.
    throw GameError("non trovato");
}

// ---------------------------------------------------------------------------
// Championship: construction

Championship::Championship()
{
    for (int i = 0; i < kChampRiders; ++i)
        Riders[i].Id = i;
    // Rider i gets Id i before anything can reorder the array.
    ClearSessionResults();
}

Championship::Championship(const char* fileName) : Championship()
{
    Reset(fileName);
    LoadRiders();
    // These fields are cleared after Reset derived them from fileName, so the program's record
    // starts with no file or championship name.
    std::memset(FileName, 0, sizeof FileName);
    std::memset(Name, 0, sizeof Name);
}

void Championship::Reset(const char* name)
{
    if (name == nullptr)
        name = "";
    const char* part = name;
    // Keeps the text after the last separator: "menu\save\Cup.shp" gives "Cup.shp".
    for (const char* p = name; *p; ++p) {
        if (*p == '\\' || *p == '/')
            part = p + 1;
    }
    CopyField(FileName, part, kSaveNameChars);

    std::string title(part);
    // "Cup.shp" becomes "Cup". When there is no '.', find returns npos and the whole text stays.
    title = title.substr(0, title.find('.'));
    while (!title.empty() && (title.back() == ' ' || title.back() == '\r' || title.back() == '\n'))
        title.pop_back();
    CopyField(Name, title.c_str(), kChampNameChars);

    CurrentEventIndex = 0;
    for (ChampionshipRider& rider : Riders) {
        // A value of -1 marks a rider as never entered. AddEntry raises it to 0.
        rider.Points = -1;
        rider.Scores = 0;
        rider.Kind = kEntryNone;
        rider.Entered = 0;
    }
    EnteredRiders = 0;
    RenamedRider = -1;
    std::memset(OldName, 0, sizeof OldName);
    // A new championship starts without the results of the last one, which
    // would otherwise count in its standings.
    for (ChampionshipEvent& event : Events)
        event.ClearResults();
    ClearSessionResults();
    // Stale pointers into the old standings must not survive. StandingsSorted 0 forces a resort on
    // the next query.
    Standings.fill(nullptr);
    StandingsSorted = 0;
}

void Championship::LoadRiders()
{
    TextSource text;
    if (!text.open(kRidersFilePath)) {
        // One box, naming the folder looked in; the program's end shows no
        // second one.
        platform::message_box("riders.txt file not found in " +
                                  platform::absolute_path(platform::normalize_program_path(".\\menu\\")) +
                                  " (nor in the archive \"menu.mix\")",
                              "Error", platform::MB_ICONHAND);
        throw ShownGameError("riders.txt file not found");
    }
    const RidersList list = ReadRidersList(text);
    for (int t = 0; t < kChampTeams; ++t)
        CopyField(TeamNames[t], list.Teams[t].c_str(), kTeamNameChars);
    // Line i of the list goes to the rider whose Id is i. A list of more than 32 riders makes
    // FindRider throw "not found".
    for (std::size_t i = 0; i < list.Riders.size(); ++i) {
        ChampionshipRider& rider = FindRider(static_cast<int>(i));
        CopyField(rider.Name, list.Riders[i].Name.c_str(), kRiderNameChars);
        rider.Team = list.Riders[i].Team;
    }
}

// ---------------------------------------------------------------------------
// Queries

ChampionshipEvent& Championship::GetEvent(int index)
{
    return const_cast<ChampionshipEvent&>(static_cast<const Championship&>(*this).GetEvent(index));
}

const ChampionshipEvent& Championship::GetEvent(int index) const
{
    if (index < 0 || index >= kChampEvents)
        throw GameError("out of range");
    return Events[index];
}

std::int32_t Championship::GetSessionKind() const
{
    return CurrentEvent().SessionKind;
}

void Championship::SetSessionKind(std::int32_t kind)
{
    // -1 is accepted and means no session begun. 7 and above are refused.
    if (kind < -1 || kind > kSessionKindLast)
        throw GameError("undef session");
    CurrentEvent().SessionKind = kind;
}

ChampionshipRider* Championship::FindRiderOrNull(int id)
{
    return const_cast<ChampionshipRider*>(static_cast<const Championship&>(*this).FindRiderOrNull(id));
}

// The search is linear over Ids because the array may currently be in standing order.
const ChampionshipRider* Championship::FindRiderOrNull(int id) const
{
    for (const ChampionshipRider& rider : Riders) {
        if (rider.Id == id)
            return &rider;
    }
    return nullptr;
}

ChampionshipRider& Championship::FindRider(int id)
{
    if (ChampionshipRider* rider = FindRiderOrNull(id))
        return *rider;
    throw GameError("not found");
}

const ChampionshipRider& Championship::FindRider(int id) const
{
    if (const ChampionshipRider* rider = FindRiderOrNull(id))
        return *rider;
    throw GameError("not found");
}

std::int32_t Championship::PlayerRider() const
{
    // Returns the first local-player entry found. SetPlayerRider keeps there being at most one.
    for (const ChampionshipRider& rider : Riders) {
        if (rider.Kind == kEntryLocalPlayer)
            return rider.Id;
    }
    return -1;
}

const char* Championship::TeamName(int team) const
{
    if (team < 0 || team >= kChampTeams)
        throw GameError("out of range");
    return TeamNames[team];
}

const char* Championship::GetRiderInfo(const ChampionshipRider& entry) const
{
    return TeamName(entry.Team);
}

void Championship::GetRiderTotals(int slot, std::int32_t& id, std::int32_t& points)
{
    if (slot < 0 || slot >= kChampRiders)
        throw GameError("out of range");
    // Sorting first makes slot mean standing place: after the sort, Riders[0] leads.
    SortStandings();
    id = Riders[slot].Id;
    points = Riders[slot].Points;
}

std::int32_t Championship::GetStandingPosition(int riderId)
{
    SortStandings();
    // After the sort, the array index is the standing position.
    for (int i = 0; i < kChampRiders; ++i) {
        if (Riders[i].Id == riderId)
            return i;
    }
    throw GameError("not found");
}

int Championship::CurrentResultBlock() const
{
    const std::int32_t kind = GetSessionKind();
    // Kinds 4..6 and -1 have no block, so the result queries below throw for them.
    return kind >= 0 && kind < kChampResultBlocks ? kind : -1;
}

RiderPlacing Championship::GetResultAtPosition(int position) const
{
    const int block = CurrentResultBlock();
    // Positions of 255 and above are refused, so empty entries, which hold kNoPosition, never
    // match.
    if (block >= 0 && position >= 0 && position < kNoPosition) {
        for (const ChampionshipResult& result : CurrentEvent().Results[block]) {
            if (result.Position == position)
                return {result.RiderId, result.Position, result.TimeA, result.TimeB, result.TimeC};
        }
    }
    throw GameError("not found");
}

RiderPlacing Championship::FindRiderPosition(int riderId) const
{
    const int block = CurrentResultBlock();
    if (block >= 0) {
        for (const ChampionshipRider& rider : Riders) {
            // Riders that are not entered are skipped even when their block entry exists.
            if (!rider.Entered || rider.Id != riderId)
                continue;
            // This can still throw "non trovato" for an entered rider whose id no entry of the
            // block carries.
            const ChampionshipResult& result = CurrentEvent().GetRiderResult(block, riderId);
            return {result.RiderId, result.Position, result.TimeA, result.TimeB, result.TimeC};
        }
    }
    throw GameError("not found");
}

// ---------------------------------------------------------------------------
// Changes

void Championship::AddEntry(int id, std::uint32_t kind)
{
    ChampionshipRider* rider = FindRiderOrNull(id);
    if (!rider)
        throw GameError("bike not found");
    // The counter rises only on the first entry, so entering a rider twice counts it once.
    if (!rider->Entered) {
        rider->Entered = 1;
        ++EnteredRiders;
    }
    // A rider entering again keeps the points it already has. Only -1 becomes 0.
    if (rider->Points < 0)
        rider->Points = 0;
    rider->Kind = kind;
    StandingsSorted = 0;
}

void Championship::RemoveEntry(int id)
{
    ChampionshipRider& rider = FindRider(id);
    if (rider.Entered) {
        rider.Entered = 0;
        --EnteredRiders;
    }
    rider.Points = -1;
    rider.Scores = 0;
    rider.Kind = kEntryNone;
    StandingsSorted = 0;
}

void Championship::SetPlayerRider(int id)
{
    if (!FindRiderOrNull(id))
        throw GameError("bike not found");
    // Passing the current player's own id removes that rider and enters it again, so its points
    // restart at 0.
    const std::int32_t current = PlayerRider();
    if (current >= 0)
        RemoveEntry(current);
    AddEntry(id, kEntryLocalPlayer);
}

void Championship::ClearEntries()
{
    for (ChampionshipRider& rider : Riders) {
        rider.Entered = 0;
        rider.Points = -1;
        rider.Scores = 0;
        rider.Kind = kEntryNone;
    }
    EnteredRiders = 0;
    StandingsSorted = 0;
}

void Championship::RenameRider(int id, const char* name)
{
    // Restoring first makes OldName hold the rider's own name. Renaming A then B returns A's name
    // before B's is saved.
    RestoreRiderName();
    ChampionshipRider& rider = FindRider(id);
    CopyField(OldName, rider.Name, kRiderNameChars);
    CopyField(rider.Name, name, kRiderNameChars);
    RenamedRider = id;
}

void Championship::RestoreRiderName()
{
    if (RenamedRider < 0)
        return;
    // If the renamed id no longer matches any rider, the name is dropped and only the state is
    // cleared.
    if (ChampionshipRider* rider = FindRiderOrNull(RenamedRider))
        CopyField(rider->Name, OldName, kRiderNameChars);
    RenamedRider = -1;
    std::memset(OldName, 0, sizeof OldName);
}

void Championship::CopyResultBlock(int event, int fromBlock, int toBlock)
{
    ChampionshipEvent& e = GetEvent(event);
    if (fromBlock < 0 || fromBlock >= kChampResultBlocks || toBlock < 0 || toBlock >= kChampResultBlocks)
        throw GameError("out of range");
    // Copying a block onto itself changes nothing.
    if (fromBlock == toBlock)
        return;
    // All 32 entries are copied as they are, including RiderId, Position and Points.
    std::copy(std::begin(e.Results[fromBlock]), std::end(e.Results[fromBlock]), std::begin(e.Results[toBlock]));
}

// OtherSession, TeamNames and the last file error are not taken over, so this record keeps its
// own.
void Championship::TakeRecord(const Championship& from)
{
    std::memcpy(FileName, from.FileName, sizeof FileName);
    std::memcpy(Name, from.Name, sizeof Name);
    std::memcpy(PlayerName, from.PlayerName, sizeof PlayerName);
    CurrentEventIndex = from.CurrentEventIndex;
    PlayerStanding = from.PlayerStanding;
    PlayerPoints = from.PlayerPoints;
    // Riders may arrive in the other record's sort order. Because Id drives every lookup, the
    // order does not matter.
    std::copy(std::begin(from.Events), std::end(from.Events), std::begin(Events));
    EnteredRiders = from.EnteredRiders;
    std::copy(std::begin(from.Riders), std::end(from.Riders), std::begin(Riders));
    RenamedRider = from.RenamedRider;
    std::memcpy(OldName, from.OldName, sizeof OldName);
    GameMode = from.GameMode;
    ClassIndex = from.ClassIndex;
    std::memcpy(SessionTitle, from.SessionTitle, sizeof SessionTitle);
    // The other record's Standings point into that record's own results, so they are dropped and
    // rebuilt here before use.
    Standings.fill(nullptr);
    StandingsSorted = 0;
}
