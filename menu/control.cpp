/*
 * Gives every menu control its shared behaviour: loading its block of a form file, visibility tied
 * to the menu manager's state, focus eligibility, dirty-rectangle growth and the slide-in
 * animation. Load takes keys from the control's block or, through GetStringAnywhere, from the
 * parser's defaults for its name. It also sets the start and target positions that Reset and
 * UpdateSlide use. UpdateSlide moves the control a step towards its target each time it is called
 * and asks for redraws while it moves.
 */
#include "menu/control.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/bounded_text.h"
#include "app/form_parser.h"
#include "app/game_error.h"
#include "menu/command_button.h"
#include "menu/form.h"
#include "menu/label.h"
#include "menu/menu_manager.h"
#include "menu/window.h"
#include "platform/clock.h"

// The form owns the control and the manager owns the form, so a control without a form has no
// manager.
MenuManager* Control::GetMenuManager() const
{
    return m_pOwner ? m_pOwner->m_pOwner : nullptr;
}

std::int32_t Control::GetFormId() const
{
    return m_pOwner ? m_pOwner->m_nId : -1;
}

void Control::SetName(const char* name)
{
    const std::size_t length = name ? std::strlen(name) : 0;
    // A name must leave a byte for the terminating zero; a longer one is an error, not cut.
    if (length >= sizeof m_szName)
        throw GameError("string too long");
    CopyBounded(m_szName, sizeof m_szName, name ? name : "");
}

bool Control::IsVisibleInState() const
{
    // 0 shows the control in every state; any other value but -1 shows it only while the manager's
    // state equals it.
    if (m_nVisibleInState == 0)
        return true;
    // -1 is never shown, also while the manager's state is -1 (between runs).
    if (m_nVisibleInState == -1)
        return false;
    const MenuManager* manager = GetMenuManager();
    return manager && m_nVisibleInState == manager->m_nState;
}

bool Control::CanTakeFocus() const
{
    if (!m_bCanHaveFocus || !IsVisibleInState())
        return false;
    // The type tag decides which subclass rule applies before each static cast.
    if (m_nType == kControlCommandButton)
        return static_cast<const CommandButton*>(this)->m_nState != kButtonDisabled;
    // A window is a stop while one of its controls is.
    if (m_nType == kControlWindow)
        return static_cast<const Window*>(this)->HasFocusStop();
    // A list with nothing in it (no save, no lap yet) draws nothing: as a
    // focus stop the focus would vanish there. A field being typed in
    // takes the focus empty too.
    if (m_nType == kControlLabel) {
        const auto* label = static_cast<const Label*>(this);
        if (!label->m_bEditing && label->ShowsNoText())
            return false;
    }
    return true;
}

void Control::SetVisibleInState(std::int32_t state)
{
    if (m_nVisibleInState != state) {
        m_nVisibleInState = state;
        Invalidate();
    }
}

void Control::LinkTo(Control* control)
{
    if (m_pLink)
        throw GameError("elemento gia' linkato");
    m_pLink = control;
}

bool Control::Update(std::int32_t* left, std::int32_t* top, std::int32_t* right, std::int32_t* bottom)
{
    (void)left;
    (void)top;
    (void)right;
    (void)bottom;
    return true;
}

void Control::GrowDirty(std::int32_t* left, std::int32_t* top, std::int32_t* right, std::int32_t* bottom,
                        std::int32_t grow) const
{
    // Only a control with pending redraws widens the rectangle, and grow adds to the right and
    // bottom only: a control ending at x 100 with grow 3 reaches 103.
    if (m_nRedraw < 1 || !left || !top || !right || !bottom)
        return;
    if (GetLeft() < *left)
        *left = GetLeft();
    if (GetTop() < *top)
        *top = GetTop();
    if (GetRight() + grow > *right)
        *right = GetRight() + grow;
    if (GetBottom() + grow > *bottom)
        *bottom = GetBottom() + grow;
}

void Control::Reset()
{
    m_fLeft = m_fStartLeft;
    m_fTop = m_fStartTop;
    m_nSlideClock = 0;
}

bool Control::GetStringAnywhere(FormParser& parser, const char* key, char* out, std::size_t capacity,
                                bool* from_defaults)
{
    // The control's own block wins; only when the key is absent there, with the parser rewound,
    // are the defaults for its name asked.
    if (from_defaults)
        *from_defaults = false;
    if (parser.GetString(key, out, capacity))
        return true;
    parser.RestorePos();
    if (parser.GetDefault(Name(), key, out, capacity)) {
        if (from_defaults)
            *from_defaults = true;
        return true;
    }
    return false;
}

bool Control::GetIntAnywhere(FormParser& parser, const char* key, std::int32_t& out, bool* from_defaults)
{
    char value[kTokenCapacity];
    if (!GetStringAnywhere(parser, key, value, sizeof value, from_defaults))
        return false;
    out = std::atoi(value);
    return true;
}

