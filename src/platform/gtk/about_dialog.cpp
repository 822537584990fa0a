#include "about_dialog.hpp"

#include "gobject.hpp"

#include <string_view>

namespace quillane::gtk {

namespace {

// The program's icon as the page shows it, from the page's own files: it is
// there whether or not the program is installed, unlike an icon theme's.
GRef<GdkPixbuf> app_logo(const assets::AssetTable& assets, int size) {
    constexpr std::string_view kPageIcon = "/app-icon-ql.png";
    auto asset = assets::resolve(assets, kPageIcon);
    if (!asset || asset->key != kPageIcon) return {};
    const auto loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    if (!gdk_pixbuf_loader_write(loader.get(), asset->bytes.data(), asset->bytes.size(), nullptr) ||
        !gdk_pixbuf_loader_close(loader.get(), nullptr))
        return {};
    GdkPixbuf* whole = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!whole) return {};
    return GRef<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(whole, size, size, GDK_INTERP_BILINEAR));
}

}  // namespace

void show_about_dialog(const PackageInfo& package, const assets::AssetTable& assets, GtkWindow* parent) {
    GtkWidget* dialog = gtk_about_dialog_new();
    if (const auto logo = app_logo(assets, 128)) gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), logo.get());
    gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), package.name.c_str());
    gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), package.version.c_str());
    gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(dialog), package.description.c_str());
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    // The handler owns nothing and ends with the dialog it destroys.
    connect<void(GtkDialog*, gint)>(dialog, "response", [](GtkDialog* d, gint) {
        gtk_widget_destroy(GTK_WIDGET(d));
    }).keep_for_instance_life();
    gtk_widget_show(dialog);
}

}  // namespace quillane::gtk
