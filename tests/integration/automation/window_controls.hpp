#pragma once
// Where a control of the real window lies: the same application code in the same state and
// window size, painted offscreen with the same fonts, and the centre of the first hit region
// whose message `is` accepts.

#include <QImage>
#include <QPainter>

#include <chrono>
#include <optional>

#include "app/remote_app.hpp"

namespace remote::testing {

inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 800;

template <class Is>
std::optional<orvo_ui::Point> control_centre(RemoteApp& app, Is&& is) {
    orvo_ui::text_render::TextRenderer text;
    app.layout(orvo_ui::Rect::from_xywh(0, 0, kWindowWidth, kWindowHeight), orvo_ui::Point{0, 0});
    QImage image(kWindowWidth, kWindowHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    orvo_ui::Canvas canvas(painter);
    orvo_ui::Frame frame{canvas, text, std::chrono::steady_clock::now()};
    app.paint(frame);
    for (const auto& r : app.chrome.hit_regions) {
        if (is(r.message)) {
            return orvo_ui::Point{(r.rect.left + r.rect.right) / 2,
                                  (r.rect.top + r.rect.bottom) / 2};
        }
    }
    return std::nullopt;
}

}  // namespace remote::testing
