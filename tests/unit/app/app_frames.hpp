#pragma once
// The shell as the window drives it: frames painted into an image 16 ms apart, and a connection
// left to settle.

#include <QImage>
#include <QPainter>
#include <chrono>

#include "app/remote_app.hpp"
#include "support/eventually.hpp"

namespace remote::testing {

// Paints one frame of `app` into `image`, 16 ms after the frame before (`now` moves on).
inline void paint_frame(RemoteApp& app, QImage& image, orvo_ui::text_render::TextRenderer& text,
                        std::chrono::steady_clock::time_point& now) {
    now += std::chrono::milliseconds(16);
    QPainter painter(&image);
    orvo_ui::Canvas canvas(painter);
    orvo_ui::Frame frame{canvas, text, now};
    app.paint(frame);
}

// Connects `id` and polls the live session until it has left Connecting (at most 20 s).
inline ::testing::AssertionResult connect_and_settle(RemoteApp& app, const Uuid& id) {
    app.handle(msg::Connect{id});
    return test_support::eventually(
        [&] {
            if (app.session_status() != SessionStatus::connecting()) {
                return true;
            }
            app.poll_live_session();
            return false;
        },
        std::chrono::seconds(20));
}

}  // namespace remote::testing
