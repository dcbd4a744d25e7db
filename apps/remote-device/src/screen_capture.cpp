#include "screen_capture.hpp"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace remote::device_agent {
namespace {

template <class T>
struct FreeReply {
    void operator()(T* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

struct ScreenFormat {
    xcb_window_t root = 0;
    PixelLayout layout = PixelLayout::Bgrx;
};

std::variant<ScreenFormat, std::string> screen_format(xcb_connection_t* connection,
                                                      int screen_number) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return std::string("the display has no screen ") + std::to_string(screen_number);
    }
    const xcb_screen_t* screen = screens.data;
    int bits_per_pixel = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth) {
            bits_per_pixel = f.data->bits_per_pixel;
        }
    }
    const xcb_visualtype_t* visual = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem > 0; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual) {
                visual = v.data;
            }
        }
    }
    const bool true_colour = visual != nullptr && visual->red_mask == 0xff0000 &&
                             visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
    if (screen->root_depth != 24 || bits_per_pixel != 32 || !true_colour) {
        return "unsupported X screen format: depth " + std::to_string(screen->root_depth) + ", " +
               std::to_string(bits_per_pixel) +
               " bits per pixel (only 24-bit true colour in 32 bits is shared)";
    }
    return ScreenFormat{screen->root, setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST
                                          ? PixelLayout::Bgrx
                                          : PixelLayout::Xrgb};
}

bool shm_available(xcb_connection_t* connection) {
    const auto* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (extension == nullptr || !extension->present) {
        return false;
    }
    Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    return version != nullptr;
}

}  // namespace

Rgb CapturedFrame::pixel(std::uint32_t x, std::uint32_t y) const {
    const std::uint8_t* p = bytes.data() + y * stride + std::size_t{x} * 4;
    return layout == PixelLayout::Bgrx ? Rgb{p[2], p[1], p[0]} : Rgb{p[1], p[2], p[3]};
}

struct ScreenCapture::State {
    xcb_connection_t* connection = nullptr;
    ScreenFormat format;
    Size size;
    bool shm = false;
    // The shared segment, attached on both sides; sized for the largest screen seen.
    xcb_shm_seg_t segment = 0;
    std::uint8_t* shared = nullptr;
    std::size_t shared_size = 0;
    // The last GetImage reply, whose data the frame points into.
    Reply<xcb_get_image_reply_t> image;

    ~State() {
        release_segment();
        if (connection != nullptr) {
            xcb_disconnect(connection);
        }
    }

    void release_segment() {
        if (shared != nullptr) {
            xcb_shm_detach(connection, segment);
            xcb_flush(connection);
            ::shmdt(shared);
            shared = nullptr;
            shared_size = 0;
        }
    }

    // A segment of at least `bytes`, attached by the server; false when the server cannot
    // attach it (it runs on another machine, or refuses).
    bool ensure_segment(std::size_t bytes) {
        if (shared != nullptr && shared_size >= bytes) {
            return true;
        }
        release_segment();
        const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) {
            return false;
        }
        void* address = ::shmat(id, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            ::shmctl(id, IPC_RMID, nullptr);
            return false;
        }
        segment = xcb_generate_id(connection);
        Reply<xcb_generic_error_t> error(xcb_request_check(
            connection,
            xcb_shm_attach_checked(connection, segment, static_cast<std::uint32_t>(id), 0)));
        // Marked for removal now: the segment goes away with the last process that holds it,
        // even when this one is killed.
        ::shmctl(id, IPC_RMID, nullptr);
        if (error != nullptr) {
            ::shmdt(address);
            return false;
        }
        shared = static_cast<std::uint8_t*>(address);
        shared_size = bytes;
        return true;
    }

    std::optional<CapturedFrame> grab_shared() {
        const std::size_t bytes = std::size_t{size.width} * size.height * 4;
        if (!ensure_segment(bytes)) {
            return std::nullopt;
        }
        Reply<xcb_generic_error_t> error;
        xcb_generic_error_t* raw = nullptr;
        Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            connection,
            xcb_shm_get_image(connection, format.root, 0, 0, static_cast<std::uint16_t>(size.width),
                              static_cast<std::uint16_t>(size.height), ~0u,
                              XCB_IMAGE_FORMAT_Z_PIXMAP, segment, 0),
            &raw));
        error.reset(raw);
        if (reply == nullptr) {
            return std::nullopt;
        }
        return CapturedFrame{size, std::size_t{size.width} * 4, format.layout, {shared, bytes}};
    }

    std::variant<CapturedFrame, std::string> grab_plain() {
        xcb_generic_error_t* raw = nullptr;
        image.reset(
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, format.root, 0,
                                              0, static_cast<std::uint16_t>(size.width),
                                              static_cast<std::uint16_t>(size.height), ~0u),
                                &raw));
        Reply<xcb_generic_error_t> error(raw);
        const std::size_t bytes = std::size_t{size.width} * size.height * 4;
        if (image == nullptr ||
            static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < bytes) {
            return std::string("the X server did not return the screen's picture");
        }
        return CapturedFrame{size,
                             std::size_t{size.width} * 4,
                             format.layout,
                             {xcb_get_image_data(image.get()), bytes}};
    }

    bool read_size() {
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, format.root), nullptr));
        if (geometry == nullptr) {
            return false;
        }
        size = Size{geometry->width, geometry->height};
        return true;
    }
};

std::variant<ScreenCapture, std::string> ScreenCapture::open(const std::string& display,
                                                             bool try_shared_memory) {
    auto state = std::make_unique<State>();
    int screen_number = 0;
    state->connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number);
    if (xcb_connection_has_error(state->connection) != 0) {
        const char* shown = display.empty() ? std::getenv("DISPLAY") : display.c_str();
        return std::string("cannot open the X display ") + (shown ? shown : "(DISPLAY is not set)");
    }
    auto format = screen_format(state->connection, screen_number);
    if (auto* problem = std::get_if<std::string>(&format)) {
        return *problem;
    }
    state->format = std::get<ScreenFormat>(format);
    if (!state->read_size()) {
        return std::string("cannot read the size of the X screen");
    }
    state->shm = try_shared_memory && shm_available(state->connection) &&
                 state->ensure_segment(std::size_t{state->size.width} * state->size.height * 4);
    return ScreenCapture(std::move(state));
}

ScreenCapture::ScreenCapture(std::unique_ptr<State> state) : state_(std::move(state)) {}
ScreenCapture::ScreenCapture(ScreenCapture&&) noexcept = default;
ScreenCapture& ScreenCapture::operator=(ScreenCapture&&) noexcept = default;
ScreenCapture::~ScreenCapture() = default;

std::variant<CapturedFrame, std::string> ScreenCapture::grab() {
    if (xcb_connection_has_error(state_->connection) != 0 || !state_->read_size()) {
        return std::string("the X display closed");
    }
    if (state_->shm) {
        if (auto frame = state_->grab_shared()) {
            return *frame;
        }
        // The server stopped honouring the segment; GetImage still works.
        state_->release_segment();
        state_->shm = false;
    }
    return state_->grab_plain();
}

bool ScreenCapture::shared_memory() const {
    return state_->shm;
}

Size ScreenCapture::screen_size() const {
    return state_->size;
}

}  // namespace remote::device_agent
