/*
 * Tests the graphics probes. gl_renders_in_software decides from a host description, which holds
 * whether a GPU device exists and the LIBGL_ALWAYS_SOFTWARE text. graphics_host builds that
 * description from a devices directory. choose_web_renderer sets WEBKIT_DISABLE_DMABUF_RENDERER
 * from it. The device test fakes a device tree under the temp directory instead of reading the
 * real one.
 */
#include "platform/gtk/graphics.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace quillane::gtk {
namespace {

TEST(Graphics, SoftwareWithoutAGpuOrWhenMesaIsToldSo) {
    struct Case {
        bool gpu_device;
        const char* always_software;
        bool software;
    };
    // Without a GPU the answer is always software, even with "0". With one, only "1", "TRUE" and
    // "yes" force software; empty, "0", "false" and unknown words do not.
    const Case cases[] = {
        {true, "", false},  {false, "", true},      {true, "1", true},      {true, "TRUE", true}, {true, "yes", true},
        {true, "0", false}, {true, "false", false}, {true, "maybe", false}, {false, "0", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gl_renders_in_software({c.gpu_device, c.always_software}), c.software)
            << "gpu " << c.gpu_device << ", LIBGL_ALWAYS_SOFTWARE=" << c.always_software;
}

TEST(Graphics, FindsARenderNodeOrTheNvidiaDriver) {
    unsetenv("LIBGL_ALWAYS_SOFTWARE");
    // The pid in the name keeps concurrent runs apart, and remove_all clears leftovers from an
    // earlier run.
    const auto devices = std::filesystem::temp_directory_path() / ("quillane-graphics-" + std::to_string(getpid()));
    std::filesystem::remove_all(devices);
    std::filesystem::create_directories(devices / "dri");
    const auto touch = [](const std::filesystem::path& path) { std::ofstream{path}; };

    EXPECT_FALSE(graphics_host(devices).gpu_device) << "an empty dri folder";
    touch(devices / "dri" / "card0");  // a display controller alone renders nothing
    EXPECT_FALSE(graphics_host(devices).gpu_device);
    touch(devices / "dri" / "renderD128");
    EXPECT_TRUE(graphics_host(devices).gpu_device);

    std::filesystem::remove_all(devices / "dri");
    EXPECT_FALSE(graphics_host(devices).gpu_device) << "no dri folder at all";
    // With no dri folder, the driver's control file alone counts as a GPU.
    touch(devices / "nvidiactl");
    EXPECT_TRUE(graphics_host(devices).gpu_device);
    std::filesystem::remove_all(devices);
}

TEST(Graphics, WebRendererDropsGpuBuffersOnlyWhereGlIsSoftware) {
    constexpr const char* kVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";
    const auto value = [&]() -> std::string {
        const char* set = std::getenv(kVariable);
        return set ? set : "(unset)";
    };
    unsetenv(kVariable);
    choose_web_renderer({.gpu_device = true, .always_software = ""});
    EXPECT_EQ(value(), "(unset)") << "a GPU keeps WebKit's own choice";
    choose_web_renderer({.gpu_device = false, .always_software = ""});
    EXPECT_EQ(value(), "1");

    // A value already present, even "0", is left as it is.
    setenv(kVariable, "0", 1);
    choose_web_renderer({.gpu_device = false, .always_software = ""});
    EXPECT_EQ(value(), "0") << "the user's own setting wins";
    unsetenv(kVariable);
}

}  // namespace
}  // namespace quillane::gtk
