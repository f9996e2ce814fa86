// Seeds of screen_fuzz: a screen file, then (after a zero byte) its
// defaults file.
#include <string>

#include "fuzz/seeds/seed_registry.h"
#include "tools/datakit/form_file_writer.h"

namespace {

using datakit::FormFileWriter;

// Starts a screen file whose form block is named by name and left open, so every caller ends with
// one more end() to close the form, and the cut seeds below can end the file inside it.
FormFileWriter screen(const char* name)
{
    FormFileWriter file = FormFileWriter::screen();
    datakit::FormProperties form;
    form.name = name;
    file.form(form);
    return file;
}

// Writes the four position keys in the same order the hand-written seeds use (PixHeight, PixLeft,
// PixTop, PixWidth), so written and hand-made files share one layout.
void place(FormFileWriter& file, int left, int top, int width, int height)
{
    file.key("PixHeight", height).key("PixLeft", left).key("PixTop", top).key("PixWidth", width);
}

// A seed: the screen file, and after a 0 byte the defaults file of the
// second lookup when there is one.
void add_seed(std::vector<fuzz_seeds::Seed>& seeds, const char* file_name, const std::string& screen_text,
              const std::string* defaults_text)
{
    // A null defaults_text adds no zero byte, and screen_fuzz then removes any screen.pat; an
    // empty string would still add the zero byte and give an empty defaults file. The screen text
    // must hold no zero byte of its own, or the target would split it there.
    std::string bytes = screen_text;
    if (defaults_text) {
        bytes.push_back('\0');
        bytes += *defaults_text;
    }
    seeds.push_back({file_name, {bytes.begin(), bytes.end()}});
}

// Screens that load: every kind of control, pictures, links, windows and a
// scroll bar.
void add_whole_screens(std::vector<fuzz_seeds::Seed>& seeds)
{
    // Every kind of control this menu code builds, with their keys, and
    // defaults for the second lookup.
    {
        // NoMouse is set before any begin(), so it lands in the form block itself.
        FormFileWriter file = screen("every");
        file.key("NoMouse", 1);
        file.begin("Label", "title");
        file.key("Alignment", "Center").key("BackStyle", 1).key_color("BackColor", 0x203040);
        file.key("FontBold", true).key("FontName", "Arial").key("FontSize", 12.0f).key("FontType", "winfont");
        file.key3("ForeColor", 255, 255, 0);
        place(file, 20, 10, 600, 30);
        file.key("TextVar", "lap_time").key("TextVarLen", 12);
        file.end();
        file.begin("CommandButton", "ok");
        // Command is given as a number here and as a quoted letter on "back", so both value forms
        // reach the reader.
        file.key("FontType", "nofont").key("Command", 3).key("HotKey", "\"A\"");
        place(file, 20, 60, 120, 30);
        file.end();
        file.begin("CommandButton", "back");
        file.key("FontType", "nofont").key("Command", "\"B\"").key("PixFromX", -200);
        place(file, 160, 60, 120, 30);
        file.end();
        file.begin("Label", "list");
        // A label one pixel wide holding three texts, with its text variable only two long.
        file.key("Editable", -1).key("FontName", "Courier_New").key("FontType", "winfont").key("TextCount", 3);
        place(file, 20, 100, 1, 100);
        file.key("TextVar", "names").key("TextVarLen", 2);
        file.end();
        file.end();
        FormFileWriter defaults = FormFileWriter::defaults();
        // The defaults file names its blocks by type and name, form included, and adds keys that
        // the screen file does not set.
        defaults.begin("Label", "list").key("CanHaveFocus", 1).key("LinkedTo", "title").key("UserID", 4).end();
        defaults.begin("CommandButton", "ok").key("DownTrigger", 1).key("Sfx", 2).key("Switch", 1).end();
        defaults.begin("form", "every").key("Music", 1).end();
        const std::string defaults_text = defaults.text();
        add_seed(seeds, "every_kind.dat", file.text(), &defaults_text);
    }
    // Pictures: with no display they are refused when their frames load.
    {
        FormFileWriter file = screen("pictures");
        file.begin("Image", "logo");
        file.key_bool("Animated", true).key("Graphic", "sprites/logo").key("Selectable", 1);
        place(file, 300, 100, 64, 64);
        file.end();
        file.begin("CheckBox", "music");
        file.key("Graphic", "sprites/box");
        place(file, 300, 200, 24, 24);
        file.end();
        file.end();
        add_seed(seeds, "pictures.dat", file.text(), nullptr);
    }
    // Links in a cycle, and a label linked to itself.
    {
        FormFileWriter file = screen("links");
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            // Each label links to the next by (i + 1) % 3: a to b, b to c, c back to a, at tops
            // 10, 30 and 50.
            file.begin("Label", names[i]).key("LinkedTo", names[(i + 1) % 3]);
            place(file, 10, 10 + 20 * i, 100, 16);
            file.end();
        }
        file.begin("Label", "self").key("LinkedTo", "self");
        place(file, 10, 100, 100, 16);
        file.end();
        file.end();
        add_seed(seeds, "link_cycle.dat", file.text(), nullptr);
    }
    // A scrolling window holding labels, rich text, a nested form header
    // and a window of its own.
    {
        FormFileWriter file = screen("windows");
        // Opens a Window block without closing it; the caller closes it after placing its
        // contents. WinHeight 900 against ClipHeight 200 gives a window taller than its visible
        // part.
        const auto window = [&file](const char* name, int top) {
            file.begin("Window", name).key("WinHeight", 900).key("WinWidth", 300).key("ClipHeight", 200);
            file.key("ClipLeft", 20).key("ClipTop", top).key("ClipWidth", 300);
        };
        window("pane", 20);
        // The link points into the nested form, across a block boundary.
        file.begin("Label", "inside").key("LinkedTo", "rich");
        place(file, 30, 30, 200, 16);
        file.end();
        file.begin("Form", "inner");
        file.begin("LabelExt", "rich");
        place(file, 30, 60, 200, 16);
        file.end();
        file.end();
        window("deeper", 40);
        file.begin("Label", "deep");
        place(file, 30, 70, 100, 16);
        file.end();
        // These four end() calls close, in order, the window deeper, the window pane, and the
        // screen's form; the label deep was closed just above.
        file.end();
        file.end();
        file.end();
        add_seed(seeds, "windows.dat", file.text(), nullptr);
    }
    // A scroll bar with its range the wrong way round and a step of 0 (with
    // no display its tick picture is refused).
    {
        FormFileWriter file = screen("bar");
        file.begin("VScrollBar", "scroller");
        place(file, 330, 20, 10, 200);
        file.key("CursorHeight", 20).key("DisplayString", "longerthanfive").key("Max", 0).key("Min", 1000);
        file.key("Step", 0);
        file.end();
        file.end();
        add_seed(seeds, "scroll_bar.dat", file.text(), nullptr);
    }
}

