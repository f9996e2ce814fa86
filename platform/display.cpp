/*
 * Implements the display service over a process-wide DisplayDescription that each opened
 * DisplayDriver copies into its own DriverState, and answers every mode, device and memory query
 * from that copy. The driver state is shared through shared_ptr, so surfaces and devices keep it
 * after the driver object is gone. A Device3D and the viewports and materials it makes share one
 * DeviceShared block under its mutex, holding the viewport list, the current viewport and the
 * material colours by handle; each destructor takes itself out of that block. Almost every
 * operation asks take_fault first, so a test can force Failed before any state changes.
 */
#include "platform/display.h"
#include "platform/device3d_raster.h"

#include <algorithm>
#include <mutex>

#include "platform/fault_seam.h"

#include "display_state.h"

namespace platform {

namespace {

// Guards the installed description: setting it and copying it out both hold this lock, so a reader
// never sees a half-assigned description.
std::mutex g_description_mutex;

DisplayDescription& installed_description()
{
    // Built from the default on first use and never freed, so it is not destroyed during static
    // destruction at exit.
    static DisplayDescription* description = new DisplayDescription(default_display_description());
    return *description;
}

// The colour layouts that pack_rgb can pack; Indexed8 and Depth16 are not among them.
bool is_16_bit_colour(PixelLayout layout)
{
    return layout == PixelLayout::Rgb565 || layout == PixelLayout::Rgb555 || layout == PixelLayout::Bgr565 ||
           layout == PixelLayout::Argb4444;
}

// The raw value of a colour 0xRRGGBB in a layout (alpha full).
std::uint32_t pack_rgb(PixelLayout layout, std::uint32_t rgb)
{
    // Example: 0xFF8040 gives r = 0xFF, g = 0x80, b = 0x40.
    const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    switch (layout) {
    // Keeps the top 5, 6 and 5 bits: with the example above, 31 << 11 | 32 << 5 | 8 = 0xFC08.
    case PixelLayout::Rgb565: return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case PixelLayout::Bgr565: return (b >> 3) << 11 | (g >> 2) << 5 | (r >> 3);
    case PixelLayout::Rgb555: return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    // The alpha nibble is always 0xF, so every packed 4444 colour is opaque.
    case PixelLayout::Argb4444: return 0xF000u | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4);
    // Indexed8 and Depth16 have no colour components to pack, so they give 0.
    default: return 0;
    }
}

bool lists_depth(const std::vector<int>& depths, int depth)
{
    return std::find(depths.begin(), depths.end(), depth) != depths.end();
}

} // namespace

// Fields not set for a layout keep their defaults, so Indexed8 and Depth16 have all colour masks
// 0.
PixelMasks pixel_masks(PixelLayout layout)
{
    PixelMasks m;
    switch (layout) {
    case PixelLayout::Indexed8: m.bits = 8; m.palettised = true; m.index_bits = 8; break;
    case PixelLayout::Rgb565: m.bits = 16; m.red = 0xF800; m.green = 0x07E0; m.blue = 0x001F; break;
    case PixelLayout::Rgb555: m.bits = 16; m.red = 0x7C00; m.green = 0x03E0; m.blue = 0x001F; break;
    // Bgr565 holds red in the low five bits and blue in the top five.
    case PixelLayout::Bgr565: m.bits = 16; m.red = 0x001F; m.green = 0x07E0; m.blue = 0xF800; break;
    case PixelLayout::Argb4444:
        m.bits = 16; m.alpha = 0xF000; m.red = 0x0F00; m.green = 0x00F0; m.blue = 0x000F; break;
    case PixelLayout::Depth16: m.bits = 16; m.depth = true; break;
    }
    return m;
}

std::uint16_t pack_colour(std::uint32_t bgr, PixelLayout layout)
{
    // Swaps the low and high bytes: 0x004080FF becomes 0xFF8040 before packing; anything in the
    // top byte is dropped.
    const std::uint32_t rgb = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    return static_cast<std::uint16_t>(pack_rgb(layout, rgb));
}

