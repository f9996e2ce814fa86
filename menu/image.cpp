/*
 * Implements the picture control. It loads its frame strip and options from a screen file, turns
 * frames on a timer while it is animated, and steps frames when a link notification arrives. While
 * focused, it marks its strip selected if the strip is selectable, and it saves the strip's state.
 * StepAnimation is shared by Update and Paint, so frames advance on either path, and each change
 * calls Invalidate so the change gets drawn.
 */
#include "menu/image.h"

#include <cmath>
#include <cstdlib>

#include "app/bounded_text.h"
#include "app/form_parser.h"
#include "app/game_error.h"
#include "menu/link_pass.h"
#include "platform/clock.h"

void Image::Load(FormParser& parser, const char* name)
{
    Control::Load(parser, name);
    // The block start is kept so the parser can be put back there, and marked again, once every
    // key has been read.
    const std::int64_t block_start = parser.MarkedPos();

    bool animated = false;
    char value[kTokenCapacity];
    if (parser.GetBool("Animated", animated)) {
        m_bAnimated = animated;
    } else {
        // After a failed read of Animated, the parser is put back and the control's named default
        // decides instead.
        parser.RestorePos();
        if (parser.GetDefault(Name(), "Animated", value, sizeof value))
            m_bAnimated = std::atoi(value) > 0;
    }
    char graphic[kTokenCapacity];
    if (!parser.GetString("Graphic", graphic, sizeof graphic))
        ThrowGameError("Graphic not found in %s", Name());
    std::int32_t selectable = 0;
    if (parser.GetInt("Selectable", selectable))
        m_Strip.m_bTwoHalves = selectable != 0;
    else
        parser.RestorePos();
    if (parser.GetDefault(Name(), "Time", value, sizeof value))
        m_nFrameTime = std::atoi(value);

    parser.Seek(block_start);
    parser.MarkPos();
    // A strip of one frame never animates, whatever the file said.
    m_Strip.Load(graphic, m_nWidth, m_nHeight);
    if (m_Strip.Count() == 1)
        m_bAnimated = false;
}

void Image::SetGraphic(const char* name, std::int32_t width, std::int32_t height, bool animated)
{
    m_nWidth = width;
    m_nHeight = height;
    m_Strip.Load(name, width, height);
    m_bAnimated = animated && m_Strip.Count() != 1;
    Invalidate();
}

void Image::StepAnimation()
{
    UpdateSlide();
    if (!m_bAnimated)
        return;
    const std::uint32_t now = platform::time_get_time();
    // The elapsed time since the last step is widened before the comparison. With the default 50
    // ms frame time, the frame turns once 51 ms have passed.
    if (static_cast<std::int64_t>(platform::elapsed_ms(m_nLastStep, now)) > m_nFrameTime) {
        m_Strip.NextFrame();
        m_nLastStep = now;
        Invalidate();
    }
}

bool Image::Update(std::int32_t* left, std::int32_t* top, std::int32_t* right, std::int32_t* bottom)
{
    StepAnimation();
    GrowDirty(left, top, right, bottom);
    return true;
}

bool Image::Draw()
{
    if (!IsVisibleInState())
        return false;
    m_Strip.Draw(GetLeft(), GetTop());
    // Each draw uses up one pending redraw.
    if (m_nRedraw > 0)
        --m_nRedraw;
    return true;
}

bool Image::Animates() const
{
    return Control::Animates() || (m_bAnimated && IsVisibleInState());
}

bool Image::Paint()
{
    StepAnimation();
    if (m_nRedraw == 0)
        return false;
    return Draw();
}

void Image::Notify(std::int32_t code)
{
    const LinkPass pass(m_bPassing);
    if (!pass.Entered())
        return;
    // -2 steps forward and -3 steps back. Every code, known or not, is handed on to the linked
    // control, and the LinkPass guard stops a cycle of links from re-entering.
    if (code == -2) {
        m_Strip.NextFrame();
        Invalidate();
    } else if (code == -3) {
        m_Strip.PrevFrame();
        Invalidate();
    }
    if (Control* linked = Linked())
        linked->Notify(code);
}

void Image::GotFocus()
{
    if (m_Strip.m_bTwoHalves)
        m_Strip.m_bSelected = true;
    Invalidate();
}

void Image::LostFocus()
{
    m_Strip.m_bSelected = false;
    Invalidate();
}

void Image::SaveState(platform::File& file)
{
    m_Strip.SaveState(file);
}

void Image::LoadState(platform::File& file)
{
    m_Strip.LoadState(file);
    Invalidate();
}

void Image::DrawBackground()
{
    m_Strip.DrawBackground(GetLeft(), GetTop(), GetRight(), GetBottom());
}

void Image::DrawBackgroundRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom)
{
    m_Strip.DrawBackground(left, top, right, bottom);
}

bool Image::SetFrameFraction(float f)
{
    const std::int32_t count = m_Strip.Count();
    // A fraction of 1 or more shows the last frame, a negative one (or no
    // number at all) the first.
    std::int32_t frame = 0;
    if (count > 0 && f > 0.0f) {
        const double scaled = std::trunc(static_cast<double>(count) * f);
        // Example: with 4 frames, f = 0.6 gives trunc(2.4) = 2, and f = 1.0 gives 4, which is held
        // to frame 3.
        frame = scaled >= count ? count - 1 : static_cast<std::int32_t>(scaled);
    }
    if (frame == m_Strip.m_nCurrent)
        return true;
    m_Strip.SetFrameClamped(frame);
    Invalidate();
    return false;
}

void Image::MoveTo(float x, float y)
{
    m_fLeft = x;
    m_fTop = y;
    Invalidate();
    // Painting right away shows the image at its new place without waiting for the screen's paint
    // pass.
    Paint();
}
