// Videos in the menus: the player both video kinds share, the picture box's
// video in a window and full-screen video, and PlayVideo.
#include "menu/picture_box_video.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "app/game_error.h"
#include "app/main_window.h"
#include "app/play_seam.h"
#include "engine/render/render_device.h"
#include "input/input_manager.h"
#include "menu/menu_files.h"
#include "menu/menu_manager.h"
#include "menu/picture_box.h"
#include "menu/run_loop_seam.h"
#include "menu/run_menu.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "sound/sound_library.h"

namespace {

// A video's sound is kept to this length.
constexpr double kMaxSoundSeconds = 60.0;
// How long a paint waits for the decoder's next frame.
constexpr std::uint32_t kFrameWaitMs = 1000;
// The key that stops a video in a window (A) and the one that stops a
// full-screen video (Esc).
constexpr int kStopWindowKey = 30;
constexpr int kStopFullScreenKey = 1;
// PlayVideo's results: 0 played, non-zero could not be played.
constexpr std::int32_t kVideoPlayed = 0;
constexpr std::int32_t kVideoNotPlayed = 1;

// Gives the position of a colour mask's lowest set bit, which is the shift that puts a channel in
// place; an empty mask gives 0. For example, a red mask of 0xF800 gives 11.
int MaskShift(std::uint32_t mask)
{
    return mask ? std::countr_zero(mask) : 0;
}

// Gives the width of a channel as its mask's bit count; for example, a green mask of 0x07E0 gives
// 6.
int MaskBits(std::uint32_t mask)
{
    return std::popcount(mask);
}

// Gives the installed device only when it is ready and has screen pixels to write, and null
// otherwise, so that its callers draw nothing rather than write to a missing screen.
render_device* ReadyRenderer()
{
    render_device* renderer = installed_render_device();
    return renderer && renderer->ready && renderer->screen_pixels ? renderer : nullptr;
}

} // namespace

// ---- The player ----

bool VideoInWindow::Open(const char* path, std::string* error)
{
    // Stops any earlier playing first, which releases its sound and sample. A null path is opened
    // as an empty one, so the stream itself reports the failure into `error`.
    Stop();
    m_pStream = platform::VideoStream::open(path ? path : "", error);
    return m_pStream != nullptr;
}

std::int32_t VideoInWindow::Width() const
{
    return m_pStream ? m_pStream->width() : 0;
}

std::int32_t VideoInWindow::Height() const
{
    return m_pStream ? m_pStream->height() : 0;
}

double VideoInWindow::FrameRate() const
{
    return m_pStream ? m_pStream->frame_rate() : 0.0;
}

// On an 8-bit screen the top 5 bits of each channel index the nearest-palette table built by
// Start, so Start must come first. Otherwise each channel is cut to its mask's width and moved to
// its mask's position: on a 5-6-5 screen, r=200 becomes 25<<11 and g=100 becomes 25<<5.
std::uint32_t VideoInWindow::Pack(std::uint8_t r, std::uint8_t g, std::uint8_t b) const
{
    if (m_nPixelBytes == 1)
        return m_Nearest[static_cast<std::size_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))];
    const std::uint8_t c[3] = {r, g, b};
    std::uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        const int bits = MaskBits(m_Masks[i]);
        value |= (static_cast<std::uint32_t>(c[i]) >> (8 - std::min(bits, 8))) << MaskShift(m_Masks[i]);
    }
    return value;
}

// Stopping first makes each start play from the beginning. It returns false, and plays nothing,
// without an open stream or a ready renderer.
bool VideoInWindow::Start()
{
    Stop();
    render_device* renderer = ReadyRenderer();
    if (!m_pStream || !renderer)
        return false;
    // Any depth other than 8 is taken as 2 bytes a pixel; Show then draws nothing unless the
    // screen really is 16-bit.
    m_nPixelBytes = renderer->screen_depth == 8 ? 1 : 2;
    m_Masks[0] = renderer->red_mask;
    m_Masks[1] = renderer->green_mask;
    m_Masks[2] = renderer->blue_mask;
    if (m_nPixelBytes == 1) {
        // The nearest palette entry of every 15-bit colour.
        m_Nearest.assign(32768, 0);
        for (std::uint32_t c = 0; c < 32768; ++c) {
            // Each 5-bit channel is widened back to 8 bits at the middle of its step, so 31
            // becomes 31<<3|4 = 252.
            const int r = static_cast<int>((c >> 10) << 3 | 4), g = static_cast<int>(((c >> 5) & 31) << 3 | 4),
                      b = static_cast<int>((c & 31) << 3 | 4);
            // Because the comparison is strict, a tie keeps the lowest palette index.
            int best = 0, best_d = 1 << 30;
            for (int i = 0; i < 256; ++i) {
                const int dr = r - renderer->palette_rgb[i][0], dg = g - renderer->palette_rgb[i][1],
                          db = b - renderer->palette_rgb[i][2];
                const int d = dr * dr + dg * dg + db * db;
                if (d < best_d) {
                    best_d = d;
                    best = i;
                }
            }
            m_Nearest[c] = static_cast<std::uint8_t>(best);
        }
    }
    // The sample holds one screen pixel per video pixel. NextFrame and Show treat an empty sample
    // as not started.
    m_Sample.assign(static_cast<std::size_t>(Width()) * Height() * m_nPixelBytes, 0);
    m_nFrames = 0;
    // FramesDue counts from this time, and the frame count starts again from zero.
    m_dwStarted = platform::time_get_time();
    m_pStream->start();
    StartSound();
    return true;
}

