#pragma once

#include "platform/app/context.hpp"

namespace quillane::context {

inline constexpr std::string_view kIdentifier = "app.quillane.Quillane";

// The configuration record: identity, the one window, security settings.
Config app_config();

// Everything compiled in that the platform needs: the configuration, the
// package information, the permission checker, the embedded page and the
// default window icon.
AppContext build_app_context();

}  // namespace quillane::context
