#pragma once

#include "answer_channels.hpp"
#include "platform/assets/assets.hpp"

#include <webkit2/webkit2.h>

#include <memory>

namespace quillane::gtk {

// Serves the app's own origin to every web view of `context`: the page's
// files from `assets`, and the one-time answer channels under
// wire::kChannelPath (answer_channels.hpp). Every response carries the
// content security policy and is never cached; anything else is "not found".
// The context holds the table and the channels until it is finalized.
void serve_app_scheme(WebKitWebContext* context, const assets::AssetTable& assets,
                      std::shared_ptr<AnswerChannels> channels);

}  // namespace quillane::gtk
