// The session view against a real Xvnc: a frame drawn offscreen shows the server's root colour
// where the view says it drew the desktop, and a click at a window position moves the server's
// pointer to the framebuffer pixel under it, with the picture fit-scaled and at 1:1.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "app/remote_app.hpp"
#include "integration/rfb/xvnc_server.hpp"
#include "support/env_override.hpp"
#include "support/eventually.hpp"
#include "support/qt_app.hpp"

namespace remote {
namespace {

using namespace std::chrono_literals;
using orvo_ui::Point;
using orvo_ui::Rect;

constexpr int kFbWidth = 640;
constexpr int kFbHeight = 400;

class VncView : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::ensure_qt_app();
        ASSERT_TRUE(server.ready());
        const auto [status, out] = server.run_x("xsetroot -solid '#3366cc'");
        ASSERT_EQ(status, 0) << "xsetroot failed: " << out;
        env.set("REMOTE_LIVE_SESSIONS", "1");
        env.set("REMOTE_VNC_PASSWORD", std::nullopt);
        text.emplace();

        ConnectionProfile p;
        p.id = Uuid::random_v4();
        p.name = "xvnc";
        p.kind = ConnectionKind::Vnc;
        p.host = "127.0.0.1";
        p.port = server.port();
        p.auth = AuthMethod::Password;
        app = std::make_unique<RemoteApp>(std::vector<ConnectionProfile>{p},
                                          std::vector<DeviceEntry>{});
        app->set_reduce_motion(true);
        app->layout(Rect::from_xywh(0, 0, 1280, 800), Point{0, 0});
        app->start_session(p.id);
        ASSERT_TRUE(app->model.view.is<AppView::Session>());
    }

    void paint() {
        QPainter painter(&image);
        orvo_ui::Canvas canvas(painter);
        orvo_ui::Frame frame{canvas, *text, std::chrono::steady_clock::now()};
        app->paint(frame);
    }

    QColor centre_pixel() const {
        const Rect r = *app->slot.surface_rect;
        return image.pixelColor(static_cast<int>((r.left + r.right) / 2),
                                static_cast<int>((r.top + r.bottom) / 2));
    }

    // Paints frames, as the window would, until the desktop's root colour shows at the centre
    // of the recorded surface.
    ::testing::AssertionResult paint_until_root_colour_shows() {
        return test_support::eventually(
            [&] {
                paint();
                return app->slot.surface_rect && centre_pixel() == QColor(0x33, 0x66, 0xcc);
            },
            20s, 20ms);
    }

    // Clicks in the window at the centre of framebuffer pixel (x, y) as the surface shows it,
    // and waits for the server's pointer to arrive there.
    void click_reaches(int x, int y) {
        const Rect r = *app->slot.surface_rect;
        const Point at{r.left + (x + 0.5) * r.width() / kFbWidth,
                       r.top + (y + 0.5) * r.height() / kFbHeight};
        app->input_event(orvo_ui::PointerMoved{at});
        app->input_event(orvo_ui::PointerButtonEvent{at, orvo_ui::PointerButton::Left, true, {}});
        app->input_event(orvo_ui::PointerButtonEvent{at, orvo_ui::PointerButton::Left, false, {}});
        std::optional<std::pair<int, int>> seen;
        if (test_support::eventually(
                [&] {
                    seen = server.pointer();
                    return seen == std::pair{x, y};
                },
                10s, 50ms)) {
            return;
        }
        ADD_FAILURE() << "the server's pointer stayed at " << (seen ? seen->first : -1) << ", "
                      << (seen ? seen->second : -1) << " instead of " << x << ", " << y;
    }

    rfb::testing::XvncServer server{"None", "", kFbWidth, kFbHeight};
    test_support::EnvOverride env;
    std::optional<orvo_ui::text_render::TextRenderer> text;
    std::unique_ptr<RemoteApp> app;
    QImage image{1280, 800, QImage::Format_ARGB32_Premultiplied};
};

TEST_F(VncView, TheDesktopShowsWhereItIsRecordedAndClicksLandOnItsPixelsAtFitAndOneToOne) {
    struct Case {
        const char* name;
        bool fit;
        // The content area lies right of the 64-pixel rail and below the 48-pixel header:
        // 1216 × 752. Fit: scale min(1216 / 640, 752 / 400) = 1.88, centred across.
        Rect expected;
    };
    const Case cases[] = {
        {"fit", true, {64 + 6.4, 48, 1280 - 6.4, 800}},
        {"1:1", false, {64 + 288, 48 + 176, 64 + 288 + 640, 48 + 176 + 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (app->slot.scale_to_fit != c.fit) {
            app->handle(msg::ToggleScale{});
        }
        ASSERT_TRUE(paint_until_root_colour_shows())
            << "status: " << app->session_status()->text()
            << (app->slot.remote_frame ? "" : ", no picture yet");
        const Rect r = *app->slot.surface_rect;
        EXPECT_NEAR(r.left, c.expected.left, 1e-9);
        EXPECT_NEAR(r.top, c.expected.top, 1e-9);
        EXPECT_NEAR(r.right, c.expected.right, 1e-9);
        EXPECT_NEAR(r.bottom, c.expected.bottom, 1e-9);
        click_reaches(100, 300);
        click_reaches(kFbWidth - 1, 0);
        click_reaches(0, kFbHeight - 1);
    }
}

}  // namespace
}  // namespace remote
