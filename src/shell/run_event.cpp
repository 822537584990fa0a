#include "run_event.hpp"

#include "log.hpp"
#include "platform/core/percent_escape.hpp"
#include "platform/core/utf8.hpp"
#include "state.hpp"

namespace quillane::shell {

std::string path_from_url(std::string_view url) {
    std::string stripped;
    stripped.reserve(url.size());
    constexpr std::string_view kScheme = "file://";
    for (std::size_t i = 0; i < url.size();) {
        if (url.substr(i, kScheme.size()) == kScheme) {
            i += kScheme.size();
            continue;
        }
        stripped += url[i++];
    }
    std::string decoded = percent_decode(stripped);
    return is_valid_utf8(decoded) ? decoded : stripped;
}

void handle_run_event(RunningApp& app, const AppEvent& event) {
    if (event.kind != AppEvent::Kind::Opened) return;
    log_line("🎯 Received opened-documents run event with " + std::to_string(event.urls.size()) + " URLs");
    auto& opened = app.shared<OpenedFiles>();
    auto queue = opened.paths.lock();
    for (const auto& url : event.urls) {
        std::string path = path_from_url(url);
        log_line("📂 File opened via association: " + path);
        queue->push_back(path);
        if (auto sent = app.emit("file-opened", path); sent) log_line("✅ Event emitted to frontend");
        else log_line("⚠️ Could not emit (frontend may not be ready yet): " + sent.error().message);
    }
}

}  // namespace quillane::shell
