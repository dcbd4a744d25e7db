// Review scenes: a sample-mode start jumps straight to a named screen. Scenes act through the
// shell's messages on a scratch document, so nothing they do reaches the shared one.

#include <functional>
#include <string_view>

#include "app/remote_app.hpp"

namespace remote {
namespace {

struct Scene {
    std::string_view name;
    std::function<void(RemoteApp&)> apply;
};

const Scene kScenes[] = {
    {"form", [](RemoteApp& app) { app.handle(msg::NewConnectionForm{}); }},
    {"form-orvo",
     [](RemoteApp& app) {
         app.handle(msg::NewConnectionForm{});
         app.handle(msg::SetKind{ConnectionKind::Orvo});
     }},
};

}  // namespace

void apply_review_scene(RemoteApp& app, std::string_view scene) {
    for (const auto& s : kScenes) {
        if (s.name == scene) {
            orvo_ui::doc::Document scratch;
            app.set_document_context(&scratch);
            s.apply(app);
            app.set_document_context(nullptr);
            return;
        }
    }
}

}  // namespace remote
