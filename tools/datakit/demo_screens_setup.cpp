// The bike set-up screens, one per team letter ("game04" + letter, and
// "game04" itself for a championship without a player's rider): the 24
// sliders of the set-up on four pages (1 frame, 2 gearing, 3 suspension, 4
// tyres), each slider in a row with its caption and its value, the value in
// the handler's display range with its unit; the pages' buttons above, the
// set-up's buttons below. (Page 3 holds the preloads and the dampers, page
// 4 the springs and the tyres: ten rows at most fit above the buttons.)
#include <string>

#include "tools/datakit/demo_menu_builder.h"
#include "tools/datakit/demo_menu_pictures.h"
#include "tools/datakit/demo_menus.h"
#include "tools/datakit/demo_screen_hints.h"

namespace datakit {

namespace {

constexpr int kBack = 0;
constexpr int kStay = 2;            // no transition: the handler's work only
constexpr int kToTelemetry = 5;     // the way to the telemetry browser (demo_screens_telemetry.cpp)
constexpr int kPages = 4;
constexpr int kSliders = 24;

// The rows of the pages.
constexpr int kPageTop = 132;       // the page's title
constexpr int kFirstRow = 160;
constexpr int kRowHeight = 24;  // the menu font's cell
constexpr int kCaptionLeft = 40, kCaptionWidth = 200;
constexpr int kBarLeft = 250, kBarWidth = 200, kBarHeight = 14;  // the track picture is 200 wide
constexpr int kValueLeft = 464, kValueWidth = 156;
constexpr int kFootTop = 406;       // the set-up's buttons
constexpr int kFootButtonWidth = 120;

struct Slider {
    const char* caption;
    int minimum, maximum;
    int page;
};

// The handler gives each slider its display range and unit
// (screens/setup_screens.cpp).
constexpr Slider kSetupSliders[kSliders] = {
    {"Rake angle", 0, 10, 1},
    {"Trail", 0, 10, 1},
    {"Front sprocket", 14, 16, 2},
    {"Rear sprocket", 36, 41, 2},
    {"Gear 1", 1, 50, 2},
    {"Gear 2", 1, 50, 2},
    {"Gear 3", 1, 50, 2},
    {"Gear 4", 1, 50, 2},
    {"Gear 5", 1, 50, 2},
    {"Gear 6", 1, 50, 2},
    {"Front spring", 0, 10, 4},
    {"Rear spring", 8, 11, 4},
    {"Front preload", 4, 12, 3},
    {"Rear preload", 5, 10, 3},
    {"Front bump fast", 1, 5, 3},
    {"Rear bump fast", 1, 5, 3},
    {"Front bump slow", 1, 5, 3},
    {"Rear bump slow", 1, 5, 3},
    {"Front rebound fast", 1, 5, 3},
    {"Rear rebound fast", 1, 5, 3},
    {"Front rebound slow", 1, 5, 3},
    {"Rear rebound slow", 1, 5, 3},
    {"Front tyre", 0, 4, 4},
    {"Rear tyre", 2, 11, 4},
};

struct Page {
    const char* button_caption;
    const char* title;
    const char* title_label;
    const char* pictures[2];
};
constexpr Page kSetupPages[kPages] = {
    {"Frame", "Frame geometry", "lbl_title_cicl", {"sprite_cicl", nullptr}},
    {"Gearing", "Gearing", "lbl_title_transmissions", {"sprite_transm", nullptr}},
    {"Suspension", "Preload and damping", "lbl_title_suspensions", {"sprite_fsusp", "sprite_rsusp"}},
    {"Tyres", "Springs and tyres", "lbl_title_tires", {"sprite_ftire", "sprite_rtire"}},
};

std::string two(int n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

void dot(FormFileWriter& file, const char* name, int left, int top, int group)
{
    file.begin("Image", name);
    if (group >= 0)
        file.key("Group", group);
    if (group > 1)
        file.key("VisibleInState", -1);
    place(file, left, top, 16, 16);
    file.key_bool("Animated", false).key("Graphic", "art\\dot").end();
}

FormFileWriter setup_screen(const std::string& name)
{
    FormFileWriter file = screen_file(name);
    image(file, "background", "art\\setup.pcx", 0, 0, 640, 480);
    label(file, {.name = "title", .left = 40, .top = 20, .width = 560, .height = 32, .text_id = "stp_title",
                 .alignment = "Center"});
    file.begin("Image", "sprite_bike_logo");
    place(file, 40, 60, 96, 24);
    file.key_bool("Animated", false).key("Graphic", "art\\logo").end();
    label(file, {.name = "lbl_setting", .left = 150, .top = 60, .width = 450, .height = 24, .text_id = "stp_empty"});

    for (int p = 0; p < kPages; ++p) {
        const Page& page = kSetupPages[p];
        const int group = p + 1;
        const std::string button_id = "stp_page" + std::to_string(group);
        const std::string button_name = "Page" + std::to_string(group);
        button(file, {button_name.c_str(), 40 + p * 130, 92, 120, 32, kStay, p, button_id.c_str(), kMenuText, 0,
                      "art\\dbtn"});
        const std::string title_id = "stp_title" + std::to_string(group);
        label(file, {.name = page.title_label, .left = 80, .top = kPageTop, .width = 480, .height = 24,
                     .text_id = title_id.c_str(), .alignment = "Center", .group = group,
                     .visible_in_state = group > 1 ? -1 : 0});
        dot(file, page.pictures[0], 48, kPageTop + 4, group);
        if (page.pictures[1])
            dot(file, page.pictures[1], 576, kPageTop + 4, group);
    }
    // The pages' marks, beside every page's title.
    dot(file, "left_arrow", 24, kPageTop + 4, -1);
    dot(file, "right_arrow", 600, kPageTop + 4, -1);
    dot(file, "sprite_redbar_1", 24, 98, -1);
    dot(file, "sprite_redbar_2", 600, 98, -1);
    dot(file, "sprite_bike_transparent", 600, 64, -1);

    int row_of_page[kPages + 1] = {};
    for (int s = 0; s < kSliders; ++s) {
        const Slider& slider = kSetupSliders[s];
        const int group = slider.page;
        const int top = kFirstRow + row_of_page[group]++ * kRowHeight;
        const std::string bar = "scroll" + two(s);
        const std::string caption = "cap_" + bar, value = bar + "_v";
        const std::string caption_id = "stp_cap" + two(s);
        label(file, {.name = caption.c_str(), .left = kCaptionLeft, .top = top, .width = kCaptionWidth,
                     .height = kRowHeight, .text_id = caption_id.c_str(), .group = group,
                     .visible_in_state = group > 1 ? -1 : 0});
        file.begin("HScrollBar", bar);
        file.key("Group", group);
        file.key("LinkedTo", value);
        place(file, kBarLeft, top + 3, kBarWidth, kBarHeight);
        // The six gear sliders report their moves (UserIDs 9 to 14).
        if (s >= 4 && s <= 9)
            file.key("UserID", 5 + s);
        if (group > 1)
            file.key("VisibleInState", -1);
        file.key("CursorWidth", kBarHeight).key("Graphic", "art\\bar_t.pcx");
        file.key("Max", slider.maximum).key("Min", slider.minimum).key("Step", 1).end();
        label(file, {.name = value.c_str(), .left = kValueLeft, .top = top, .width = kValueWidth,
                     .height = kRowHeight, .text_id = "stp_empty", .group = group,
                     .visible_in_state = group > 1 ? -1 : 0});
    }

    // The set-up's buttons: store the sliders, the set-up files, the
    // telemetry, and back to the session.
    struct Foot {
        const char* name;
        int command, user_id, hot_key;
    };
    const Foot foot[] = {{"Store", kStay, 4, 0},
                         {"Load", kStay, 7, 0},
                         {"Save", kStay, 8, 0},
                         {"Telemetry", kToTelemetry, -1, 0},
                         {"back", kBack, -1, kKeyEsc}};
    int x = 12;
    for (const Foot& f : foot) {
        const std::string id = std::string("stp_b_") + f.name;
        button(file, {f.name, x, kFootTop, kFootButtonWidth, 32, f.command, f.user_id, id.c_str(), kMenuText,
                      f.hot_key, "art\\dbtn"});
        x += kFootButtonWidth + 4;
    }
    file.end();
    return file;
}

} // namespace

void add_setup_screens(DemoMenuBuilder& kit)
{
    // One per team letter, and "game04" itself.
    for (const char* letter : {"d", "k", "y", "h", "s", ""})
        kit.screen(std::string("game04") + letter, setup_screen(std::string("game04") + letter));
    kit.text(kMenuText, "stp_title", "BIKE SET-UP");
    kit.text(kMenuText, "stp_empty", " ");
    for (int p = 0; p < kPages; ++p) {
        kit.text(kMenuText, "stp_page" + std::to_string(p + 1), kSetupPages[p].button_caption);
        kit.text(kMenuText, "stp_title" + std::to_string(p + 1), kSetupPages[p].title);
    }
    for (int s = 0; s < kSliders; ++s)
        kit.text(kMenuText, "stp_cap" + two(s), kSetupSliders[s].caption);
    for (const char* name : {"Store", "Load", "Save", "Telemetry"})
        kit.text(kMenuText, std::string("stp_b_") + name, name);
    kit.text(kMenuText, "stp_b_back", "Back");
    kit.files([](const std::filesystem::path& root, std::string& error) {
        ScreenLook look{"", hint_text("setup"), 24, 52, 592, 392};
        return write_screen_background(root / "menu" / "art" / "setup.pcx", look, error);
    });
}

} // namespace datakit