int bytes_per_pixel(PixelLayout layout)
{
    // Every layout except Indexed8 is 16 bits wide.
    return layout == PixelLayout::Indexed8 ? 1 : 2;
}

DisplayDescription default_display_description()
{
    DisplayDescription d;
    d.driver_name = "Primary Display Driver";
    // The size comes from the system metrics, but the depth is always recorded as 16.
    d.desktop = {get_system_metric(SM_CXSCREEN), get_system_metric(SM_CYSCREEN), 16};
    // Nine modes in order: 320x200x8, then the four sizes at 8 bits, then the same four at 16.
    d.modes.push_back({320, 200, 8});
    static constexpr int kSizes[][2] = {{512, 384}, {640, 480}, {800, 600}, {1024, 768}};
    for (int depth : {8, 16})
        for (const auto& size : kSizes)
            d.modes.push_back({size[0], size[1], depth});
    // The desktop, for a window: frames of 16 bits are what windows take.
    const bool listed = std::any_of(d.modes.begin(), d.modes.end(), [&](const DisplayModeInfo& m) {
        return m.width == d.desktop.width && m.height == d.desktop.height && m.depth == d.desktop.depth;
    });
    // Appended only when the desktop is not already listed: a 1920x1080 desktop becomes a tenth
    // mode, a 1024x768 one does not.
    if (!listed)
        d.modes.push_back(d.desktop);

    DeviceInfo device;
    device.name = "Torvane 3D";
    device.description = "Torvane rasteriser, RGB";
    device.hardware = true;
    // 2 is RGB, as DeviceInfo's comment gives it.
    device.colour_model = 2;
    // create_device looks for 16 in this list before it makes a device.
    device.render_depths = {16};
    device.depth_buffer_depths = {16};
    device.compare_less = true;
    device.compare_less_equal = true;
    device.perspective_textures = true;
    device.clipping = true;
    device.stippled_alpha = true;
    // Destination blends get the same four factors.
    device.source_blends = kBlendZero | kBlendOne | kBlendSourceAlpha | kBlendInverseSourceAlpha;
    device.destination_blends = device.source_blends;
    device.texture_blends = kTextureBlendModulate | kTextureBlendModulateAlpha;
    device.max_vertex_count = 0xFFFF;
    d.devices.push_back(device);

    d.texture_formats = {PixelLayout::Rgb565, PixelLayout::Rgb555, PixelLayout::Argb4444};
    // 16 MiB; the texture budget is set to the same figure.
    d.video_memory = 16u * 1024u * 1024u;
    d.texture_memory = d.video_memory;
    d.dac_bits = 8;
    return d;
}

void set_display_description(const DisplayDescription& description)
{
    std::lock_guard lock(g_description_mutex);
    // Only drivers opened after this call see the new description; open ones keep their copy.
    installed_description() = description;
}

void reset_display_description()
{
    set_display_description(default_display_description());
}

DisplayDescription current_display_description()
{
    std::lock_guard lock(g_description_mutex);
    return installed_description();
}

// ---- The driver ----------------------------------------------------------------

DisplayResult DisplayDriver::list_drivers(std::vector<std::string>& names)
{
    names.clear();
    // The list is cleared before the fault check, so a failure leaves it empty.
    if (take_fault(Fault::DisplayDriverList))
        return DisplayResult::Failed;
    names.push_back(current_display_description().driver_name);
    return DisplayResult::Ok;
}

std::unique_ptr<DisplayDriver> DisplayDriver::open()
{
    if (take_fault(Fault::DisplayOpen))
        return nullptr;
    // The constructor is private, so the object is made with new here rather than through
    // std::make_unique.
    std::unique_ptr<DisplayDriver> driver(new DisplayDriver);
    // Shared ownership lets surfaces and devices keep the state after this driver is destroyed.
    driver->state_ = std::make_shared<DriverState>();
    driver->state_->description = current_display_description();
    // A new driver starts in the desktop mode.
    driver->state_->mode = driver->state_->description.desktop;
    return driver;
}

