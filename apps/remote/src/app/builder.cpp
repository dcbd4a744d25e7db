#include <cstdlib>
#include <cstring>

#include "app/remote_app.hpp"
#include "app/scenes.hpp"

namespace remote {

bool sample_mode_requested() {
    const char* value = std::getenv("ORVO_REMOTE_SAMPLE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

std::unique_ptr<RemoteApp> build_app(const std::string& scene) {
    const bool sample = sample_mode_requested();
    auto app = sample ? std::make_unique<RemoteApp>(sample_profiles(), sample_devices())
                      : std::make_unique<RemoteApp>(std::vector<ConnectionProfile>{},
                                                    std::vector<DeviceEntry>{});
    app->clipboard = std::make_unique<orvo_ui::widget::clipboard::QtClipboard>();
    apply_layout_scene(*app, scene);
    if (sample) {
        apply_review_scene(*app, scene);
    }
    return app;
}

}  // namespace remote
