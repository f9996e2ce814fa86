/*
 * Tests how program-style paths, with backslashes, any case and dot segments, are matched against
 * a case-sensitive file system, and how the folder listings behind that matching are cached and
 * read again. The PathResolver fixture builds a small game tree with odd spellings, enters it as
 * the working folder and drops cached listings. PlayerFolder adds a player's folder that takes
 * created files and is read before the game's. A relative question gets a relative answer, an
 * absolute one an absolute answer, and no match gives no value.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory_listing.h"
#include "platform/path_resolver.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using platform::ListOrder;

namespace {

// Folders are made first, so a file can be added deep in a tree that does not exist yet; the
// temporary stream is written and closed before touch returns.
void touch(const fs::path& path, std::string_view contents = "x")
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// A small game folder whose names are not spelled the way the game spells
// them, entered as the working folder.
class PathResolver : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = torvane_test::make_temp_dir("resolver");
        touch(root_ / "gfx/Loading/loading.pcx");
        touch(root_ / "gfx/Loading/load01.pcx");
        touch(root_ / "data/tracks/MISANO.DAT");
        touch(root_ / "Menu/Save/slot.chp");
        touch(root_ / "Readme.TXT");
        // The working folder can only be entered once root_ exists, which is why the optional is
        // emplaced here.
        cwd_.emplace(root_);
        // Listings cached by earlier tests are dropped, so each test starts from what is on disk.
        platform::invalidate_path_cache();
    }

    fs::path root_;
    std::optional<torvane_test::ScopedCwd> cwd_;
};

} // namespace

TEST_F(PathResolver, FindsExistingPathsWhateverTheirCaseAndSeparators)
{
    const std::string here = root_.filename().string();
    const std::string absolute = root_.string();
    struct Case {
        std::string program;
        std::optional<std::string> native;
    };
    // The native side is the spelling on disk, or nullopt where nothing matches. ".." is applied
    // to the text, so "nothing\..\readme.txt" resolves though "nothing" does not exist, and ".."
    // at the root is dropped. A trailing separator asks for a folder, so it fails after a file
    // name.
    const Case cases[] = {
        {"gfx\\Loading\\LOADING.PCX", "gfx/Loading/loading.pcx"},
        {"Data\\Tracks\\Misano.dat", "data/tracks/MISANO.DAT"},
        {"data/tracks/MISANO.DAT", "data/tracks/MISANO.DAT"},
        {".\\menu\\save\\", "Menu/Save"},
        {".\\MENU\\SAVE\\SLOT.CHP", "Menu/Save/slot.chp"},
        {"GFX\\\\loading//Load01.PCX", "gfx/Loading/load01.pcx"},
        {"data\\.\\Tracks\\..\\TRACKS\\misano.dat", "data/tracks/MISANO.DAT"},
        {"nothing\\..\\readme.txt", "Readme.TXT"},       // ".." goes by the text of the path
        {"..\\" + here + "\\README.txt", "../" + here + "/Readme.TXT"},
        {".", "."},
        {".\\", "."},
        {"gfx\\loading\\..", "gfx"},
        {absolute + "\\DATA\\Tracks\\misano.dat", absolute + "/data/tracks/MISANO.DAT"},
        {"/..\\" + absolute.substr(1) + "/readme.txt", absolute + "/Readme.TXT"},
        {"missing.txt", std::nullopt},
        {"data\\tracks\\missing.dat", std::nullopt},
        {"nofolder\\misano.dat", std::nullopt},
        {"data\\tracks\\misano.dat\\", std::nullopt},   // a file is not a folder
        {"readme.txt\\inside", std::nullopt},
        {std::string("readme.txt\0\\junk", 16), "Readme.TXT"},   // a C string ends at its 0 byte
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::resolve_existing(c.program), c.native) << c.program;
}

TEST_F(PathResolver, PrefersTheExactSpellingThenTheFirstInByteOrder)
{
    touch(root_ / "Case/readme.txt", "lower");
    touch(root_ / "Case/ReadMe.txt", "mixed");
    touch(root_ / "Case/README.txt", "upper");
    EXPECT_EQ(platform::resolve_existing("case\\ReadMe.txt"), "Case/ReadMe.txt");
    EXPECT_EQ(platform::resolve_existing("case\\readme.txt"), "Case/readme.txt");
    // With no exact spelling, the first in byte order wins, and upper case sorts first:
    // "README.txt" comes before "ReadMe.txt" ('E' before 'e') and "readme.txt".
    EXPECT_EQ(platform::resolve_existing("case\\Readme.Txt"), "Case/README.txt");
    // Creating picks an existing match by the same rule rather than making a fourth spelling.
    EXPECT_EQ(platform::resolve_for_create("CASE\\readMe.txt"), "Case/README.txt");
}

TEST_F(PathResolver, CreatePathsReuseExistingFoldersAndKeepNewNames)
{
    struct Case {
        std::string program;
        std::string native;
    };
    // Existing folders and files keep their spelling on disk, and new parts keep the program's, as
    // "NewFolder\Sub\a.rpl" does. "replay\.." cancels by text before "DATA" matches "data".
    const Case cases[] = {
        {"menu\\save\\x.chp", "Menu/Save/x.chp"},
        {"MENU\\SAVE\\SLOT.CHP", "Menu/Save/slot.chp"},
        {"menu\\NewFolder\\Sub\\a.rpl", "Menu/NewFolder/Sub/a.rpl"},
        {"replay\\..\\DATA\\new.dat", "data/new.dat"},
        {"telem.dat", "telem.dat"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::resolve_for_create(c.program), c.native) << c.program;
}

TEST_F(PathResolver, FilesCreatedOrRemovedAfterTheFolderWasListedAreSeen)
{
    // The folder's time moves: the listing is taken again.
    ASSERT_TRUE(platform::resolve_existing("DATA\\TRACKS\\misano.dat"));
    // A new file moves the folder's time, so the cached listing no longer matches and is read
    // again.
    touch(root_ / "data/tracks/Assen.DAT");
    EXPECT_EQ(platform::resolve_existing("data\\tracks\\ASSEN.dat"), "data/tracks/Assen.DAT");

    // Changes within the same tick of the file system's clock leave the
    // folder's time alone; the seam makes every change here look like that.
    auto& cache = platform::DirectoryCache::instance();
    // The cache is keyed by the folder's absolute path, built here from the working folder.
    const std::string tracks = (fs::current_path() / "data/tracks").string();
    touch(root_ / "data/tracks/Donington.DAT");
    // With the listing marked current, the lookup below still finds the new file: a miss in a
    // listing taken so close to the folder's last change reads the folder again.
    cache.pretend_current(tracks);
    EXPECT_EQ(platform::resolve_existing("data\\tracks\\DONINGTON.dat"), "data/tracks/Donington.DAT");

    fs::remove(root_ / "data/tracks/MISANO.DAT");
    cache.pretend_current(tracks);
    EXPECT_EQ(platform::resolve_existing("data\\tracks\\misano.dat"), std::nullopt);
    // With no match on disk, the created path keeps the program's spelling.
    EXPECT_EQ(platform::resolve_for_create("data\\tracks\\misano.dat"), "data/tracks/misano.dat");
    touch(root_ / "data/tracks/misano.dat");
    cache.pretend_current(tracks);
    EXPECT_EQ(platform::resolve_existing("data\\tracks\\MISANO.DAT"), "data/tracks/misano.dat");

    // A folder that was missing when first asked for.
    EXPECT_EQ(platform::resolve_existing("replay\\a.rpl"), std::nullopt);
    // A folder that was missing at the first lookup is not remembered as missing.
    touch(root_ / "Replay/A.RPL");
    EXPECT_EQ(platform::resolve_existing("replay\\a.rpl"), "Replay/A.RPL");
}

TEST_F(PathResolver, ListingsTakenLongAfterTheLastChangeAreTrustedOnAMiss)
{
    auto& cache = platform::DirectoryCache::instance();
    const std::string tracks = (fs::current_path() / "data/tracks").string();
    ASSERT_TRUE(platform::resolve_existing("data\\tracks\\misano.dat"));
    const std::int64_t a_minute_later =
        std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::system_clock::now().time_since_epoch() + std::chrono::minutes(1))
            .count();
    // The listing is marked as taken a minute from now, long after the folder's last change, so a
    // miss is trusted without reading the folder.
    cache.pretend_current(tracks, a_minute_later);
    const auto before = cache.listings_read();
    EXPECT_EQ(platform::resolve_existing("data\\tracks\\NONE.DAT"), std::nullopt);
    EXPECT_EQ(platform::resolve_existing("data\\tracks\\misano.dat"), "data/tracks/MISANO.DAT");
    // Neither the trusted miss nor the exact hit read a listing.
    EXPECT_EQ(cache.listings_read(), before);
    // A change that moves the folder's time is seen.
    touch(root_ / "data/tracks/none.dat");
    // Moving the folder's time an hour back still differs from the time kept with the listing, so
    // a move backwards also makes it read again.
    fs::last_write_time(root_ / "data/tracks", fs::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(platform::resolve_existing("data\\tracks\\NONE.DAT"), "data/tracks/none.dat");
}

TEST_F(PathResolver, RelativePathsFollowTheWorkingFolder)
{
    touch(root_ / "other/Data/Tracks/misano.dat");
    EXPECT_EQ(platform::resolve_existing("data\\tracks\\misano.dat"), "data/tracks/MISANO.DAT");
    torvane_test::ScopedCwd inner(root_ / "other");
    // The same relative path now resolves inside "other", so answers follow the working folder
    // rather than the program's text.
    EXPECT_EQ(platform::resolve_existing("data\\tracks\\MISANO.DAT"), "Data/Tracks/misano.dat");
    EXPECT_EQ(platform::resolve_existing("..\\GFX\\loading\\loading.pcx"), "../gfx/Loading/loading.pcx");
}

TEST(ProgramPath, NormalisesSeparatorsAndDots)
{
    struct Case {
        std::string_view program;
        std::string_view normal;
    };
    // ".." removes the part before it. With nothing left to remove, a relative path keeps it
    // ("a\b\..\..\..\c" gives "../c"), while at the root it is dropped ("\a\..\..\b" gives "/b").
    // A trailing separator stays, even after "..".
    const Case cases[] = {
        {"Data\\Tracks\\%s.dat", "Data/Tracks/%s.dat"},
        {".\\menu\\save\\", "menu/save/"},
        {"a\\b\\..\\..\\..\\c", "../c"},
        {"\\a\\..\\..\\b", "/b"},
        {"a//b/./c/", "a/b/c/"},
        {"gfx\\Loading\\..", "gfx/"},
        {".", "."},
        {"\\", "/"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::normalize_program_path(c.program), c.normal) << c.program;
}

TEST(Wildcard, MatchesStarsAndQuestionMarksWithoutRegardToCase)
{
    struct Case {
        std::string_view pattern, name;
        bool match;
    };
    // "*" matches any run, empty included, so "*.rpl" takes ".rpl" and "**" acts as one star. "?"
    // is exactly one character, and the whole name must match, so "misano.rpl.tmp" fails.
    const Case cases[] = {
        {"*.rpl", "Misano1.RPL", true},
        {"*.rpl", "misano.rpl.tmp", false},
        {"*.rpl", ".rpl", true},
        {"load*.pcx", "LOAD12.pcx", true},
        {"load*.pcx", "loading.pcx", true},
        {"load*.pcx", "xload1.pcx", false},
        {"?.chp", "a.chp", true},
        {"?.chp", "ab.chp", false},
        {"*a*b*c", "xxaxxbxxbxxc", true},
        {"*a*b*c", "xxaxxcxxb", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a?", "a", false},
        {"**.DAT", "x.dat", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST_F(PathResolver, ListsMatchingFilesInTheOrderAsked)
{
    const fs::path replay = root_ / "Replay";
    touch(replay / "B.rpl");
    touch(replay / "a.rpl");
    touch(replay / "c.RPL");
    touch(replay / "notes.txt");
    // A folder whose name fits the pattern is still left out.
    fs::create_directories(replay / "folder.rpl");   // folders are not listed
    const auto now = fs::file_time_type::clock::now();
    // a.rpl is the oldest of the three replays and B.rpl the newest.
    fs::last_write_time(replay / "a.rpl", now - std::chrono::hours(3));
    fs::last_write_time(replay / "c.RPL", now - std::chrono::hours(2));
    fs::last_write_time(replay / "B.rpl", now - std::chrono::hours(1));

    using V = std::vector<std::string>;
    // Names sort without regard to case, giving a, B, c, where byte order would put "B" first.
    EXPECT_EQ(platform::list_files("replay\\*.rpl", ListOrder::ByName), (V{"a.rpl", "B.rpl", "c.RPL"}));
    EXPECT_EQ(platform::list_files(".\\REPLAY\\*.RPL", ListOrder::ByNameDescending), (V{"c.RPL", "B.rpl", "a.rpl"}));
    EXPECT_EQ(platform::list_files("replay\\*.rpl", ListOrder::ByModificationTime), (V{"B.rpl", "c.RPL", "a.rpl"}));
    EXPECT_EQ(platform::list_files("replay\\*.rpl", ListOrder::Unsorted), (V{"B.rpl", "a.rpl", "c.RPL"}));
    EXPECT_EQ(platform::list_files("replay\\?.rpl", ListOrder::ByName), (V{"a.rpl", "B.rpl", "c.RPL"}));
    EXPECT_EQ(platform::list_files("gfx\\loading\\LOAD*.pcx", ListOrder::ByName), (V{"load01.pcx", "loading.pcx"}));
    // A pattern with no folder part lists the working folder.
    EXPECT_EQ(platform::list_files("*.txt", ListOrder::ByName), (V{"Readme.TXT"}));
    EXPECT_EQ(platform::list_files((root_ / "replay" / "*.txt").string(), ListOrder::ByName), (V{"notes.txt"}));

    EXPECT_TRUE(platform::list_files("missing\\*.rpl", ListOrder::ByName).empty());
    // A pattern ending in a separator has no name to match, and a file used as a folder holds
    // nothing.
    EXPECT_TRUE(platform::list_files("replay\\", ListOrder::ByName).empty());
    EXPECT_TRUE(platform::list_files("readme.txt\\*", ListOrder::ByName).empty());

    // A replay saved a moment after the folder was listed is in the next
    // list, even when the folder's time did not move.
    touch(replay / "D.rpl");
    platform::DirectoryCache::instance().pretend_current((fs::current_path() / "Replay").string());
    // Even with the listing marked current, the new replay appears in the list.
    EXPECT_EQ(platform::list_files("replay\\*.rpl", ListOrder::ByName), (V{"a.rpl", "B.rpl", "c.RPL", "D.rpl"}));
}

TEST_F(PathResolver, ExactPathsNeedNoListing)
{
    auto& cache = platform::DirectoryCache::instance();
    const auto before = cache.listings_read();
    // A path spelled exactly as on disk is found without reading any folder, however often it is
    // asked.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(platform::resolve_existing("data\\tracks\\MISANO.DAT"));
    EXPECT_EQ(cache.listings_read(), before);
    // A lookup by another spelling lists the folders it has to.
    ASSERT_TRUE(platform::resolve_existing("DATA\\tracks\\MISANO.DAT"));
    // "DATA" is not on disk, so the working folder must be listed to find "data".
    EXPECT_GT(cache.listings_read(), before);
}

namespace {

// The game folder above, read-only in spirit, with a player's folder: what
// the game writes goes there, and what it reads is looked for there first.
class PlayerFolder : public PathResolver {
protected:
    void SetUp() override
    {
        PathResolver::SetUp();
        mine_ = torvane_test::make_temp_dir("player") / "saves";
        platform::set_player_folder(mine_.string());
    }
    // An empty name turns the player's folder off for later tests.
    void TearDown() override { platform::set_player_folder(""); }

    fs::path mine_;
};

// Sets (or, with nullptr, removes) an environment variable while it lives.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name)
    {
        // The old value is saved so the destructor can put it back.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    // Copying is deleted so the old value is restored only once.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST_F(PlayerFolder, CreatedFilesGoToThePlayersFolderWithTheirFolders)
{
    // The player's folder itself and the save folder are made on the way.
    const std::string native = platform::resolve_for_create(".\\menu\\save\\new.chp");
    // The path goes under the player's folder with the program's spelling, not the game's
    // "Menu/Save", and its folders are made.
    EXPECT_EQ(native, (mine_ / "menu/save/new.chp").string());
    EXPECT_TRUE(fs::is_directory(mine_ / "menu/save"));
    EXPECT_EQ(platform::resolve_for_create("BSim.bin"), (mine_ / "BSim.bin").string());
    EXPECT_FALSE(fs::exists(root_ / "menu"));   // the game's own "Menu" is left alone

    // Paths at the root or above the game's folder are not redirected.
    EXPECT_EQ(platform::resolve_for_create((root_ / "x.bin").string()), (root_ / "x.bin").string());
    // A path that climbs above the game's folder stays relative and is not redirected.
    EXPECT_EQ(platform::resolve_for_create("..\\x.bin"), "../x.bin");
}

TEST_F(PlayerFolder, ThePlayersCopyIsReadFirstAndTheGamesSecond)
{
    touch(mine_ / "menu/save/SLOT.CHP", "mine");
    // The cache is cleared after the player's file is made, so no older listing answers.
    platform::invalidate_path_cache();
    // The player's copy wins, matched without regard to case and returned as an absolute path.
    EXPECT_EQ(platform::resolve_existing("menu\\save\\slot.chp"), (mine_ / "menu/save/SLOT.CHP").string());
    // Files only the game has still show through.
    EXPECT_EQ(platform::resolve_existing("Data\\Tracks\\Misano.dat"), "data/tracks/MISANO.DAT");
    EXPECT_EQ(platform::resolve_existing("nowhere.txt"), std::nullopt);
    // The contents show that the resolved file is the player's copy.
    EXPECT_EQ(Read(*platform::resolve_existing(".\\MENU\\SAVE\\Slot.chp")), "mine");
}

TEST_F(PlayerFolder, ListingsHoldBothFoldersWithTheSameNameOnce)
{
    touch(mine_ / "menu/save/slot.CHP", "mine");
    touch(mine_ / "menu/save/other.chp");
    touch(root_ / "Menu/Save/shipped.chp");
    platform::invalidate_path_cache();
    // The two folders are merged. slot is in both, as the player's "slot.CHP" and the game's
    // "slot.chp", and it is listed once with the player's spelling.
    EXPECT_EQ(platform::list_files(".\\menu\\save\\*.chp"),
              (std::vector<std::string>{"other.chp", "shipped.chp", "slot.CHP"}));
    // Newest first across both folders.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(mine_ / "menu/save/other.chp", old_time);
    fs::last_write_time(mine_ / "menu/save/slot.CHP", old_time - std::chrono::hours(1));
    fs::last_write_time(root_ / "Menu/Save/shipped.chp", old_time + std::chrono::minutes(1));
    // The order crosses both folders: the game's shipped.chp is newest, and the player's slot.CHP
    // is oldest.
    EXPECT_EQ(platform::list_files("menu\\save\\*.chp", ListOrder::ByModificationTime),
              (std::vector<std::string>{"shipped.chp", "other.chp", "slot.CHP"}));
    // A folder only the player has is listed too.
    touch(mine_ / "replay/a.rpl");
    platform::invalidate_path_cache();
    EXPECT_EQ(platform::list_files("replay\\*.rpl"), (std::vector<std::string>{"a.rpl"}));
}

TEST_F(PlayerFolder, RemovingAFileRemovesEveryCopy)
{
    touch(mine_ / "menu/save/slot.chp", "mine");
    platform::invalidate_path_cache();
    // One call removes both the player's copy and the game's.
    EXPECT_TRUE(platform::remove_resolved_file("menu\\save\\slot.chp"));
    EXPECT_FALSE(fs::exists(mine_ / "menu/save/slot.chp"));
    EXPECT_FALSE(fs::exists(root_ / "Menu/Save/slot.chp"));
    EXPECT_FALSE(platform::resolve_existing("menu\\save\\slot.chp").has_value());
    // With no copy left, removing reports false.
    EXPECT_FALSE(platform::remove_resolved_file("menu\\save\\slot.chp"));
}

TEST(PlayerFolderDefault, FollowsTorvaneHomeThenXdgThenHome)
{
    struct Case {
        const char* torvane_home;
        const char* xdg_data_home;
        const char* home;
        std::string folder;
    };
    // TORVANE_HOME gets "saves" appended. Otherwise XDG_DATA_HOME gets "torvane", but only when it
    // is absolute, and then HOME gets ".local/share/torvane". With none of them set, the result is
    // empty.
    const Case cases[] = {
        {"/t", "/x", "/h", "/t/saves"},
        {nullptr, "/x", "/h", "/x/torvane"},
        {nullptr, "relative", "/h", "/h/.local/share/torvane"},   // a relative XDG_DATA_HOME is ignored
        {nullptr, nullptr, "/h", "/h/.local/share/torvane"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // All three variables are set or unset each round and restored at its end, so no case
        // leaks into the next.
        EnvVar a("TORVANE_HOME", c.torvane_home);
        EnvVar b("XDG_DATA_HOME", c.xdg_data_home);
        EnvVar h("HOME", c.home);
        EXPECT_EQ(platform::default_player_folder(), c.folder)
            << (c.torvane_home ? c.torvane_home : "-") << " " << (c.xdg_data_home ? c.xdg_data_home : "-");
    }
}

// The menus enter their folder (".\menu\") and read and write from there:
// the folder entered is the game's, even when the player has one of that
// name, and the player's files are found and made below his folder.
TEST_F(PlayerFolder, AFolderEnteredBelowTheGamesIsMirroredInThePlayers)
{
    touch(mine_ / "menu/save/mine.chp", "mine");
    platform::invalidate_path_cache();
    // The game's "Menu" is entered even though the player's folder has a "menu".
    EXPECT_EQ(platform::resolve_existing(".\\menu\\"), "Menu");
    const torvane_test::ScopedCwd in_menu(root_ / "Menu");
    // From inside the game's Menu, "save\mine.chp" is looked up in the player's "menu/save", which
    // mirrors the working folder below the game's.
    EXPECT_EQ(platform::resolve_existing("save\\mine.chp"), (mine_ / "menu/save/mine.chp").string());
    EXPECT_EQ(platform::resolve_existing("save\\slot.chp"), "Save/slot.chp");
    EXPECT_EQ(platform::resolve_for_create("save\\new.chp"), (mine_ / "menu/save/new.chp").string());
    // The list merges the player's save folder with the game's.
    EXPECT_EQ(platform::list_files("save\\*.chp"), (std::vector<std::string>{"mine.chp", "slot.chp"}));
}
