#pragma once

#include <cstdint>

#include "menu/control.h"
#include "menu/form.h"

// The pointer messages that scroll a window (or a plot): to x thousandths
// of its range (what a linked scroll bar sends with its position), and one
// pixel further.
inline constexpr std::int32_t kScrollToPosition = 100;
inline constexpr std::int32_t kScrollOneStep = 101;

// A clipped, vertically scrolling area of a screen holding controls of its
// own (a child form: the elements nested in the window's block). The
// window's own place and size are its clip rectangle; its first child, an
// image, is tiled over it as the background. Scrolling moves the children
// (a rich-text label's runs with it); a scroll bar linked to the window
// scrolls it.
//
// The window's controls that take the focus (a page's links) are stops of
// the screen's focus ring: the screen's focus rests on the window while one
// of them has the window's own focus, and Down and Up walk them in their
// order before they leave the window; Enter presses the one focused.
class Window : public Control {
public:
    Window() : Control(kControlWindow) { m_bCanHaveFocus = 1; }

    void Load(FormParser& parser, const char* name) override;
    bool Update(std::int32_t* left, std::int32_t* top, std::int32_t* right, std::int32_t* bottom) override;
    bool Draw() override;
    bool Paint() override;
    // Its children animate.
    bool Animates() const override;
    // 100: scroll to x thousandths of the range; 101: one pixel further
    // (false once the end is reached); other messages go to the children
    // while the pointer is inside.
    bool OnMouse(std::int32_t x, std::int32_t y, std::int32_t message, std::int32_t keys) override;
    void DrawBackgroundRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}

    // The focus inside: the window's focus is on the child the pointer gave
    // it to, else, as the keys come in, on the first child that takes the
    // focus (the last coming in from below); it goes with the screen's.
    void GotFocus() override;
    void LostFocus() override;
    // Down and Up step the children's focus (a list among them steps its
    // rows first); false past the last or first, where the screen's focus
    // moves on.
    bool OnKeyDown() override;
    bool OnKeyUp() override;
    bool OnKeyLeft() override;
    bool OnKeyRight() override;
    bool Press() override;
    bool Release() override;
    void Activate() override;
    // Whether a child takes the focus (the window is a stop only then).
    bool HasFocusStop() const;
    // The screen's focus comes into the window by the keys, going down
    // (+1: it starts at the first stop) or up (-1: at the last).
    void EnterFocus(std::int32_t direction);
    // The child holding the window's focus, or null.
    Control* FocusedChild() const;

    // Shows the window with its buttons enabled, or hides it with them disabled.
    void Show();
    void Hide();
    // Scrolls the content so that `offset` pixels of it lie above the clip
    // rectangle (clamped to the range), moving every child.
    void ScrollTo(std::int32_t offset);
    // How far the content scrolls: its height beyond the clip height, never
    // below 0.
    std::int32_t ScrollRange() const;
    std::int32_t ScrollOffset() const { return m_nScrollY; }
    // Gives every child the window's rectangle as its clipping rectangle
    // (game fonts, image frames, button backgrounds). The window's paint
    // does this and puts the children's own clipping back afterwards: their
    // fonts and pictures are shared with controls outside the window.
    void ClipChildren();
    // Covers the clip rectangle with the first child's picture, shifted by
    // the scroll offsets; nothing when the first child is no image with a
    // picture of some size.
    void TileBackground();

    Form& Children() { return m_Children; }
    const Form& Children() const { return m_Children; }

    std::int32_t m_nScrollX = 0;
    std::int32_t m_nScrollY = 0;
    std::int32_t m_nWord = 0;
    std::int32_t m_nPreviousScrollY = 0;
    std::int32_t m_nWinHeight = 0;  // the content's height
    std::int32_t m_nWinWidth = 0;

private:
    bool PaintWindow(bool invalidate);
    // Moves the children's focus one stop on (+1) or back (-1); false when
    // none is left that way.
    bool StepFocus(std::int32_t direction);

    std::int32_t m_nEnterDirection = +1;
    std::int32_t m_nKeptChild = kFocusNothing;

    Form m_Children;
};