// A driver that goes gives the display back (this cannot be refused).
DisplayDriver::~DisplayDriver()
{
    // Only the window and mode are given back; surfaces keep the state alive through their own
    // references.
    if (state_->exclusive_window)
        set_window_full_screen(state_->exclusive_window, false);
    state_->exclusive = false;
    state_->exclusive_window = {};
    state_->mode = state_->description.desktop;
}

const std::string& DisplayDriver::name() const
{
    return state_->description.driver_name;
}

DisplayResult DisplayDriver::desktop_mode(DisplayModeInfo& mode) const
{
    if (take_fault(Fault::DisplayDesktopMode))
        return DisplayResult::Failed;
    mode = state_->description.desktop;
    return DisplayResult::Ok;
}

DisplayResult DisplayDriver::list_modes(std::vector<DisplayModeInfo>& modes) const
{
    modes.clear();
    if (take_fault(Fault::DisplayModeList))
        return DisplayResult::Failed;
    modes = state_->description.modes;
    return DisplayResult::Ok;
}

DisplayResult DisplayDriver::list_devices(std::vector<DeviceInfo>& devices) const
{
    devices.clear();
    if (take_fault(Fault::DisplayDeviceList))
        return DisplayResult::Failed;
    devices = state_->description.devices;
    return DisplayResult::Ok;
}

int DisplayDriver::dac_bits() const
{
    return state_->description.dac_bits;
}

DisplayResult DisplayDriver::free_video_memory(std::uint64_t& bytes) const
{
    // Zeroed first, so a failed query reports 0 bytes.
    bytes = 0;
    if (take_fault(Fault::DisplayMemoryQuery))
        return DisplayResult::Failed;
    // The budgets are read under the state's mutex.
    std::lock_guard lock(state_->mutex);
    bytes = state_->free_video();
    return DisplayResult::Ok;
}

DisplayResult DisplayDriver::free_texture_memory(std::uint64_t& bytes) const
{
    bytes = 0;
    if (take_fault(Fault::DisplayMemoryQuery))
        return DisplayResult::Failed;
    std::lock_guard lock(state_->mutex);
    bytes = state_->free_texture();
    return DisplayResult::Ok;
}

DisplayResult DisplayDriver::set_exclusive(WindowHandle window, bool exclusive)
{
    if (take_fault(Fault::DisplayExclusive))
        return DisplayResult::Failed;
    // Only taking the display needs a live window; giving it back takes any handle.
    if (exclusive && !is_window(window))
        return DisplayResult::InvalidArgument;
    // A different window that held the display is taken out of full screen first, so at most one
    // window is full screen through this driver.
    if (state_->exclusive_window && state_->exclusive_window != window)
        set_window_full_screen(state_->exclusive_window, false);
    state_->exclusive = exclusive;
    state_->exclusive_window = exclusive ? window : WindowHandle{};
    set_window_full_screen(window, exclusive);
    // The whole display is the window's: it shows, whatever it was before.
    if (exclusive && !is_window_visible(window))
        show_window(window, SW_SHOWNORMAL);
    // Giving the display back also returns to the desktop mode; taking it keeps the current mode
    // until set_mode.
    if (!exclusive)
        state_->mode = state_->description.desktop;
    return DisplayResult::Ok;
}

bool DisplayDriver::exclusive() const
{
    return state_->exclusive;
}

