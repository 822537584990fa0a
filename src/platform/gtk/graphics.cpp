/*
 * Decides whether GL would render in software, from the device nodes and LIBGL_ALWAYS_SOFTWARE,
 * and if so turns WebKit's DMA-BUF renderer off through the environment. graphics_host gathers the
 * facts, gl_renders_in_software judges them, and choose_web_renderer acts on the result.
 */
#include "graphics.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <system_error>

namespace quillane::gtk {

namespace {

// Mesa's reading of a boolean variable: anything else counts as unset.
bool mesa_true(std::string_view value) {
    std::string lower(value);
    // The comparison ignores case, so "YES" and "True" count as set; an empty value gives false.
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "1" || lower == "true" || lower == "y" || lower == "yes";
}

}  // namespace

bool gl_renders_in_software(const GraphicsHost& host) { return !host.gpu_device || mesa_true(host.always_software); }

void choose_web_renderer(const GraphicsHost& host) {
    // An overwrite of 0 keeps any value already in the environment, whichever way it sets the
    // renderer.
    if (gl_renders_in_software(host)) setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", /*overwrite=*/0);
}

GraphicsHost graphics_host(const std::filesystem::path& devices) {
    GraphicsHost host;
    std::error_code error;
    for (std::filesystem::directory_iterator it(devices / "dri", error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().starts_with("renderD")) {
            host.gpu_device = true;
            break;
        }
    }
    // The || skips this check once a render node was found; it still runs when /dev/dri is missing
    // or could not be read.
    host.gpu_device = host.gpu_device || std::filesystem::exists(devices / "nvidiactl", error);
    const char* forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // When the variable is unset it reads as empty, which mesa_true takes as false.
    host.always_software = forced ? forced : "";
    return host;
}

}  // namespace quillane::gtk
