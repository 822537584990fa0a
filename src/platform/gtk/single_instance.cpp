/*
 * Helpers for GApplication's single-instance mode. One reads the process's own arguments; one
 * registers the application and, if that fails, retries as a non-unique instance; one forwards
 * documents or an activation to an instance that is already running.
 */
#include "single_instance.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace quillane::gtk {

namespace {

std::string describe(const GError* error) {
    if (!error) return "unknown error";
    return std::string(g_quark_to_string(error->domain)) + " (" + std::to_string(error->code) + "): " + error->message;
}

}  // namespace

std::vector<std::string> command_line_words() {
    // The kernel gives the arguments separated by NULs; if the file fails to open, the string is
    // empty and there are no words.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < all.size()) {
        const auto end = all.find('\0', start);
        // When no NUL is left, substr takes the rest. For "a\0b\0", the words are "a" and "b", and
        // the loop ends when start reaches the size.
        words.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // The first word is the program itself.
    if (!words.empty()) words.erase(words.begin());
    return words;
}

Result<void> register_single_instance(GApplication* app) {
    OwnedError error;
    if (g_application_register(app, nullptr, error.out())) return {};
    std::fprintf(stderr, "warning: running without single-instance support: %s\n", error.get()->message);
    // This replaces the flags rather than adding to them: the retry keeps file opening and gives
    // up uniqueness.
    g_application_set_flags(app, GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_NON_UNIQUE));
    if (!g_application_register(app, nullptr, error.out())) return fail(describe(error.get()));
    return {};
}

bool hand_over_to_running_instance(GApplication* app, const std::vector<GRef<GFile>>& documents) {
    // Only a remote instance forwards; the primary instance returns false and goes on to run.
    if (!g_application_get_is_remote(app)) return false;
    if (documents.empty()) {
        g_application_activate(app);
    } else {
        std::vector<GFile*> raw;
        for (const auto& f : documents) raw.push_back(f.get());
        // The hint is empty.
        g_application_open(app, raw.data(), static_cast<gint>(raw.size()), "");
    }
    // The request leaves in the background; exiting before it is on the wire
    // would lose the documents.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return true;
}

}  // namespace quillane::gtk
