#pragma once

#include <filesystem>
#include <string_view>

namespace quillane::gtk {

// What decides how the web view draws. Where GL comes from Mesa's software
// rasteriser (no GPU the process could render with, or software forced),
// compositing the page's layers through GL only adds work: each frame is
// rasterised on the CPU once for the layers and again for GL, and the first
// frames wait for shaders to compile. The view then draws without it.
struct GraphicsHost {
    // A device node of a GPU: a DRM render node or the NVIDIA driver's.
    bool gpu_device = false;
    // LIBGL_ALWAYS_SOFTWARE as set, empty when unset.
    std::string_view always_software;
};

bool gl_renders_in_software(const GraphicsHost& host);

// This machine's, from the device nodes under `devices` and the environment.
GraphicsHost graphics_host(const std::filesystem::path& devices = "/dev");

// Where GL renders in software, WebKit's DMA-BUF renderer is turned off: with
// no GPU it has no GPU buffers to share, yet setting it up loads and starts
// Mesa's EGL before the first window shows (60 to 100 ms of every start on a
// machine without a GPU). The pages draw the same either way. A value already
// in the environment wins. It sets the environment, which the web view's
// helper processes inherit: call it before any thread or WebKit starts.
void choose_web_renderer(const GraphicsHost& host);

}  // namespace quillane::gtk
