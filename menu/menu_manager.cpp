/*
 * Answers the menu managers' lookups of screens and states, turns commands into next states
 * through the transition table, and caches the bitmap fonts, sprite strips and text faces that
 * screens share, making each on first request and throwing once a cache is full. Text sizes in
 * tenths of a point become pixels at 96 per inch. MenuObjects owns the two managers and the
 * pointer picture and registers itself in a file-wide pointer, which the free accessor functions
 * read. They return null until that object is built and again after it is destroyed.
 */
#include "menu/menu_manager.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "app/game_error.h"
#include "engine/render/lib2d_font.h"
#include "engine/render/lib2d_picture.h"
#include "menu/form.h"
#include "menu/screen_hooks.h"
#include "platform/directory_listing.h"
#include "platform/text.h"

// Zeroed again each time a MenuObjects is built.
std::uint8_t g_MenuStateFlags[4] = {};
std::int32_t g_nPointerX = 0, g_nPointerY = 0;

namespace {

// Set by the MenuObjects constructor and cleared by its destructor; a second construction while it
// is set throws.
MenuObjects* g_pMenuObjects = nullptr;
// Not owned. It may point at a manager inside the MenuObjects, which is why ~MenuObjects clears
// it.
MenuManager* g_pCurrentMenu = nullptr;

// Menu text is sized for a screen of 96 pixels per inch.
constexpr double kMenuDpi = 96.0;

} // namespace

MenuManager::MenuManager()
{
    Reset();
}

MenuManager::~MenuManager()
{
    m_Screens.clear();
    FreeCaches();
    FreeWinFonts();
}

void MenuManager::Reset()
{
    // Every state becomes -1, so CurrentScreenIndex gives -1 and the forwarders find no screen
    // until a state is set.
    m_nState = m_nNextState = m_nShownScreen = -1;
    m_nReturnState = -1;
    m_nLastUserID = -1;
    m_nLastCommand = 0;
    m_nRefusedState = -1;
    m_bEditLock = 0;
    m_bPointerVisible = 0;
    m_Screens.clear();
    m_Transitions.clear();
    m_StateScreens.clear();
    FreeCaches();
    FreeWinFonts();
}

void MenuManager::SetScreens(const std::vector<std::string>& names)
{
    m_Screens.clear();
    for (const std::string& name : names) {
        auto form = std::make_unique<Form>();
        form->SetName(name.c_str());
        m_Screens.push_back(std::move(form));
    }
}

Form* MenuManager::Screen(std::int32_t index) const
{
    return index >= 0 && index < ScreenCount() ? m_Screens[static_cast<std::size_t>(index)].get() : nullptr;
}

Form* MenuManager::FindScreen(const char* name) const
{
    if (!name)
        return nullptr;
    for (const std::unique_ptr<Form>& screen : m_Screens)
        if (platform::equals_ignoring_case(screen->Name(), name))
            return screen.get();
    return nullptr;
}

std::int32_t MenuManager::ScreenForState(std::int32_t state) const
{
    for (const StateScreen& pair : m_StateScreens)
        if (pair.state == state)
            return pair.screen;
    throw GameError("not found");
}

std::int32_t MenuManager::ScreenOfStateOrNone(std::int32_t state) const
{
    for (const StateScreen& pair : m_StateScreens)
        if (pair.state == state)
            return pair.screen;
    return -1;
}

std::int32_t MenuManager::CurrentScreenIndex() const
{
    // State -1 means no screen. Any other state without a state-to-screen pair throws through
    // ScreenForState.
    return m_nState == -1 ? -1 : ScreenForState(m_nState);
}

Form* MenuManager::CurrentScreen() const
{
    return Screen(CurrentScreenIndex());
}