void VideoInWindow::StartSound()
{
    // Any failure on the way leaves the video playing silent; the picture does not depend on the
    // sound.
    SoundLibrary* sound = TheSoundLibrary();
    if (!sound || !sound->Initialised() || !m_pStream)
        return;
    platform::AudioOutput& output = sound->Output();
    const platform::PcmFormat format = output.format();
    std::vector<std::int16_t> pcm;
    // The whole sound, kept to 60 s, is decoded at once at the output's own rate and channel
    // count, so no conversion is needed at play time.
    if (!m_pStream->decode_sound(format.rate, format.channels, kMaxSoundSeconds, pcm))
        return;
    const platform::PcmFormat mine{format.rate, 16, format.channels};
    const std::uint32_t bytes = static_cast<std::uint32_t>(pcm.size() * sizeof(std::int16_t));
    m_Sound = output.create_buffer(mine, bytes, false);
    if (m_Sound == platform::kNoAudioBuffer)
        return;
    platform::AudioLock lock;
    // If the buffer cannot be locked it is released at once, and the video has no sound.
    if (!output.lock(m_Sound, 0, 0, lock)) {
        output.release(m_Sound);
        m_Sound = platform::kNoAudioBuffer;
        return;
    }
    const auto* src = reinterpret_cast<const std::uint8_t*>(pcm.data());
    // Only the lock's first part is filled, with no more than the decoded bytes.
    std::copy_n(src, std::min<std::size_t>(lock.bytes1, bytes), lock.part1);
    output.unlock(m_Sound, lock);
    // The sound plays once, without looping. Its clock and the video's start together in Start.
    output.play(m_Sound, false);
}