DisplayResult DisplayDriver::set_mode(const DisplayModeInfo& mode)
{
    if (take_fault(Fault::DisplayModeSet))
        return DisplayResult::Failed;
    const auto& modes = state_->description.modes;
    const bool listed = std::any_of(modes.begin(), modes.end(), [&](const DisplayModeInfo& m) {
        return m.width == mode.width && m.height == mode.height && m.depth == mode.depth;
    });
    // The mode must match a listed one exactly and the driver must be exclusive: 640x480x16 is
    // taken, 640x480x32 is refused.
    if (!state_->exclusive || !listed)
        return DisplayResult::InvalidArgument;
    state_->mode = mode;
    // The window takes the mode's size; full screen shows it scaled.
    const WindowHandle window = state_->exclusive_window;
    // The exclusive window's client area takes the mode's size.
    set_client_size(window, mode.width, mode.height, true);
    return DisplayResult::Ok;
}

DisplayResult DisplayDriver::restore_mode()
{
    if (take_fault(Fault::DisplayModeSet))
        return DisplayResult::Failed;
    // Only the recorded mode changes; the window keeps the size set_mode gave it.
    state_->mode = state_->description.desktop;
    return DisplayResult::Ok;
}

DisplayModeInfo DisplayDriver::current_mode() const
{
    return state_->mode;
}

DisplayResult DisplayDriver::create_palette(const std::uint32_t* entries, std::shared_ptr<Palette>& out)
{
    out.reset();
    if (take_fault(Fault::PaletteCreate))
        return DisplayResult::Failed;
    // A null entries pointer gives a palette of all zeros.
    out = std::make_shared<Palette>(entries);
    return DisplayResult::Ok;
}

void DisplayDriver::lose_surfaces()
{
    std::lock_guard lock(state_->mutex);
    // Only surfaces in video memory are marked; system memory surfaces keep their pixels.
    for (Surface* s : state_->surfaces)
        if (s->place_ == MemoryPlace::Video)
            s->lost_ = true;
}

// ---- Palettes --------------------------------------------------------------------

Palette::Palette(const std::uint32_t* entries)
{
    // Exactly 256 entries are read, and the top byte of each is dropped.
    if (entries)
        for (int i = 0; i < 256; ++i)
            entries_[i] = entries[i] & 0xFFFFFFu;
}

DisplayResult Palette::set_entries(int first, int count, const std::uint32_t* entries)
{
    if (take_fault(Fault::PaletteSet))
        return DisplayResult::Failed;
    // Written as count > 256 - first so that first + count cannot overflow: first 250 takes a
    // count of up to 6, and a first above 256 is refused even with count 0.
    if (!entries || first < 0 || count < 0 || count > 256 - first)
        return DisplayResult::InvalidArgument;
    for (int i = 0; i < count; ++i)
        entries_[first + i] = entries[i] & 0xFFFFFFu;
    return DisplayResult::Ok;
}

// ---- The 3D device -----------------------------------------------------------------

DisplayResult DisplayDriver::open_3d()
{
    if (take_fault(Fault::Display3DOpen))
        return DisplayResult::Failed;
    // Only a flag; create_device refuses every request until it is set.
    state_->three_d_open = true;
    return DisplayResult::Ok;
}

DisplayResult DisplayDriver::create_device(const std::string& name, Surface& target, std::unique_ptr<Device3D>& out)
{
    out.reset();
    if (take_fault(Fault::DeviceCreate))
        return DisplayResult::Failed;
    if (!state_->three_d_open)
        return DisplayResult::InvalidArgument;
    const auto& devices = state_->description.devices;
    const auto found =
        std::find_if(devices.begin(), devices.end(), [&](const DeviceInfo& d) { return d.name == name; });
    // The target must be Rgb565, Rgb555 or Bgr565, and the device must list 16 among its render
    // depths.
    if (found == devices.end() || !is_16_bit_colour(target.layout()) || target.layout() == PixelLayout::Argb4444 ||
        !lists_depth(found->render_depths, 16))
        return DisplayResult::InvalidArgument;
    // A hardware device refuses a target in system memory.
    if (found->hardware && target.place() != MemoryPlace::Video)
        return DisplayResult::InvalidArgument;
    out.reset(new Device3D);
    // Each device gets its own DeviceShared, so a viewport made by another device is refused by
    // add_viewport.
    out->driver_ = state_;
    out->shared_ = std::make_shared<DeviceShared>();
    // The target's size is kept for set_rect's bounds check.
    out->shared_->target_width = target.width();
    out->shared_->target_height = target.height();
    out->info_ = *found;
    // A raw pointer: the target has to outlive the device.
    out->target_ = &target;
    return DisplayResult::Ok;
}

