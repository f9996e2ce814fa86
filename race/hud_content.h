#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/desktop_pointer.h"
#include "engine/render/lib2d_font.h"
#include "engine/render/lib2d_picture.h"
#include "engine/render/lib2d_surface.h"
#include "race/overlay_files.h"
#include "sim/grid_entry.h"

class render_device;

// What CockpitLoad loaded: the overlay's definition and the sheets, fonts,
// fills and cockpits it names.
struct HudContent {
    static constexpr int kFadeSteps = 8;

    struct Cockpit {
        bool loaded = false;
        CockpitDefinition def;
        lib2d_picture pictures[kCockpitPictures];
    };

    OverlayDefinition def;
    lib2d_picture flagSheet;
    lib2d_picture lightSheet;
    lib2d_picture pointer;
    std::vector<std::unique_ptr<lib2d_font>> fonts;
    std::vector<std::unique_ptr<lib2d_picture>> sheets; // by OverlaySheet index
    Cockpit cockpits[kBikeModelCount];
    // The 3D types' fills (the software type fills the back buffer itself).
    std::unique_ptr<lib2d_surface> boxFills[kOverlayElements];
    std::unique_ptr<lib2d_surface> fades[kFadeSteps];
    bool pointerShown = false;
    int pointerX = 0, pointerY = 0;
    // The menu entry the shown pointer was over in the last frame drawn (0:
    // none), and the one it is over in the frame being drawn.
    int pointerEntry = 0, pointerEntryDrawn = 0;
    DesktopPointerWatch desktopPointer;  // in a window, where the desktop's pointer is

    // A text of an element as last laid out: its expansion and highlighted
    // row, and each line's piece, font and place. Drawn again from here
    // while the expansion comes out the same (fonts, spacings and boxes do
    // not change once loaded; the place, font and box of the text are kept
    // too and compared).
    struct TextLayout {
        struct Line {
            std::string piece;
            int font = 0;
            int x = 0;
            int dy = 0; // below the text's first line
        };
        bool valid = false;
        std::string expanded;
        int highlighted = -1;
        int x = 0, fontIndex = 0, boxHeight = 0;
        std::vector<Line> lines;
        int lineCount = 0; // lines in use (the rest keep their memory)
    };
    std::vector<TextLayout> layouts[kOverlayElements]; // by text index
    std::string expanding; // the expansion being made, its memory reused
};

// The software type's fills, straight into the back buffer (the 3D types
// draw lib2d_surface quads). On a 16-bit screen each channel, in the
// screen's own masks, becomes (d x (255 - a) + s x a + 127) / 255; on an
// 8-bit screen, which cannot mix colours, the nearest palette entry covers
// the pixels an ordered 4 x 2 pattern picks for the coverage a x 8 / 255
// rounded (see kOverlayCoverRank).
void FillScreenRect(render_device& device, int x, int y, int w, int h, int r, int g, int b, int a);
// The fade: black with alpha k / 8. A 16-bit screen's channels become
// c x (8 - k) / 8 (truncated); an 8-bit screen's darkest entry covers the
// pattern's k pixels of every 8.
void FadeScreen(render_device& device, int eighths);
// The order pixels are covered in, by (y & 1) x 4 + (x & 3): a pixel is
// covered at coverage k when its rank is below k.
inline constexpr int kOverlayCoverRank[8] = {0, 4, 2, 6, 5, 1, 7, 3};
// The palette entry nearest 0xRRGGBB (squared distance; the first on ties).
int NearestPaletteEntry(const render_device& device, int r, int g, int b);
