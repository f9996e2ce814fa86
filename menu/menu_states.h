#pragma once

#include <cstdint>

// The state numbers of the game's menu sets. The menu files give every
// state as a number; the data kit writes these files and the screen
// handlers, the run loop and the start-up move between their states, so both
// take the numbers from here. Each set numbers its own states: a number
// means one thing in "menu" and another in "menudial".
//
// A state is named after the screen it shows (or, in "menudial", the
// question or notice it asks). Where the menus work out a state from a first
// one (the five team screens, a weekend's seven sessions), the first is
// named and the others follow in the order given.

// ---- Every set ----

// The end state: its screen is none ("SO" -1), so the set ends there.
inline constexpr std::int32_t kMenuEndState = 0;

// ---- "menu": the front end and the menus run from a race ----

// The set's start state ("INITSTATE"), which the manager turns into the
// main menu as it enters it.
inline constexpr std::int32_t kMainMenuStartState = 18;
// The main menu ("start01"), also the idle state where a minute without
// input starts the demonstration race.
inline constexpr std::int32_t kMainMenuState = 19;
// The options' screen from the main menu ("option01").
inline constexpr std::int32_t kOptionsState = 13;
// The options from it, each back to the main menu: race options, controls,
// driving, graphics, sound and display driver.
inline constexpr std::int32_t kRaceOptionsState = 110, kControlsOptionsState = 111, kDrivingOptionsState = 112,
                              kGraphicsOptionsState = 113, kSoundOptionsState = 114, kDriverOptionsState = 115;
// The replay list ("option03"), where the menus come back after a replay.
inline constexpr std::int32_t kReplayListState = 80;
// The page browser ("Explorer"), called with the page to show.
inline constexpr std::int32_t kPageBrowserState = 900;

// The arcade game: its menu ("Arcade01"), the bike choice of a single race
// and of a championship ("Arcade03"), the championship's race screen
// ("Arcade08") and its circuits ("Arcade07"), the track of a single race
// ("Arcade04").
inline constexpr std::int32_t kArcadeMenuState = 2;
inline constexpr std::int32_t kArcadeBikeRaceState = 4;
inline constexpr std::int32_t kArcadeBikeChampionshipState = 5;
inline constexpr std::int32_t kArcadeRaceState = 9;
inline constexpr std::int32_t kArcadeCircuitsState = 10;
inline constexpr std::int32_t kArcadeTrackState = 53;
// The arcade options' screen ("Aopt01"), its options (race options,
// controls, graphics, sound, display driver; each back to it) and its
// replay list ("aopt03").
inline constexpr std::int32_t kArcadeOptionsState = 130;
inline constexpr std::int32_t kArcadeRaceOptionsState = 120, kArcadeControlsOptionsState = 121,
                              kArcadeGraphicsOptionsState = 123, kArcadeSoundOptionsState = 124,
                              kArcadeDriverOptionsState = 125;
inline constexpr std::int32_t kArcadeReplayListState = 131;

// The championship files ("Sim03" for the simulation's, "Arcade06" for the
// arcade's), one state for each use.
inline constexpr std::int32_t kSimDeleteState = 6, kSimLoadState = 7, kSimCreateState = 8;
inline constexpr std::int32_t kArcadeCreateState = 40, kArcadeLoadState = 41, kArcadeDeleteState = 42;

// The simulation: the game mode ("sim01"), a championship's start ("Sim04";
// the second state keeps the championship just named instead of starting a
// new one).
inline constexpr std::int32_t kGameModeState = 20;
inline constexpr std::int32_t kChampionshipStartState = 38;
inline constexpr std::int32_t kChampionshipStartKeepState = 43;
// The first of five team screens ("Sim5k", "Sim5d", "Sim5h", "Sim5y",
// "Sim5s" at the first state and the four after it) of a single weekend,
// a practice alone and a championship.
inline constexpr std::int32_t kWeekendTeamsState = 22;
inline constexpr std::int32_t kPracticeTeamsState = 32;
inline constexpr std::int32_t kChampionshipTeamsState = 44;
// The circuits ("Sim08") and the circuit information ("sim09").
inline constexpr std::int32_t kWeekendTrackState = 27;
inline constexpr std::int32_t kPracticeTrackState = 37;
inline constexpr std::int32_t kWeekendTrackInfoState = 28;
inline constexpr std::int32_t kChampionshipTrackInfoState = 49;
// The weekend's sessions ("Sim10") of a single weekend and of a
// championship.
inline constexpr std::int32_t kWeekendSessionsState = 29;
inline constexpr std::int32_t kChampionshipSessionsState = 50;

