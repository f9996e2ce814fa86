// Screen files as the data kit writes them, loaded into their controls, and
// damaged screen files refused with their messages.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/game_error.h"
#include "engine/render/lib2d_font.h"
#include "engine/render/lib2d_picture.h"
#include "menu/label.h"
#include "tests/menu/menu_fixture.h"

namespace {

using datakit::FormFileWriter;
using menu_test::MenuFixture;
using menu_test::place;
using menu_test::screen_file;

// The fixture adds nothing of its own; each test below uses MenuFixture's data_, manager_, dir_,
// load_screen, load_into, clear_screen and pixel.
class ScreenFile : public MenuFixture {};

// One label carries every common key and a second carries only its place, so the checks show both
// where each key lands in the control and what the form supplies when a key is absent.
TEST_F(ScreenFile, AKitScreenLoadsItsElementsWithTheirCommonProperties)
{
    // The form's last colour, 0x00FFFF, is what the bare label "plain" takes as its ForeColor
    // below.
    FormFileWriter file = screen_file("kit", 0x000000, 0x00FFFF);
    file.begin("Label", "title");
    file.key_color("BackColor", 0x102030);
    // The three components pack with the first in the low byte: 10 | 20<<8 | 30<<16 gives
    // 0x1E140A, the value checked for m_ForeColor.
    file.key3("ForeColor", 10, 20, 30);
    file.key("Group", 3);
    place(file, 40, 30, 200, 24);
    file.key("Tag", "hello");
    file.key("UserID", 7);
    file.key("VisibleInState", 1);
    file.end();
    file.begin("Label", "plain");
    place(file, 5, 6, 7, 8);
    file.end();
    // The two earlier end() calls close the two element blocks; this third one closes the form
    // block.
    file.end();
    data_.screen("kit", file);

    Form& form = load_screen("kit");
    ASSERT_EQ(form.ElementCount(), 2);
    EXPECT_STREQ(form.Name(), "kit");
    // The name was written as "title" and is found as "TITLE", so this lookup matches names
    // without regard to case.
    const Control* title = form.FindElement("TITLE");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->m_nType, kControlLabel);
    EXPECT_EQ(title->GetLeft(), 40);
    EXPECT_EQ(title->GetTop(), 30);
    EXPECT_EQ(title->m_nWidth, 200);
    EXPECT_EQ(title->m_nHeight, 24);
    EXPECT_EQ(title->m_BackColor, 0x102030u);
    EXPECT_EQ(title->m_ForeColor, 10u | 20u << 8 | 30u << 16);
    EXPECT_EQ(title->m_nGroup, 3);
    EXPECT_STREQ(title->m_szTag, "hello");
    EXPECT_EQ(title->m_nUserID, 7);
    EXPECT_EQ(title->m_nVisibleInState, 1);
    // m_nElement is the control's index in the form, 0 here because its block was written first;
    // Element(1) below reaches "plain" the same way.
    EXPECT_EQ(title->m_nElement, 0);
    // What a block leaves out comes from the form.
    const Control* plain = form.Element(1);
    ASSERT_NE(plain, nullptr);
    // ForeColor comes from the form, while Group and UserID fall back to -1 when the block leaves
    // them out.
    EXPECT_EQ(plain->m_ForeColor, 0x00FFFFu);
    EXPECT_EQ(plain->m_nGroup, -1);
    EXPECT_EQ(plain->m_nUserID, -1);
}

