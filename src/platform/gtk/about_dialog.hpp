#pragma once

#include "platform/app/context.hpp"
#include "platform/assets/assets.hpp"

#include <gtk/gtk.h>

namespace quillane::gtk {

// The About box: the package's name, version and description, with the
// program's icon from the page's own files. Over `parent` when there is one;
// it goes when the user closes it.
void show_about_dialog(const PackageInfo& package, const assets::AssetTable& assets, GtkWindow* parent);

}  // namespace quillane::gtk