// The in-session menus, where a session is started and the menus come back
// to while it runs: practice alone ("Game03a"), then a weekend's and a
// championship's sessions in the weekend's order ("Game03b" for the five
// timed ones, "Game03c" for the races).
inline constexpr std::int32_t kPracticeSessionState = 63;
inline constexpr std::int32_t kWeekendPractice1State = 64, kWeekendQualifying1State = 65,
                              kWeekendPractice2State = 66, kWeekendQualifying2State = 67,
                              kWeekendWarmUpState = 68, kWeekendRace1State = 69, kWeekendRace2State = 70;
inline constexpr std::int32_t kChampionshipPractice1State = 71, kChampionshipQualifying1State = 72,
                              kChampionshipPractice2State = 73, kChampionshipQualifying2State = 74,
                              kChampionshipWarmUpState = 75, kChampionshipRace1State = 76,
                              kChampionshipRace2State = 77;
// The screens the in-session menus call: the timing ("game07"), the set-up
// ("game04") with its files ("game05": load, save), the telemetry browser
// ("game08") and its plot ("game09"), and the options' screen ("option01",
// the main menu's options' screen at a state of its own) with its controls,
// graphics and sound.
inline constexpr std::int32_t kTimingState = 81;
inline constexpr std::int32_t kSetupState = 82;
inline constexpr std::int32_t kLoadSetupState = 97, kSaveSetupState = 98;
inline constexpr std::int32_t kTelemetryBrowserState = 84;
inline constexpr std::int32_t kPlotState = 83;
inline constexpr std::int32_t kInSessionOptionsState = 92;
inline constexpr std::int32_t kInSessionControlsState = 93, kInSessionGraphicsState = 94,
                              kInSessionSoundState = 95;

// The results after a session ("game0702"), where the menus come back after
// it: a weekend's timed session, a championship's timed session, its first
// and second race, an arcade championship's race, a race from the arcade
// bike choice; and a single weekend's results of the session last run.
inline constexpr std::int32_t kWeekendTimedResultsState = 85;
inline constexpr std::int32_t kChampionshipTimedResultsState = 86;
inline constexpr std::int32_t kChampionshipRace1ResultsState = 106;
inline constexpr std::int32_t kChampionshipRace2ResultsState = 102;
inline constexpr std::int32_t kArcadeChampionshipResultsState = 99;
inline constexpr std::int32_t kArcadeRaceResultsState = 101;
inline constexpr std::int32_t kWeekendResultsState = 87;
// The standings ("Sim11", "Arcade09") and the event's results ("Sim13").
inline constexpr std::int32_t kStandingsState = 51;
inline constexpr std::int32_t kArcadeStandingsState = 100;
inline constexpr std::int32_t kEventResultsState = 107;
// The records ("Sim12", "Arcade10") from the game mode, the arcade menu
// and the two standings, each back where it was asked for.
inline constexpr std::int32_t kSimRecordsState = 140, kArcadeRecordsState = 141;
inline constexpr std::int32_t kStandingsSimRecordsState = 142, kStandingsArcadeRecordsState = 143;

// The podium scene ("olescene"): after a championship's second race, after
// an arcade championship's race, at the end of a season (simulation,
// arcade); then the credits ("Credits").
inline constexpr std::int32_t kChampionshipPodiumState = 103;
inline constexpr std::int32_t kArcadePodiumState = 108;
inline constexpr std::int32_t kSimSeasonEndState = 104;
inline constexpr std::int32_t kArcadeSeasonEndState = 105;
inline constexpr std::int32_t kCreditsState = 109;

