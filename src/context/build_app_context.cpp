/*
 * Builds the compiled-in description of the app that the platform starts from. app_config fills a
 * Config with the product's identity, the one "main" window and the security settings, whose
 * content security policy comes from the embedded assets. build_app_context wraps that config with
 * the embedded asset table, the package information, a permission check and the default window
 * icon. If the permission checker cannot be created, it throws std::runtime_error carrying the
 * checker's error message, so no context is returned without a check.
 */
#include "build_app_context.hpp"

#include "platform/acl/permission_checker.hpp"
#include "platform/assets/assets.hpp"

#include <memory>
#include <stdexcept>

namespace quillane::context {

Config app_config() {
    Config config;
    config.product_name = "Quillane";
    config.version = "0.5.0";
    config.identifier = std::string(kIdentifier);
    config.page_dist_dir = "../dist";
    config.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"};

    WindowConfig main;
    main.label = "main";
    main.create = true;
    main.url = "index.html";
    main.drag_drop_enabled = true;
    main.center = false;
    main.width = 1200;
    main.height = 600;
    // Every control of the page stays in view and in reach down to this size.
    main.min_width = 600;
    main.min_height = 400;
    main.resizable = true;
    main.maximizable = true;
    main.minimizable = true;
    main.closable = true;
    main.title = "Quillane";
    main.fullscreen = false;
    main.focus = true;
    main.transparent = false;
    main.maximized = false;
    main.visible = true;
    main.decorations = false;
    main.always_on_top = false;
    main.skip_taskbar = false;
    main.shadow = true;
    main.zoom_hotkeys_enabled = false;
    main.devtools = false;
    config.windows = {main};

    // The page shows untrusted Markdown: every resource carries a strict
    // policy, served by the platform with each answer.
    config.security.content_security_policy = std::string(assets::content_security_policy());
    config.security.freeze_prototype = false;
    config.security.capability_identifier = "main-capability";
    return config;
}

AppContext build_app_context() {
    AppContext context;
    context.config = app_config();
    const auto& table = assets::embedded();
    // assets::embedded() returns a reference, so this stores the table's address and copies
    // nothing.
    context.assets = &table;
    context.package = PackageInfo{
        .name = "Quillane",
        .version = "0.5.0",
        .authors = "you",
        .description = "A desktop reader for Markdown documents, collected in a library of folders and files.",
        .package_name = "Quillane",
    };

    // create() yields either a checker or an error whose message is rethrown as std::runtime_error
    // just below.
    auto checker = acl::PermissionChecker::create();
    if (!checker) throw std::runtime_error(checker.error().message);
    // The checker is moved into a shared_ptr to const, so every copy of permission_check shares
    // this one checker.
    auto shared = std::make_shared<const acl::PermissionChecker>(std::move(*checker));
    // Each check rebuilds an acl::CallOrigin from the origin's page URL and top-frame flag and the
    // caller's window and webview labels.
    context.permission_check = [shared](std::string_view command, const Caller& caller, const MessageOrigin& origin) {
        return shared->check(
            command, acl::CallOrigin{origin.page_url, origin.top_frame, caller.window_label, caller.webview_label});
    };
    context.default_window_icon = table.window_icon_rgba;
    return context;
}

}  // namespace quillane::context
