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

}  // namespace quillane::gtk