Device3D::~Device3D()
{
    // Viewports and materials may outlive the device; clearing the list and the current viewport
    // leaves them nothing of the device to reach.
    std::lock_guard lock(shared_->mutex);
    shared_->device_alive = false;
    shared_->viewports.clear();
    shared_->current = nullptr;
}

DisplayResult Device3D::texture_formats(std::vector<PixelLayout>& formats) const
{
    formats.clear();
    if (take_fault(Fault::DeviceTextureFormats))
        return DisplayResult::Failed;
    formats = driver_->description.texture_formats;
    return DisplayResult::Ok;
}

DisplayResult Device3D::create_viewport(std::unique_ptr<Viewport>& out)
{
    out.reset();
    if (take_fault(Fault::ViewportCreate))
        return DisplayResult::Failed;
    out.reset(new Viewport);
    out->shared_ = shared_;
    return DisplayResult::Ok;
}

DisplayResult Device3D::add_viewport(Viewport& viewport)
{
    if (take_fault(Fault::ViewportAdd))
        return DisplayResult::Failed;
    std::lock_guard lock(shared_->mutex);
    // A viewport made by another device holds a different shared block.
    if (viewport.shared_ != shared_)
        return DisplayResult::InvalidArgument;
    // Adding a viewport twice leaves one entry.
    if (!shared_->added(&viewport))
        shared_->viewports.push_back(&viewport);
    return DisplayResult::Ok;
}

void Device3D::delete_viewport(Viewport& viewport)
{
    std::lock_guard lock(shared_->mutex);
    auto& list = shared_->viewports;
    // Deleting a viewport that was never added does nothing; the viewport itself lives on and can
    // be added again.
    list.erase(std::remove(list.begin(), list.end(), &viewport), list.end());
    if (shared_->current == &viewport)
        shared_->current = nullptr;
}

DisplayResult Device3D::set_current_viewport(Viewport& viewport)
{
    if (take_fault(Fault::DeviceViewport))
        return DisplayResult::Failed;
    std::lock_guard lock(shared_->mutex);
    if (!shared_->added(&viewport))
        return DisplayResult::InvalidArgument;
    shared_->current = &viewport;
    return DisplayResult::Ok;
}

const Viewport* Device3D::current_viewport() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->current;
}

DisplayResult Device3D::create_material(std::unique_ptr<Material>& out)
{
    out.reset();
    if (take_fault(Fault::MaterialCreate))
        return DisplayResult::Failed;
    out.reset(new Material);
    out->shared_ = shared_;
    std::lock_guard lock(shared_->mutex);
    // Handles count up from next_handle under the mutex; a new material's colour is 0.
    out->handle_ = shared_->next_handle++;
    shared_->material_colours[out->handle_] = 0;
    return DisplayResult::Ok;
}

std::uint32_t Device3D::material_colour(std::uint32_t handle) const
{
    std::lock_guard lock(shared_->mutex);
    const auto it = shared_->material_colours.find(handle);
    // An unknown or released handle reads as 0, the same value as black.
    return it == shared_->material_colours.end() ? 0 : it->second;
}