// Damaged files.
void add_damaged_screens(std::vector<fuzz_seeds::Seed>& seeds)
{
    add_seed(seeds, "empty.dat", "", nullptr);
    add_seed(seeds, "header_only.dat", "tvnmenu 1.0\r\n", nullptr);
    // Written by hand because screen() always opens a form block: this element has none around it.
    add_seed(seeds, "no_form.dat", "tvnmenu 1.0\r\nBegin Label x\r\nPixHeight = 1\r\nend\r\n", nullptr);
    add_seed(seeds, "unknown_type.dat",
        screen("odd").begin("Slider", "s").key("PixHeight", 1).end().end().text(), nullptr);
    // A type word with no keys at all.
    add_seed(seeds, "not_built.dat", screen("odd").begin("Plot", "p").end().end().text(), nullptr);
    // The file stops inside two open blocks, the form and the window, with no end for either.
    add_seed(seeds, "window_cut.dat", screen("cut").text() + "Begin Window w\r\nWinHeight = 10\r\nWinWidth = 10\r\n",
             nullptr);
    // Stops right after "PixWidth =", so the last key has no value.
    add_seed(seeds, "cut_value.dat",
        screen("cut").text() + "Begin Label cut\r\nPixHeight = 1\r\nPixLeft = 2\r\nPixTop = 3\r\nPixWidth =", nullptr);
    // Stops in the middle of a hexadecimal color value.
    add_seed(seeds, "cut_color.dat", "tvnmenu 1.0\r\nBegin form c\r\nBackColor = &H00", nullptr);
    // A label begun inside another label; the inner one carries the only position keys.
    add_seed(seeds, "nested.dat",
        "tvnmenu 1.0\r\nBegin form n\r\nScaleHeight = 480\r\nScaleWidth = 640\r\n"
        "Begin Label outer\r\nBegin Label inner\r\nPixHeight = 1\r\nPixLeft = 1\r\nPixTop = 1\r\nPixWidth = 1\r\n"
        "end\r\nend\r\nend\r\n",
        nullptr);
    // An element name of 300 characters.
    add_seed(seeds, "long_word.dat",
        "tvnmenu 1.0\r\nBegin form w\r\nScaleHeight = 480\r\nScaleWidth = 640\r\nBegin Label " + std::string(300, 'x') +
            "\r\nend\r\n",
        nullptr);
    // Negative sizes, a negative text count and an Editable value other than the -1 used above.
    add_seed(seeds, "negative_counts.dat",
        screen("neg")
            .begin("Label", "l")
            .key("Editable", -2)
            .key("PixHeight", -5)
            .key("PixLeft", -5)
            .key("PixTop", -5)
            .key("PixWidth", -5)
            .key("TextCount", -1)
            .end()
            .end()
            .text(),
        nullptr);
    {
        // The defaults file is the only place where l gets its link (to itself) and its text
        // variable, whose length is negative; in the screen file l has zero width.
        const std::string defaults = "Begin Label l\r\nLinkedTo = l\r\nTextVar = v\r\nTextVarLen = -3\r\nend\r\n";
        add_seed(seeds, "defaults_only_keys.dat",
            screen("d").begin("Label", "l").key("PixHeight", 10).key("PixLeft", 0).key("PixTop", 0).key("PixWidth", 0)
                .end().end().text(),
            &defaults);
    }
}

} // namespace

// Loading screens come first in the seed list, damaged ones after.
TORVANE_FUZZ_SEEDS(screen)
{
    add_whole_screens(seeds);
    add_damaged_screens(seeds);
}