std::int32_t MenuManager::ExecuteCommand(std::int32_t command)
{
    Form* screen = CurrentScreen();
    // A hook that refuses leaves the next state and the return state as they were, so the command
    // has no effect.
    if (screen && !FormCommandHook(*screen, command))
        return m_nNextState;
    m_nReturnState = m_nState;
    m_nNextState = NextState(command);
    return m_nNextState;
}

std::int32_t MenuManager::NextState(std::int32_t command)
{
    m_nLastCommand = command;
    Form* screen = CurrentScreen();
    if (screen)
        screen->m_nLastCommand = command;
    // A pending state is taken once: it is cleared here, so the next command 0 goes by the
    // transitions again.
    if (command == 0 && screen && screen->m_nPendingState >= 0) {
        const std::int32_t state = screen->m_nPendingState;
        screen->m_nPendingState = -1;
        return state;
    }
    // At the root state, back stays put even when a transition for command 0 exists. For example,
    // with root 5 and state 5, command 0 gives 5.
    if (command == 0 && m_nRootState >= 0 && m_nState == m_nRootState)
        return m_nState;
    // The first transition that matches both state and command wins. With none, the state stays
    // the same.
    for (const Transition& t : m_Transitions)
        if (t.state == m_nState && t.command == command)
            return t.next;
    return m_nState;
}

lib2d_font* MenuManager::GetFont(const char* name, const std::int32_t params[5])
{
    for (const Cached<lib2d_font>& cached : m_GameFonts)
        if (platform::equals_ignoring_case(cached.name, name))
            return cached.item.get();
    // With 29 fonts cached, 29 + 1 >= 30 throws, so at most 29 different fonts are held. Names
    // found in the cache return before this check.
    if (GameFontCount() + 1 >= kMaxGameFonts)
        throw GameError("troppi font");
    auto font = std::make_unique<lib2d_font>();
    if (!font->load(name, params[0], params[1], params[2], params[3], params[4]))
        ThrowGameError("failed font %s", name);
    m_GameFonts.push_back({name, std::move(font)});
    return m_GameFonts.back().item.get();
}

lib2d_picture* MenuManager::GetSprite(const char* name, std::int32_t frame_width, std::int32_t frame_height)
{
    // Found by its name and frame size: a picture asked at another size
    // than the first asker's (a small button beside wide ones of the same
    // strip) is cut into frames of its own, or whichever screen loaded it
    // first would decide how every later one draws it.
    for (const Sprite& cached : m_Sprites)
        if (platform::equals_ignoring_case(cached.name, name) && cached.frame_width == frame_width &&
            cached.frame_height == frame_height)
            return cached.item.get();
    // The same rule as for fonts: at most 399 name-and-size pairs.
    if (SpriteCount() + 1 >= kMaxSprites)
        throw GameError("troppi sprite");
    auto picture = std::make_unique<lib2d_picture>();
    if (!picture->load(name, frame_width, frame_height, 1, 1, 0.0f, 0))
        ThrowGameError("failed font %s", name);
    m_Sprites.push_back({name, frame_width, frame_height, std::move(picture)});
    return m_Sprites.back().item.get();
}

const platform::TextFace* MenuManager::GetWinFont(const char* name, std::int32_t height, std::int32_t width,
                                                  std::int32_t style, std::int32_t logical)
{
    // The key uses only the first 31 characters of the name, so two names that differ only after
    // that share a face. A null name counts as the empty name.
    const std::string key_name = std::string(name ? name : "").substr(0, 31);
    for (const WinFont& font : m_WinFonts)
        if (font.key.name == key_name && font.key.height == height && font.key.width == width &&
            font.key.style == style && font.key.logical == logical)
            return font.face.get();
    // The check happens before a new face is made, so at most 29 faces are kept.
    if (WinFontCount() >= kMaxWinFonts - 1)
        throw GameError("troppi winfont");
    std::string error;
    std::unique_ptr<platform::TextFace> face = CreateMenuFont(key_name.c_str(), height, width, style, logical, &error);
    if (!face)
        ThrowGameError("cannot make the font %s: %s", key_name.c_str(), error.c_str());
    m_WinFonts.push_back({{key_name, height, width, style, logical}, std::move(face)});
    return m_WinFonts.back().face.get();
}

