// remote-review-shots DIR SIZE [SUFFIX]: paints, with the sample data, the review states that
// the launch scenes do not reach and writes each as DIR/STATE{SUFFIX}.png at SIZE (WxH):
//   form-edit              the form editing the first SSH machine
//   session-failed-key     a failed SSH session whose error names a real-length host key
//   session-vnc-connected  a connected remote desktop: its header over a picture
// The application paints exactly as in its window; nothing is read from or written to the
// user's saved connections.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/remote_app.hpp"
#include "app/scenes.hpp"
#include "doc/profile_store.hpp"

namespace remote {
namespace {

// A calm gradient in place of a remote desktop's picture.
orvo_ui::Image sample_picture(int width, int height) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    bytes->reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bytes->insert(bytes->end(),
                          {static_cast<std::uint8_t>(40 + x * 60 / width),
                           static_cast<std::uint8_t>(70 + y * 80 / height), 140, 255});
        }
    }
    return std::get<orvo_ui::Image>(orvo_ui::Image::from_rgba(bytes, width, height));
}

struct State {
    const char* name;
    std::function<void(RemoteApp&)> apply;
};

const State kStates[] = {
    {"form-edit",
     [](RemoteApp& app) {
         if (const auto* p = first_of_kind(app, ConnectionKind::Ssh)) {
             app.handle(msg::EditConnection{p->id});
         }
     }},
    {"session-failed-key",
     [](RemoteApp& app) {
         const ConnectionProfile* p = first_of_kind(app, ConnectionKind::Ssh);
         if (p != nullptr) {
             placeholder_session(app, ConnectionKind::Ssh,
                                 SessionStatus::failed(
                                     "SSH host key for " + p->host + ":" + std::to_string(p->port) +
                                     " needs explicit trust: ssh-ed25519 "
                                     "SHA256:nThbg6kXUpJWGl7E1IGOCspRomTxdCARLviKw6E5SY8"));
         }
     }},
    {"session-vnc-connected",
     [](RemoteApp& app) {
         if (placeholder_session(app, ConnectionKind::Vnc, SessionStatus::connected())) {
             app.slot.remote_frame = sample_picture(1280, 800);
         }
     }},
};

bool parse_size(const std::string& text, int& width, int& height) {
    return std::sscanf(text.c_str(), "%dx%d", &width, &height) == 2 && width > 0 && height > 0 &&
           width <= 8192 && height <= 8192;
}

int render(const std::string& dir, int width, int height, const std::string& suffix) {
    orvo_ui::text_render::TextRenderer text;
    for (const State& state : kStates) {
        RemoteApp app(sample_profiles(), sample_devices());
        ProfileDocument scratch;
        app.set_document_context(&scratch);
        state.apply(app);
        app.set_document_context(nullptr);
        app.set_reduce_motion(true);
        app.layout(orvo_ui::Rect::from_xywh(0, 0, width, height), orvo_ui::Point{0, 0});
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&image);
            orvo_ui::Canvas canvas(painter);
            orvo_ui::Frame frame{canvas, text, Clock::now()};
            app.paint(frame);
        }
        const std::string path = dir + "/" + state.name + suffix + ".png";
        if (!image.save(QString::fromStdString(path), "PNG")) {
            std::fprintf(stderr, "remote-review-shots: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

}  // namespace
}  // namespace remote

int main(int argc, char** argv) {
    int width = 0;
    int height = 0;
    if (argc < 3 || argc > 4 || !remote::parse_size(argv[2], width, height)) {
        std::fprintf(stderr, "usage: remote-review-shots DIR WIDTHxHEIGHT [SUFFIX]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication qt(argc, argv);
    return remote::render(argv[1], width, height, argc == 4 ? argv[3] : "");
}