platform::VideoStream::Next VideoInWindow::NextFrame(std::uint32_t wait_ms)
{
    using Next = platform::VideoStream::Next;
    // The check on an empty sample means no frame is decoded before Start or after Stop.
    if (!m_pStream || m_Sample.empty())
        return Next::Failed;
    const Next next = m_pStream->next_frame(m_Frame, wait_ms);
    if (next != Next::Frame)
        return next;
    const std::size_t pixels = static_cast<std::size_t>(Width()) * Height();
    // A decoded frame must be exactly 3 RGB bytes per pixel at the stream's size; any other size
    // counts as a failure.
    if (m_Frame.rgb.size() != pixels * 3)
        return Next::Failed;
    const std::uint8_t* rgb = m_Frame.rgb.data();
    if (m_nPixelBytes == 1) {
        for (std::size_t i = 0; i < pixels; ++i, rgb += 3)
            m_Sample[i] = static_cast<std::uint8_t>(Pack(rgb[0], rgb[1], rgb[2]));
    } else {
        for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
            const std::uint32_t v = Pack(rgb[0], rgb[1], rgb[2]);
            // A 2-byte pixel is stored low byte first.
            m_Sample[2 * i] = static_cast<std::uint8_t>(v);
            m_Sample[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    ++m_nFrames;
    return Next::Frame;
}

std::int64_t VideoInWindow::FramesDue() const
{
    // A stream without a frame rate is timed at 25 frames a second.
    const double rate = FrameRate() > 0.0 ? FrameRate() : 25.0;
    const std::uint32_t elapsed = platform::elapsed_ms(m_dwStarted, platform::time_get_time());
    // Adding 1 makes the first frame due at once. For example, after 1000 ms at 25 fps, 26 frames
    // are due.
    return static_cast<std::int64_t>(static_cast<double>(elapsed) * rate / 1000.0) + 1;
}

void VideoInWindow::Show(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) const
{
    render_device* renderer = ReadyRenderer();
    const std::int32_t w = Width(), h = Height();
    if (!renderer || m_Sample.empty() || right <= left || bottom <= top || w <= 0 || h <= 0 ||
        renderer->screen_depth != m_nPixelBytes * 8)
        return;
    // The sample is scaled to the rectangle by nearest pixel and clipped to the device's drawing
    // area.
    const std::int32_t dw = right - left, dh = bottom - top;
    const std::int32_t x0 = std::max(left, 0), x1 = std::min(right, renderer->draw_width);
    const std::int32_t y0 = std::max(top, 0), y1 = std::min(bottom, renderer->draw_height);
    const std::size_t bpp = static_cast<std::size_t>(m_nPixelBytes);
    for (std::int32_t y = y0; y < y1; ++y) {
        // The source row is found from the offset within the rectangle, so clipping its top still
        // picks the right row.
        const std::int32_t sy = static_cast<std::int32_t>(static_cast<std::int64_t>(y - top) * h / dh);
        std::uint8_t* row = renderer->screen_pixels + static_cast<std::ptrdiff_t>(y) * renderer->back_pitch;
        const std::uint8_t* src = m_Sample.data() + static_cast<std::size_t>(sy) * w * bpp;
        // At equal widths the visible part of the row is copied in one piece.
        if (dw == w) {
            std::copy_n(src + static_cast<std::size_t>(x0 - left) * bpp, static_cast<std::size_t>(x1 - x0) * bpp,
                        row + static_cast<std::size_t>(x0) * bpp);
            continue;
        }
        for (std::int32_t x = x0; x < x1; ++x) {
            // For example, a 320-pixel video in a 640-wide rectangle takes x-left = 101 from
            // source column 101*320/640 = 50.
            const std::int32_t sx = static_cast<std::int32_t>(static_cast<std::int64_t>(x - left) * w / dw);
            std::copy_n(src + static_cast<std::size_t>(sx) * bpp, bpp, row + static_cast<std::size_t>(x) * bpp);
        }
    }
}

void VideoInWindow::Stop()
{
    // The file stays open: the next start plays it from its beginning.
    if (m_pStream)
        m_pStream->stop();
    if (m_Sound != platform::kNoAudioBuffer) {
        if (SoundLibrary* sound = TheSoundLibrary())
            sound->Output().release(m_Sound);
        m_Sound = platform::kNoAudioBuffer;
    }
    // Freeing the sample marks the player as stopped for NextFrame and Show until Start runs
    // again.
    m_Sample.clear();
    m_Sample.shrink_to_fit();
}

// ---- The picture box's two video kinds ----

void PictureBox::OpenVideoInWindow()
{
    // The player is kept in the state Ended until its file has opened.
    m_pVideo = std::make_unique<VideoInWindow>();
    m_pVideo->m_nState = VideoInWindow::kEnded;
    MenuManager* manager = GetMenuManager();
    const std::string folder = manager ? manager->m_MenuFolder : std::string();
    const std::string saved = manager ? manager->m_SavedFolder : std::string();
    bool opened = false;
    {
        // Goes back to the saved folder when the block ends, even when Open throws. It does so
        // only if the menu folder was entered.
        struct Back {
            const std::string& folder;
            bool enter;
            ~Back()
            {
                if (enter)
                    EnterFolder(folder);
            }
        } back{saved, !folder.empty()};
        if (!folder.empty())
            EnterFolder(folder);
        opened = m_pVideo->Open(m_szVideoName);
    }
    if (!opened)
        throw GameError("Video in window file not found");
    // The next paint sees kStart and starts playing.
    m_pVideo->m_nState = VideoInWindow::kStart;
}

void PictureBox::StopVideo()
{
    if (!m_pVideo)
        return;
    // A video stopped while it played starts again when its screen is
    // entered again: nothing of the released sample is used.
    if (m_pVideo->m_nState == VideoInWindow::kPlaying)
        m_pVideo->m_nState = VideoInWindow::kStart;
    m_pVideo->Stop();
}

bool PictureBox::PaintVideoInWindow()
{
    if (!m_pVideo)
        return true;
    using Next = platform::VideoStream::Next;
    // kStart starts the player and falls into kPlaying on success. Every other state stops the
    // player on each paint and draws nothing.
    switch (m_pVideo->m_nState) {
    case VideoInWindow::kStart:
        // The video keeps its own size, its top-left corner at the box's.
        if (m_pVideo->Start())
            m_pVideo->m_nState = VideoInWindow::kPlaying;
        else
            m_pVideo->m_nState = VideoInWindow::kEnded;
        if (m_pVideo->m_nState != VideoInWindow::kPlaying)
            return true;
        [[fallthrough]];
    case VideoInWindow::kPlaying: {
        // The frame due at the time the video has played, as its sound
        // plays it: a paint comes every display frame, faster or slower
        // than the video's frames, so it takes every frame that has come
        // due since the last paint (showing the last of them), or none and
        // shows the one it showed before.
        Next next = Next::Frame;
        const std::int64_t due = m_pVideo->FramesDue();
        // Each call decodes one frame, and the loop ends at the first result that is not a frame.
        // For example, with 26 frames due and 24 shown, it decodes two and shows the second.
        while (next == Next::Frame && m_pVideo->FramesShown() < due)
            next = m_pVideo->NextFrame(kFrameWaitMs);
        const InputManager* input = TheInputManager();
        const bool stop_key = input && input->KeyPressed(kStopWindowKey);
        // A late frame shows the previous sample again once one exists; before the first frame it
        // shows nothing but keeps playing.
        const bool showing = next == Next::Frame || (next == Next::Late && m_pVideo->FramesShown() > 0);
        if (showing && !stop_key)
            m_pVideo->Show(GetLeft(), GetTop(), GetLeft() + m_pVideo->Width(), GetTop() + m_pVideo->Height());
        else if (next != Next::Late || stop_key) {
            m_pVideo->m_nState = VideoInWindow::kEnded;
            m_pVideo->Stop();
        }
        return true;
    }
    default:
        m_pVideo->Stop();
        return true;
    }
}

bool PictureBox::PaintFullScreenVideo()
{
    // Plays the whole video before returning, from the menu folder when one is set, and goes back
    // to the saved folder afterwards.
    MenuManager* manager = GetMenuManager();
    if (manager && !manager->m_MenuFolder.empty()) {
        EnterFolder(manager->m_MenuFolder);
        PlayVideo(m_szVideoName, 640, 480);
        EnterFolder(manager->m_SavedFolder);
    } else {
        PlayVideo(m_szVideoName, 640, 480);
    }
    if (SoundLibrary* sound = TheSoundLibrary())
        sound->SetFormat(22050, 16, 2);
    // Command 0 then leaves the screen, as it does after a scene.
    if (manager)
        manager->ExecuteCommand(0);
    return true;
}

// ---- Full screen ----

namespace {

// The input of a frame of a full-screen video: true when it is to stop
// (Esc down, or the program is quitting).
bool FullScreenVideoStopped()
{
    if (g_bQuit)
        return true;
    // Quitting is checked again after the window's messages are handled, because handling them can
    // set it.
    platform::dispatch_waiting_messages();
    InputManager* input = TheInputManager();
    if (input) {
        input->Poll();
        // Only the key's down bit is tested.
        if (input->m_KeyState[kStopFullScreenKey] & kInputDown)
            return true;
    }
    return g_bQuit != 0;
}

} // namespace

// Draws each frame scaled into (0, 0) to (right, bottom) and blocks until the video ends, fails or
// is stopped.
std::int32_t PlayVideo(const char* file, std::int32_t right, std::int32_t bottom)
{
    VideoInWindow video;
    std::string error;
    if (!video.Open(file, &error)) {
        std::fprintf(stderr, "PlayVideo: %s\n", error.c_str());
        return kVideoNotPlayed;
    }
    if (!video.Start())
        return kVideoNotPlayed;
    render_device* renderer = ReadyRenderer();
    const double rate = video.FrameRate() > 0.0 ? video.FrameRate() : 25.0;
    const std::uint32_t started = platform::real_time_get_time();
    for (std::int64_t n = 0;; ++n) {
        if (FullScreenVideoStopped())
            break;
        const platform::VideoStream::Next next = video.NextFrame(kFrameWaitMs);
        // A late frame is neither shown nor waited for, but it still uses up one frame's slot in
        // the timing below.
        if (next == platform::VideoStream::Next::Late)
            continue;
        if (next != platform::VideoStream::Next::Frame)
            break;
        video.Show(0, 0, right, bottom);
        if (renderer)
            renderer->present();
        // Frames follow at the video's own rate (or the play seam's frames).
        if (ThePlaySeam()) {
            WaitForMenuFrame();
            continue;
        }
        // The time at which frame n+1 is due: at 25 fps, frame 0 is followed by a wait until 40
        // ms.
        const auto due = static_cast<std::uint32_t>(static_cast<double>(n + 1) * 1000.0 / rate);
        const std::uint32_t spent = platform::elapsed_ms(started, platform::real_time_get_time());
        // When playing runs behind, nothing is skipped; the next frame simply follows at once.
        if (spent < due)
            platform::sleep_ms(due - spent);
    }
    // The sound is released here, and the result counts as played however the loop ended.
    video.Stop();
    return kVideoPlayed;
}