// The kit's game fonts and strips load through the manager's caches with
// the sizes the fixture's own arithmetic gives (the reference the screen
// images use).
TEST_F(ScreenFile, KitFontsAndStripsLoadWithTheSizesTheirWritersGive)
{
    const menu_test::GameFontWords words;
    data_.game_font("fonts/menu", words, menu_test::kInkWhite, menu_test::kInkYellow);
    const std::int32_t params[5] = {words.cell_width, words.cell_height, words.across, words.count, words.first};
    // The five font parameters are passed in the order the array lists them, the same words the
    // game font was written with, so the cached font is built from matching sizes.
    lib2d_font* font = manager_.GetFont("fonts/menu.pcx", params);
    ASSERT_NE(font, nullptr);
    // Each sample mixes letters, a space and punctuation, and the font's width must equal the
    // fixture's own block_text_width arithmetic for the same space and spacing.
    for (const char* text : {"A", "Menu text", "a_b c", "~!"})
        EXPECT_EQ(font->text_width(text, words.space, words.spacing), menu_test::block_text_width(text, words))
            << text;

    data_.strip("sprites/ok", 30, 20, {menu_test::kInkRed, menu_test::kInkGreen});
    // The frame is requested with the same 30 by 20 size the strip was written with, and exactly
    // one frame is expected back.
    lib2d_picture* frame = manager_.GetSprite("sprites/ok1.pcx", 30, 20);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->count, 1);
    EXPECT_EQ(frame->frames[0].width, 30);
    EXPECT_EQ(frame->frames[0].height, 20);
    // The screen is cleared first so a pixel outside the frame reads 0 rather than whatever an
    // earlier draw left there.
    clear_screen();
    frame->draw(100, 50, 0);
    EXPECT_EQ(pixel(100, 50), menu_test::picture_pixel565(menu_test::kInkWhite));
    EXPECT_EQ(pixel(110, 60), menu_test::picture_pixel565(menu_test::kInkGreen));
    // A 30-pixel-wide frame drawn at x 100 covers columns 100 to 129, so column 130 lies just past
    // its right edge and stays at the cleared value.
    EXPECT_EQ(pixel(130, 60), 0u);
}

// ---- Damaged screen files ----

// One element block of a damaged screen "bad": its type, name and keys.
using Keys = std::function<void(FormFileWriter&)>;

// Writes screen "bad" with one element block: keys fills the block between begin and end, the
// first end() closes the element and the second closes the form.
FormFileWriter one_element(const char* type, const char* name, const Keys& keys)
{
    FormFileWriter file = screen_file("bad");
    file.begin(type, name);
    keys(file);
    file.end();
    file.end();
    return file;
}

// A label's place and nothing else.
void at_place(FormFileWriter& file)
{
    // All four Pix keys, so a case that uses this and adds one damaged key fails only on that key
    // and not on a missing place.
    place(file, 10, 20, 100, 16);
}

// One refusal case: a name for the trace, a writer that puts its files into the test data, and the
// parts of the expected error message.
struct DamagedScreen {
    const char* what;
    // Writes "bad.dat" and whatever else the case needs.
    std::function<void(menu_test::MenuData&)> write;
    // Texts the message must hold, in order.
    std::vector<std::string> message;
};