void Control::Load(FormParser& parser, const char* name)
{
    SetName(name);
    m_BackColor = parser.BackColor;
    m_ForeColor = parser.ForeColor;
    parser.MarkPos();
    const std::int64_t block_start = parser.MarkedPos();

    std::uint32_t colour = 0;
    if (parser.GetColor("BackColor", colour))
        m_BackColor = colour;
    else
        parser.RestorePos();

    // Any value makes the control focusable, 0 included.
    char word[kTokenCapacity];
    if (GetStringAnywhere(parser, "CanHaveFocus", word, sizeof word))
        m_bCanHaveFocus = 1;

    std::int32_t r = 0, g = 0, b = 0;
    if (parser.GetInt3("ForeColor", r, g, b))
        m_ForeColor = (static_cast<std::uint32_t>(r) & 0xFF) | (static_cast<std::uint32_t>(g) & 0xFF) << 8 |
                      (static_cast<std::uint32_t>(b) & 0xFF) << 16;
    else
        parser.RestorePos();

    if (!parser.GetInt("Group", m_nGroup)) {
        parser.RestorePos();
        m_nGroup = -1;
    }
    if (!parser.GetInt("Index", m_nIndex))
        parser.RestorePos();
    if (GetStringAnywhere(parser, "LinkedTo", word, sizeof word))
        SetLinkName(word);

    float from_x = 0.0f, from_y = 0.0f;
    const bool has_from_x = parser.GetIntAsFloat("PixFromX", from_x);
    if (!has_from_x)
        parser.RestorePos();
    const bool has_from_y = parser.GetIntAsFloat("PixFromY", from_y);
    if (!has_from_y)
        parser.RestorePos();

    // Size and position have no fallback: a missing one ends loading with a game error.
    if (!parser.GetInt("PixHeight", m_nHeight))
        ThrowGameError("Height not found in %s", Name());
    if (!parser.GetIntAsFloat("PixLeft", m_fLeft))
        ThrowGameError("Left not found in %s", Name());
    if (!parser.GetIntAsFloat("PixTop", m_fTop))
        ThrowGameError("Top not found in %s", Name());
    if (!parser.GetInt("PixWidth", m_nWidth))
        ThrowGameError("Width not found in %s", Name());

    if (!parser.GetString("Tag", m_szTag, sizeof m_szTag))
        parser.RestorePos();
    bool user_id_from_defaults = false;
    // kControlReports is set only for a non-negative UserID taken from the defaults; a UserID in
    // the control's own block does not set it.
    if (GetIntAnywhere(parser, "UserID", m_nUserID, &user_id_from_defaults) && user_id_from_defaults &&
        m_nUserID >= 0)
        m_nFlags |= kControlReports;
    GetIntAnywhere(parser, "VisibleInState", m_nVisibleInState);

    m_fTargetLeft = m_fStartLeft = m_fLeft;
    m_fTargetTop = m_fStartTop = m_fTop;
    // A PixFrom value becomes the start and turns sliding on: PixFromX 640 with PixLeft 100 starts
    // the control at 640 and slides it to 100.
    if (has_from_x) {
        m_bSliding = 1;
        m_fLeft = m_fStartLeft = from_x;
    }
    if (has_from_y) {
        m_bSliding = 1;
        m_fTop = m_fStartTop = from_y;
    }
    // Ending at the block's start, marked, lets a subclass Load such as CommandButton's read the
    // same block again.
    parser.Seek(block_start);
    parser.MarkPos();
}

namespace {

// One coordinate's slide step: the square root of the distance left falls
// by 1 every 50 ms.
float SlideTowards(float current, float target, double dt)
{
    const double d = static_cast<double>(current) - target;
    // With 100 pixels left and 100 ms elapsed, the root goes from 10 to 8, leaving 64 pixels; a
    // root at or below 0 lands on the target.
    const double r = std::sqrt(std::fabs(d)) - dt / 50.0;
    if (r <= 0.0)
        return target;
    return static_cast<float>(d > 0 ? target + r * r : target - r * r);
}

} // namespace

bool Control::Animates() const
{
    return m_bSliding && (m_fLeft != m_fTargetLeft || m_fTop != m_fTargetTop) && IsVisibleInState();
}

void Control::UpdateSlide()
{
    if (!m_bSliding || !IsVisibleInState())
        return;
    if (m_fLeft == m_fTargetLeft && m_fTop == m_fTargetTop)
        return;
    // Each moving step adds two redraws, which drawing counts down.
    m_nRedraw += 2;
    const std::uint32_t now = platform::time_get_time();
    // Reset clears the clock to 0, so a slide's first step measures 0 ms and does not move.
    if (m_nSlideClock == 0)
        m_nSlideClock = now;
    const double dt = platform::elapsed_ms(m_nSlideClock, now);
    m_fTop = SlideTowards(m_fTop, m_fTargetTop, dt);
    m_fLeft = SlideTowards(m_fLeft, m_fTargetLeft, dt);
    m_nSlideClock = now;
}
