#include "run_event.hpp"

#include "log.hpp"
#include "state.hpp"

#include <optional>

namespace quillane::shell {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra;
        std::uint32_t cp;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
        else return false;
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    if (!valid_utf8(out)) return std::nullopt;
    return out;
}

}  // namespace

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
    return percent_decode(stripped).value_or(stripped);
}

void handle_run_event(AppHandle& app, const RunEvent& event) {
    if (event.kind != RunEvent::Kind::Opened) return;
    log_line("🎯 Received opened-documents run event with " + std::to_string(event.urls.size()) + " URLs");
    auto& opened = app.state<OpenedFiles>();
    auto queue = opened.paths.lock();
    for (const auto& url : event.urls) {
        std::string path = path_from_url(url);
        log_line("📂 File opened via association: " + path);
        queue->push_back(path);
        if (auto sent = app.emit("file-opened", path); sent)
            log_line("✅ Event emitted to frontend");
        else
            log_line("⚠️ Could not emit (frontend may not be ready yet): " + sent.error().message);
    }
}

}  // namespace quillane::shell