// Damage to the file's structure: its header, its form block, its elements'
// types, places and keys.
std::vector<DamagedScreen> damaged_layouts()
{
    using menu_test::MenuData;
    // The header and form cases write raw text so they can break what FormFileWriter would always
    // write correctly; the element cases go through one_element.
    return {
        {"no screen file", [](MenuData&) {}, {"File not found : bad.dat"}},
        {"an empty file", [](MenuData& d) { d.raw("bad.dat", ""); }, {"version error"}},
        {"another header word", [](MenuData& d) { d.raw("bad.dat", "menufile 1.0\r\nBegin form bad\r\nend\r\n"); },
         {"version error"}},
        {"a header and nothing else", [](MenuData& d) { d.raw("bad.dat", "tvnmenu 1.0\r\n"); }, {"form not found"}},
        {"an element before the form",
         [](MenuData& d) { d.raw("bad.dat", "tvnmenu 1.0\r\nBegin Label first\r\nend\r\n"); },
         {"form not found"}},
        {"a form block without its name", [](MenuData& d) { d.raw("bad.dat", "tvnmenu 1.0\r\nBegin form"); },
         {"form not found"}},
        {"no ScaleHeight",
         [](MenuData& d) {
             // The screen is built with FormFileWriter::screen() rather than screen_file, so its
             // form properties are set by hand and only one scale key is left out.
             FormFileWriter file = FormFileWriter::screen();
             datakit::FormProperties form;
             form.name = "bad";
             form.has_scale_height = false;
             file.form(form).end();
             d.screen("bad", file);
         },
         {"ScaleHeight not found in", "bad"}},
        {"no ScaleWidth",
         [](MenuData& d) {
             FormFileWriter file = FormFileWriter::screen();
             datakit::FormProperties form;
             form.name = "bad";
             form.has_scale_width = false;
             file.form(form).end();
             d.screen("bad", file);
         },
         {"ScaleWidth not found in", "bad"}},
        {"a type word that names no control",
         [](MenuData& d) { d.screen("bad", one_element("Slider", "s", at_place)); },
         {"undef element", "Slider", "bad.dat"}},
        {"a plot without its legend pictures",
         [](MenuData& d) { d.screen("bad", one_element("Plot", "bar", at_place)); },
         {"not found", "(screen file bad.dat)"}},
        {"no PixHeight",
         [](MenuData& d) {
             d.screen("bad", one_element("Label", "title", [](FormFileWriter& f) {
                          // PixHeight is the only place key left out, and the message names the
                          // element, "title", but not the form.
                          f.key("PixLeft", 1).key("PixTop", 2).key("PixWidth", 3);
                      }));
         },
         {"Height not found in title", "(screen file bad.dat)"}},
        {"no PixLeft",
         [](MenuData& d) {
             d.screen("bad", one_element("Label", "title", [](FormFileWriter& f) {
                          f.key("PixHeight", 1).key("PixTop", 2).key("PixWidth", 3);
                      }));
         },
         {"Left not found in title", "(screen file bad.dat)"}},
        {"no PixTop",
         [](MenuData& d) {
             d.screen("bad", one_element("Image", "pic", [](FormFileWriter& f) {
                          f.key("PixHeight", 1).key("PixLeft", 2).key("PixWidth", 3);
                      }));
         },
         {"Top not found in pic", "(screen file bad.dat)"}},
        {"no PixWidth",
         [](MenuData& d) {
             d.screen("bad", one_element("CommandButton", "ok", [](FormFileWriter& f) {
                          f.key("PixHeight", 1).key("PixLeft", 2).key("PixTop", 3);
                      }));
         },
         {"Width not found in ok", "(screen file bad.dat)"}},
        {"a font size no 32-bit word can hold",
         [](MenuData& d) {
             d.screen("bad", one_element("Label", "title", [](FormFileWriter& f) {
                          at_place(f);
                          // 3e9 is above 2147483647, the largest 32-bit signed value, so the size
                          // cannot be stored; the message prints the value as 3e+09.
                          f.key("FontName", "Arial").key("FontSize", 3e9f).key("FontType", "winfont");
                      }));
         },
         {"FontSize 3e+09 out of range", "(screen file bad.dat)"}},
        {"a file cut off after the last key's name",
         [](MenuData& d) {
             // A whole valid screen's text followed by a second block cut off right after
             // "PixWidth =": the key has no value, so the load reports Width missing in "cut", the
             // block being read.
             d.raw("bad.dat", one_element("Label", "title", at_place).text() + "Begin Label cut\r\nPixHeight = 1\r\nPixLeft = 2\r\nPixTop = 3\r\nPixWidth =");
         },
         {"Width not found in cut", "(screen file bad.dat)"}},
        {"a keyed value in a nested block is not the element's own",
         [](MenuData& d) {
             FormFileWriter file = screen_file("bad");
             // "outer" has three of its four place keys and "inner" is nested inside it with a
             // full place; outer still fails on Width, so keys of a nested block are not counted
             // as the outer block's own.
             file.begin("Label", "outer").key("PixHeight", 1).key("PixLeft", 2).key("PixTop", 3);
             file.begin("Label", "inner");
             at_place(file);
             // The three end() calls close inner, outer and the form, in that order.
             file.end().end().end();
             d.screen("bad", file);
         },
         {"Width not found in outer", "(screen file bad.dat)"}},
        {"an element name of 32 characters",
         [](MenuData& d) { d.screen("bad", one_element("Label", "abcdefghijklmnopqrstuvwxyz012345", at_place)); },
         {"string too long", "(screen file bad.dat)"}},
    };
}