void MenuManager::FreeCaches()
{
    m_GameFonts.clear();
    m_Sprites.clear();
    m_Lib3D.clear();
}

void MenuManager::FreeWinFonts()
{
    m_WinFonts.clear();
}

std::int32_t MenuFontPixels(std::int32_t tenths)
{
    const double converted = std::fabs(static_cast<double>(tenths) * kMenuDpi / 72.0);
    // Rounds the pixel size to the nearest whole number, and fabs drops the sign. For example, 120
    // tenths gives 120 × 96 / 72 = 160, times 0.1 is 16, and -(-0.5 - 16) = 16.5 truncates to 16.
    return static_cast<std::int32_t>(-(-0.5 - converted * 0.1));
}

std::unique_ptr<platform::TextFace> CreateMenuFont(const char* name, std::int32_t height, std::int32_t width,
                                                   std::int32_t style, std::int32_t logical, std::string* error)
{
    (void)logical;  // the menus' screen is the logical one: 96 pixels per inch either way
    platform::TextFaceSpec spec;
    spec.face = name ? name : "";
    // Sizes that round to 0 pixels are still opened at 1 pixel.
    spec.height = std::max(1, MenuFontPixels(height));
    spec.bold = (style & 1) != 0;
    spec.italic = (style & 2) != 0;
    spec.underline = (style & 4) != 0;
    spec.strike_out = (style & 8) != 0;
    std::unique_ptr<platform::TextFace> face = platform::TextFace::open(spec, error);
    // A width or height of 0 keeps the face's natural width.
    if (!face || width == 0 || height == 0)
        return face;
    // A width asks for an average character width in proportion to the
    // height's: the face is made again with that average.
    const double converted_width = std::fabs(static_cast<double>(width) * kMenuDpi / 72.0);
    const double converted_height = std::fabs(static_cast<double>(height) * kMenuDpi / 72.0);
    // Scales the face's average character width by the ratio of width to height. For example,
    // width 60 and height 120 give 80 and 160; with an average of 7 this is 80 × 7 / 160 + 0.5 =
    // 4.
    const int average = static_cast<int>(converted_width * face->average_char_width() / converted_height + 0.5);
    // If the scaled width equals the face's own average, or rounds to 0 or below, the first face
    // is kept and no second open is made.
    if (average == face->average_char_width() || average <= 0)
        return face;
    spec.width = average;
    return platform::TextFace::open(spec, error);
}

MenuObjects::MenuObjects()
{
    if (g_pMenuObjects)
        throw std::logic_error("the menu objects exist already");
    m_pPicture = std::make_unique<lib2d_picture>();
    for (std::uint8_t& flag : g_MenuStateFlags)
        flag = 0;
    g_pMenuObjects = this;
}

MenuObjects::~MenuObjects()
{
    // Clears the current pointer only if it points at one of this object's managers, so
    // CurrentMenuManager never returns a destroyed manager.
    if (g_pCurrentMenu == &m_Main || g_pCurrentMenu == &m_Dialogue)
        g_pCurrentMenu = nullptr;
    g_pMenuObjects = nullptr;
}

MenuManager* CurrentMenuManager()
{
    return g_pCurrentMenu;
}

void SetCurrentMenuManager(MenuManager* manager)
{
    g_pCurrentMenu = manager;
}

MenuManager* MainMenuManager()
{
    return g_pMenuObjects ? &g_pMenuObjects->Main() : nullptr;
}

MenuManager* DialogueMenuManager()
{
    return g_pMenuObjects ? &g_pMenuObjects->Dialogue() : nullptr;
}

lib2d_picture* MenuPointerPicture()
{
    return g_pMenuObjects ? &g_pMenuObjects->Pointer() : nullptr;
}