DisplayResult Device3D::clear(bool target, bool depth)
{
    if (take_fault(Fault::DeviceClear))
        return DisplayResult::Failed;
    // Triangles queued before the clear are drawn first, so the target follows the order of the
    // calls.
    if (!raster_->empty()) {
        const DisplayResult drawn = draw_queued();
        if (drawn != DisplayResult::Ok)
            return drawn;
    }
    PixelRect rect;
    std::uint32_t colour = 0;
    {
        // The rectangle and colour are copied under the mutex; the fills run after it is released.
        std::lock_guard lock(shared_->mutex);
        if (!shared_->current)
            return DisplayResult::InvalidArgument;
        rect = shared_->current->rect_;
        // A background whose material was released clears to 0.
        const auto it = shared_->material_colours.find(shared_->current->background_);
        colour = it == shared_->material_colours.end() ? 0 : it->second;
    }
    if (target) {
        // The material colour is 0xRRGGBB, packed into the target's layout.
        const DisplayResult r = target_->fill(&rect, pack_rgb(target_->layout(), colour));
        if (r != DisplayResult::Ok)
            return r;
    }
    if (depth && target_->depth_buffer()) {
        Surface& z = *target_->depth_buffer();
        // The Z-buffer may be smaller than the target, so the right and bottom edges are cut to
        // its size.
        rect.right = std::min(rect.right, z.width());
        rect.bottom = std::min(rect.bottom, z.height());
        // 0xFFFF is the farthest depth.
        return z.fill(&rect, 0xFFFF);
    }
    return DisplayResult::Ok;
}

Viewport::~Viewport()
{
    std::lock_guard lock(shared_->mutex);
    auto& list = shared_->viewports;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (shared_->current == this)
        shared_->current = nullptr;
}

DisplayResult Viewport::set_rect(const PixelRect& rect)
{
    if (take_fault(Fault::DeviceViewport))
        return DisplayResult::Failed;
    std::lock_guard lock(shared_->mutex);
    if (!shared_->added(this))
        return DisplayResult::InvalidArgument;
    // The rectangle must lie inside the target and have a positive size: on a 640x480 target
    // {0,0,640,480} is taken, {0,0,641,480} and {10,10,10,20} are not.
    if (rect.left < 0 || rect.top < 0 || rect.right > shared_->target_width ||
        rect.bottom > shared_->target_height || rect.width() <= 0 || rect.height() <= 0)
        return DisplayResult::InvalidArgument;
    rect_ = rect;
    return DisplayResult::Ok;
}

DisplayResult Viewport::set_background(std::uint32_t material_handle)
{
    if (take_fault(Fault::ViewportBackground))
        return DisplayResult::Failed;
    std::lock_guard lock(shared_->mutex);
    // Only a live material of this viewport's device is accepted.
    if (!shared_->material_colours.count(material_handle))
        return DisplayResult::InvalidArgument;
    background_ = material_handle;
    return DisplayResult::Ok;
}

Material::~Material()
{
    std::lock_guard lock(shared_->mutex);
    // Viewports whose background was this handle then clear to 0.
    shared_->material_colours.erase(handle_);
}

DisplayResult Material::set_colour(std::uint32_t rgb)
{
    if (take_fault(Fault::DeviceBackground))
        return DisplayResult::Failed;
    std::lock_guard lock(shared_->mutex);
    // The top byte is dropped, as in the palette.
    shared_->material_colours[handle_] = rgb & 0xFFFFFFu;
    return DisplayResult::Ok;
}

DisplayResult Material::get_handle(std::uint32_t& handle) const
{
    // Zeroed first, so a failed call reports handle 0.
    handle = 0;
    if (take_fault(Fault::MaterialHandle))
        return DisplayResult::Failed;
    handle = handle_;
    return DisplayResult::Ok;
}

// ---- Clippers ----------------------------------------------------------------------

DisplayResult DisplayDriver::create_clipper(std::shared_ptr<Clipper>& out)
{
    out.reset();
    if (take_fault(Fault::ClipperCreate))
        return DisplayResult::Failed;
    out.reset(new Clipper);
    return DisplayResult::Ok;
}

DisplayResult Clipper::set_window(WindowHandle window)
{
    if (take_fault(Fault::ClipperWindow))
        return DisplayResult::Failed;
    // A clipper is made without a window; the window is only checked here.
    if (!is_window(window))
        return DisplayResult::InvalidArgument;
    window_ = window;
    return DisplayResult::Ok;
}

} // namespace platform