// Links, fonts and texts that name what is not there or cannot be.
std::vector<DamagedScreen> damaged_links_and_texts()
{
    using menu_test::MenuData;
    return {
        {"a link to no element",
         [](MenuData& d) {
             // LinkedTo is written before the place keys, and "ghost" names no element of the
             // screen, so the link cannot be resolved.
             d.screen("bad", one_element("Label", "title", [](FormFileWriter& f) {
                          f.key("LinkedTo", "ghost");
                          at_place(f);
                      }));
         },
         {"not found", "ghost"}},
        {"a game font without its parameter file",
         [](MenuData& d) {
             // A game font named by its picture file is refused when the matching .mfg parameter
             // file is absent; the message names the .mfg path.
             d.screen("bad", one_element("Label", "title", [](FormFileWriter& f) {
                          f.key("FontName", "fonts/none.pcx").key("FontType", "gamefont");
                          at_place(f);
                      }));
         },
         {"fonts/none.mfg", "(screen file bad.dat)"}},
        {"a parameter file with six words",
         [](MenuData& d) {
             d.raw("fonts/short.mfg", "12 16 16 94 33 6\r\n");
             d.screen("bad", one_element("Label", "title", [](FormFileWriter& f) {
                          f.key("FontName", "fonts/short.pcx").key("FontType", "gamefont");
                          at_place(f);
                      }));
         },
         {"font parameters missing in fonts/short.mfg", "(screen file bad.dat)"}},
        {"a text file that is not there",
         [](MenuData& d) {
             d.screen("bad", one_element("Label", "title", [](FormFileWriter& f) {
                          f.key("TextFile", "text/none.txt").key("TextID", "hello");
                          at_place(f);
                      }));
         },
         {"file not found text/none.txt", "(screen file bad.dat)"}},
        {"a text file without its TextID",
         [](MenuData& d) {
             d.text_file("text/menu.txt", {{"hello", "Hello"}});
             d.screen("bad", one_element("Label", "title", [](FormFileWriter& f) {
                          f.key("TextFile", "text/menu.txt");
                          at_place(f);
                      }));
         },
         {"textid not found", "(screen file bad.dat)"}},
        {"a TextID the text file does not hold",
         [](MenuData& d) {
             d.text_file("text/menu.txt", {{"hello", "Hello"}});
             d.screen("bad", one_element("Label", "title", [](FormFileWriter& f) {
                          f.key("TextFile", "text/menu.txt").key("TextID", "goodbye");
                          at_place(f);
                      }));
         },
         {"textID non trovato", "(screen file bad.dat)"}},
        {"a page the text file does not hold",
         [](MenuData& d) {
             d.text_file("text/menu.txt", {{"help00", "one"}, {"help01", "two"}});
             d.screen("bad", one_element("Label", "title", [](FormFileWriter& f) {
                          // The text file holds only the two entries help00 and help01, and a
                          // TextCount of 3 asks for more pages than that, so the load stops with
                          // the missing-ID message.
                          f.key("TextCount", 3).key("TextFile", "text/menu.txt").key("TextID", "help");
                          at_place(f);
                      }));
         },
         {"textID non trovato", "(screen file bad.dat)"}},
        {"a TextCount of 0",
         [](MenuData& d) {
             d.text_file("text/menu.txt", {{"hello", "Hello"}});
             d.screen("bad", one_element("Label", "pages", [](FormFileWriter& f) {
                          f.key("TextCount", 0).key("TextFile", "text/menu.txt").key("TextID", "hello");
                          at_place(f);
                      }));
         },
         {"TextCount", "pages", "(screen file bad.dat)"}},
        {"a negative TextCount",
         [](MenuData& d) {
             d.screen("bad", one_element("Label", "pages", [](FormFileWriter& f) {
                          f.key("TextCount", -5);
                          at_place(f);
                      }));
         },
         {"TextCount", "pages", "(screen file bad.dat)"}},
        {"an Editable capacity below -1",
         [](MenuData& d) {
             d.screen("bad", one_element("Label", "entry", [](FormFileWriter& f) {
                          f.key("Editable", -2);
                          at_place(f);
                      }));
         },
         {"Editable", "entry", "(screen file bad.dat)"}},
        {"a TextVar without TextVarLen",
         [](MenuData& d) {
             d.screen("bad", one_element("Label", "live", [](FormFileWriter& f) {
                          f.key("TextVar", "lap_time");
                          at_place(f);
                      }));
         },
         {"textvarlen not found", "(screen file bad.dat)"}},
    };
}