// The network game: the connection ("Multi01"), the sessions ("Multi02"),
// the lobbies ("Multi03": an arcade race's or a weekend's, an arcade
// championship's, a championship's after its rider was taken), the entry
// ("Start09"), the host's game type ("Arcade02").
inline constexpr std::int32_t kMultiConnectionState = 200;
inline constexpr std::int32_t kMultiSessionsState = 203;
inline constexpr std::int32_t kMultiLobbyState = 201;
inline constexpr std::int32_t kMultiChampLobbyState = 310;
inline constexpr std::int32_t kMultiRiderTakenState = 328;
inline constexpr std::int32_t kMultiEntryState = 319;
inline constexpr std::int32_t kMultiArcadeEntryState = 302;
// An arcade championship's bike choice ("Arcade03") and race screen
// ("Arcade08"), whose "go" leads to the championship's lobby.
inline constexpr std::int32_t kMultiArcadeBikesState = 304;
inline constexpr std::int32_t kMultiArcadeRaceState = 309;
// The simulation: the game mode ("sim01"), the first of five team screens
// of a joined player, of the host's weekend and of the host's championship,
// the circuit ("Sim08"), a joined player's circuit information ("sim09")
// and waiting screen ("netwait").
inline constexpr std::int32_t kMultiGameModeState = 320;
inline constexpr std::int32_t kMultiTeamsState = 322;
inline constexpr std::int32_t kMultiWeekendTeamsState = 332;
inline constexpr std::int32_t kMultiChampionshipTeamsState = 344;
inline constexpr std::int32_t kMultiTrackState = 327;
inline constexpr std::int32_t kMultiTrackInfoState = 349;
inline constexpr std::int32_t kMultiJoinedWaitState = 321;
// The host's sessions ("Sim10"), which serve a network weekend and a
// network championship alike, and its results of the session last run
// ("game0702"); the races' in-session menus ("Game03c") of a weekend and of
// a championship; the standings after a championship's second race
// ("Sim11").
inline constexpr std::int32_t kMultiSessionsWeekendState = 329;
inline constexpr std::int32_t kMultiWeekendResultsState = 303;
inline constexpr std::int32_t kMultiRace1State = 369, kMultiRace2State = 370;
inline constexpr std::int32_t kMultiChampRace1State = 376, kMultiChampRace2State = 377;
inline constexpr std::int32_t kMultiStandingsState = 351;

// ---- "menudial": the questions and notices ----
// A question's answer is its last command: 1 yes, 0 no or cancelled.

inline constexpr std::int32_t kRenameRiderDialogue = 1;       // "dlg05"
inline constexpr std::int32_t kQuitDialogue = 10;             // quit the game ("dlg10")
inline constexpr std::int32_t kAskEndPracticeDialogue = 11;
inline constexpr std::int32_t kAskEndQualifyingDialogue = 12;
inline constexpr std::int32_t kAskEndRace1Dialogue = 14;
inline constexpr std::int32_t kAskEndRace2Dialogue = 15;
// "Delete this file?": asked before a championship save and a telemetry
// lap alike.
inline constexpr std::int32_t kAskDeleteFileDialogue = 16;
inline constexpr std::int32_t kAskLeaveChampionshipDialogue = 17;
inline constexpr std::int32_t kAskEndWarmUpDialogue = 18;
inline constexpr std::int32_t kAskLeaveWeekendDialogue = 19;
inline constexpr std::int32_t kAskDeleteArcadeDialogue = 26;
inline constexpr std::int32_t kAskLeaveArcadeDialogue = 27;
inline constexpr std::int32_t kAskEndNetworkSessionDialogue = 29;
// The notices ("dlg06"): the arcade championship is saved; a championship
// needs a name (arcade, simulation); the championship is saved.
inline constexpr std::int32_t kArcadeSavedDialogue = 32;
inline constexpr std::int32_t kAskArcadeNameDialogue = 33;
inline constexpr std::int32_t kAskSimNameDialogue = 35;
// The championship is saved. In a network game the same notice tells the
// host that the players wait for the next race and a joined player that
// the session has ended (its page follows the player's part), so it also
// serves as the notice that a network session has ended.
inline constexpr std::int32_t kSavedDialogue = 34;
inline constexpr std::int32_t kTimeUpDialogue = 50;           // the session's hour is over
inline constexpr std::int32_t kRenameLapDialogue = 40;        // "dlg07"
inline constexpr std::int32_t kFileNameDialogue = 41;         // "dlg08"

// ---- "MultiDlg": the network game's dialogues ----

inline constexpr std::int32_t kMultiDlgSessionName = 1;  // "Dlg00"
inline constexpr std::int32_t kMultiDlgAddress = 2;      // "Dlg01"
inline constexpr std::int32_t kMultiDlgModem = 3;        // "Dlg03"
inline constexpr std::int32_t kMultiDlgSerial = 4;       // "Dlg02"
inline constexpr std::int32_t kMultiDlgWaiting = 5;      // "Dlg04"

// ---- "startvid": the start-up ----

inline constexpr std::int32_t kStartupTitleState = 1;  // the title card ("copyrigh")
inline constexpr std::int32_t kStartupIntroState = 2;  // the start-up video ("intro")
