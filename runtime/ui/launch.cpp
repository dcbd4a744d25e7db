#include "runtime/ui/launch.hpp"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "runtime/automation/endpoint.hpp"
#include "runtime/automation/protocol.hpp"
#include "runtime/callstream/link/relay_transport.hpp"
#include "runtime/ui/command_line.hpp"
#include "runtime/ui/document_host.hpp"
#include "runtime/ui/window.hpp"

namespace orvo_ui::launch {
namespace {

std::unique_ptr<app::App> build(const LaunchDescriptor& descriptor, const LaunchOptions& options) {
    std::unique_ptr<app::App> app;
    if (descriptor.build) {
        app = descriptor.build(LaunchContext{options.scene});
    } else if (descriptor.build_plain) {
        app = descriptor.build_plain();
    }
    if (app && descriptor.register_actions) {
        descriptor.register_actions(*app);
    }
    return app;
}

bool set_and_not_empty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Qt stops the process with an abort when its platform finds no display; a window needs an X11
// or Wayland display unless the caller chose a platform of its own.
bool display_available() {
    return set_and_not_empty("QT_QPA_PLATFORM") || set_and_not_empty("DISPLAY") ||
           set_and_not_empty("WAYLAND_DISPLAY");
}

int screenshot(app::App& app, const LaunchOptions& options, WindowSize size) {
    const QImage image = render_frame(app, size.width, size.height);
    if (!image.save(QString::fromStdString(options.screenshot), "PNG")) {
        std::fprintf(stderr, "could not write the screenshot %s\n", options.screenshot.c_str());
        return 1;
    }
    return 0;
}

// Devices allow a controller by its link id, so the user needs to see it once the link is on.
void announce_link_id(const std::string& program) {
    auto identity = orvo_callstream::link::controller_identity();
    if (const auto* loaded = std::get_if<orvo_callstream::link::Identity>(&identity)) {
        std::fprintf(stderr, "%s: Orvo link id %s\n", program.c_str(),
                     orvo_callstream::link::endpoint_text(loaded->public_key).c_str());
    }
}

}  // namespace

int run_or_exit(const LaunchDescriptor& descriptor, int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const std::string program = argc > 0 ? argv[0] : descriptor.identity.program_name;
    const auto parsed = parse_command_line(args, descriptor.scenes);
    if (const auto* error = std::get_if<CommandLineError>(&parsed)) {
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), error->message.c_str(),
                     usage_text(program, descriptor.scenes).c_str());
        return 2;
    }
    const auto& options = std::get<LaunchOptions>(parsed);
    if (options.help) {
        std::fputs(usage_text(program, descriptor.scenes).c_str(), stdout);
        return 0;
    }
    // A screenshot needs no display: render offscreen unless the caller chose a platform.
    if (!options.screenshot.empty() && std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    if (!display_available()) {
        std::fprintf(stderr,
                     "%s: no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY "
                     "is set (--screenshot FILE.png renders without one)\n",
                     program.c_str());
        return 1;
    }

    // A write past the user's file-size limit must fail with an error the document can
    // report and retry, not kill the process with unsaved edits in memory.
    std::signal(SIGXFSZ, SIG_IGN);

    QGuiApplication qt(argc, argv);
    QGuiApplication::setApplicationName(QString::fromStdString(descriptor.identity.display_name));
    QGuiApplication::setDesktopFileName(QString::fromStdString(descriptor.app_id));
    // An installed application's icon is named after its id in the icon theme; the window
    // shows it where the desktop does not take it from the desktop entry (X11 task bars).
    if (const QIcon icon = QIcon::fromTheme(QString::fromStdString(descriptor.app_id));
        !icon.isNull()) {
        QGuiApplication::setWindowIcon(icon);
    }

    std::unique_ptr<app::App> app = build(descriptor, options);
    if (!app) {
        std::fprintf(stderr, "%s: the application could not be built\n", program.c_str());
        return 1;
    }
    // The shared document: opened before the first frame; a document that cannot be opened
    // stops the start instead of being replaced by an empty one.
    std::unique_ptr<DocumentHost> host;
    if (descriptor.open_document) {
        persist::OpenOptions where;
        where.app_folder = descriptor.identity.folder;
        auto opened = descriptor.open_document(where);
        if (!opened.ok()) {
            std::fprintf(stderr, "%s: could not open the saved connections: %s\n", program.c_str(),
                         opened.error().message.c_str());
            return 1;
        }
        host = std::make_unique<DocumentHost>(*app, std::move(opened).value());
    }
    const WindowSize size = options.size.value_or(
        descriptor.default_window_size ? descriptor.default_window_size() : WindowSize{});
    if (!options.screenshot.empty()) {
        return screenshot(*app, options, size);
    }

    AppWindow window(*app);
    window.set_document_host(host.get());
    std::unique_ptr<orvo_automation::Endpoint> endpoint;
    if (host) {
        host->set_on_change([&window] { window.schedule(); });
        host->set_after_callback([&window] { window.schedule(); });
        // Automation clients reach the running application here; without the endpoint the
        // application still runs.
        auto listening = orvo_automation::Endpoint::listen(
            orvo_automation::default_socket_path(descriptor.identity.socket_name), *app, *host);
        if (auto* served = std::get_if<std::unique_ptr<orvo_automation::Endpoint>>(&listening)) {
            endpoint = std::move(*served);
        } else {
            std::fprintf(stderr, "%s: automation endpoint unavailable: %s\n", program.c_str(),
                         std::get<std::string>(listening).c_str());
        }
    }
    // Device streams go through the relays named in ORVO_RELAY. Without any, every stream the
    // application opens ends at once with a reason that tells the user what to set.
    std::unique_ptr<orvo_callstream::DeviceStreamHost> streams;
    if (orvo_callstream::DeviceStreamClient* client = app->device_streams()) {
        auto transport = orvo_callstream::link::transport_from_environment();
        if (!transport) {
            transport =
                orvo_callstream::link::make_failing_transport(orvo_callstream::link::kNoRelayText);
        } else {
            announce_link_id(program);
        }
        streams =
            std::make_unique<orvo_callstream::DeviceStreamHost>(*client, std::move(transport));
        streams->set_on_event([&window] {
            QMetaObject::invokeMethod(
                &window, [&window] { window.schedule(); }, Qt::QueuedConnection);
        });
        window.set_stream_host(streams.get());
    }
    window.setTitle(QString::fromStdString(descriptor.identity.display_name));
    window.resize(size.width, size.height);
    window.show();
    return QGuiApplication::exec();
}

}  // namespace orvo_ui::launch