// Pictures whose graphics are missing or damaged.
std::vector<DamagedScreen> damaged_pictures()
{
    using menu_test::MenuData;
    return {
        {"an image without Graphic",
         [](MenuData& d) { d.screen("bad", one_element("Image", "pic", at_place)); }, {"Graphic", "pic"}},
        // Frames not on disk are looked for in the folder's archive.
        {"an image whose frames are nowhere, without the folder's archive",
         [](MenuData& d) {
             // No sprites.mix is written in this case, and the test loop removes any left by an
             // earlier case, so the search for the frames finds no archive at all.
             d.screen("bad", one_element("Image", "pic", [](FormFileWriter& f) {
                          f.key("Graphic", "sprites/none");
                          at_place(f);
                      }));
         },
         {"Main mixer file not found", "(screen file bad.dat)"}},
        {"an image whose frames are neither on disk nor in the folder's archive",
         [](MenuData& d) {
             // The archive exists but holds only an unrelated entry, so the search reaches the
             // archive and fails on the frame itself instead of on the missing archive.
             d.archive("sprites.mix", {{"other0.pcx", "not this one"}});
             d.screen("bad", one_element("Image", "pic", [](FormFileWriter& f) {
                          f.key("Graphic", "sprites/none");
                          at_place(f);
                      }));
         },
         {"frame not found", "sprites/none", "(screen file bad.dat)"}},
        {"a check box without Graphic",
         [](MenuData& d) { d.screen("bad", one_element("CheckBox", "music", at_place)); },
         {"Check_button graphic undef", "(screen file bad.dat)"}},
        {"a sprite button whose sprite is not there",
         [](MenuData& d) {
             d.archive("sprites.mix", {{"other0.pcx", "not this one"}});
             d.screen("bad", one_element("CommandButton", "ok", [](FormFileWriter& f) {
                          at_place(f);
                          f.key("SpriteFile", "sprites/absent.pcx").key("SpriteX", 10).key("SpriteY", 10);
                      }));
         },
         {"frame not found", "sprites/absent.pcx"}},
        {"a sprite frame smaller than its frame size",
         [](MenuData& d) {
             // The picture is only 4 by 4, smaller than the frame size the image needs, and the
             // refusal names the picture file.
             d.picture("sprites/tiny.pcx", menu_test::solid_picture(4, 4, menu_test::kInkRed));
             d.screen("bad", one_element("Image", "pic", [](FormFileWriter& f) {
                          f.key("Graphic", "sprites/tiny.pcx");
                          at_place(f);
                      }));
         },
         {"failed font", "sprites/tiny.pcx"}},
        {"a damaged sprite file",
         [](MenuData& d) {
             d.raw("sprites/junk.pcx", "not a picture");
             d.screen("bad", one_element("Image", "pic", [](FormFileWriter& f) {
                          f.key("Graphic", "sprites/junk.pcx");
                          at_place(f);
                      }));
         },
         {"failed font", "sprites/junk.pcx"}},
    };
}

const std::vector<DamagedScreen>& damaged_screens()
{
    // The static list is built once, on the first call, by moving every case out of the three
    // groups in order: layouts, then links and texts, then pictures.
    static const std::vector<DamagedScreen> cases = [] {
        std::vector<DamagedScreen> all;
        for (auto group : {damaged_layouts, damaged_links_and_texts, damaged_pictures})
            for (DamagedScreen& c : group())
                all.push_back(std::move(c));
        return all;
    }();
    return cases;
}

// Every damaged screen fails its load with its message, leaves no element
// half made behind, and the same record then loads a sound screen.
TEST_F(ScreenFile, DamagedScreenFilesAreRefusedWithTheirMessages)
{
    // A valid one-label screen, loaded into the same form after each refusal to show that the form
    // is still usable.
    FormFileWriter sound = screen_file("good");
    sound.begin("Label", "title");
    at_place(sound);
    sound.end().end();
    data_.screen("good", sound);

    for (const DamagedScreen& damaged : damaged_screens()) {
        SCOPED_TRACE(damaged.what);
        // Files a previous case wrote are removed first, so "no screen file" finds no bad.dat and
        // the archive cases see only the archive they write themselves.
        std::filesystem::remove(dir_ / "bad.dat");
        std::filesystem::remove(dir_ / "sprites.mix");
        damaged.write(data_);
        // Each case resets the manager to the single screen "bad" and reuses its form 0 for both
        // the failing load and the good one.
        manager_.SetScreens({"bad"});
        Form& form = *manager_.Screen(0);
        std::string message;
        try {
            // A refusal is a thrown GameError; if the load returns normally, message stays empty
            // and the ASSERT below ends the test.
            load_into(form, "bad", 0);
        } catch (const GameError& error) {
            message = error.what();
        }
        ASSERT_FALSE(message.empty()) << "the screen loaded";
        // at moves past each part that is found, so the parts must appear in the order listed: for
        // the cut file, "(screen file bad.dat)" has to come after "Width not found in cut".
        std::size_t at = 0;
        for (const std::string& part : damaged.message) {
            const std::size_t found = message.find(part, at);
            EXPECT_NE(found, std::string::npos) << "\"" << part << "\" not in \"" << message << "\"";
            if (found != std::string::npos)
                at = found + part.size();
        }
        load_into(form, "good", 0);
        // One element means the good load counts only its own label, so nothing from the failed
        // load was left in the form.
        EXPECT_EQ(form.ElementCount(), 1);
        // Fonts and pictures cached during one case are dropped here, so a later case cannot find
        // them in the caches instead of on disk.
        manager_.FreeCaches();
    }
}

} // namespace
