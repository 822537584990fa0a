/*
 * Decides, from a window's delete-event, whether that window may close now. hold asks the guard
 * once: close lets the event through, ask shows a modal question, and wait starts a 50 ms poll
 * that ends in a close, or in the same question once the guard's wait limit passes. A held close
 * is redone by close_now, which sets m_allowed first so the resent delete-event passes hold
 * unasked. m_pending stops a second request from starting another poll or dialog while one is
 * running, and every deferred callback reaches the object through a LifeGuard watch and does
 * nothing once it is gone.
 */
#include "close_requests.hpp"

namespace quillane::gtk {

using platform::CloseAnswer;

CloseRequests::CloseRequests(platform::CloseGuard guard, RunningApp& app, FindWindow find_window)
    : m_guard(std::move(guard)), m_app(app), m_find_window(std::move(find_window)) {}

SignalConnection CloseRequests::watch(GtkWindow* window, std::string label) {
    return connect<gboolean(GtkWidget*, GdkEvent*)>(
        GTK_WIDGET(window), "delete-event",
        [requests = m_life.watch(), label = std::move(label)](GtkWidget*, GdkEvent*) -> gboolean {
            CloseRequests* self = requests.get();
            // TRUE from delete-event keeps the window open. A watch that finds the object gone
            // returns FALSE, which lets the close through.
            return self && self->hold(label) ? TRUE : FALSE;
        });
}

bool CloseRequests::hold(const std::string& label) {
    // An unset answer function means there is nothing to guard. m_allowed is set by close_now, so
    // the gtk_window_close it issues is not held a second time.
    if (!m_guard.answer || m_allowed) return false;
    // A poll or dialog from an earlier request is still running and will decide, so this request
    // is swallowed.
    if (m_pending) return true;
    switch (m_guard.answer(m_app)) {
        case CloseAnswer::close:
            return false;
        case CloseAnswer::ask:
            ask_before_closing(label);
            return true;
        case CloseAnswer::wait:
            break;
    }
    // Only a wait answer reaches this point.
    m_pending = true;
    keep_asking(label);
    return true;
}

// Asks the guard again every 50 ms until it lets the window close, wants the
// user asked, or has made the user wait for its limit.
void CloseRequests::keep_asking(const std::string& label) {
    struct Waiting {
        LifeGuard<CloseRequests>::Watch requests;
        std::string label;
        gint64 deadline;
    };
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 50,
        [](gpointer data) -> gboolean {
            auto* waiting = static_cast<Waiting*>(data);
            CloseRequests* self = waiting->requests.get();
            if (!self) return G_SOURCE_REMOVE;
            const CloseAnswer answer = self->m_guard.answer(self->m_app);
            if (answer == CloseAnswer::close) {
                self->close_now(waiting->label);
            } else if (answer == CloseAnswer::ask || g_get_monotonic_time() >= waiting->deadline) {
                self->ask_before_closing(waiting->label);
            } else {
                return G_SOURCE_CONTINUE;
            }
            return G_SOURCE_REMOVE;
        },
        new Waiting{m_life.watch(), label, g_get_monotonic_time() + gint64{m_guard.wait_limit_ms} * 1000},
        [](gpointer data) { delete static_cast<Waiting*>(data); });
}

void CloseRequests::close_now(const std::string& label) {
    m_pending = false;
    m_allowed = true;
    // If the window is no longer found, only the flags change.
    if (GtkWindow* window = m_find_window(label)) gtk_window_close(window);
}

void CloseRequests::ask_before_closing(const std::string& label) {
    // Set again here because hold's ask path arrives with m_pending still false, while the poll
    // path arrives with it already true.
    m_pending = true;
    const platform::CloseQuestion& question = m_guard.question;
    GtkWidget* dialog =
        gtk_message_dialog_new(m_find_window(label), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", question.heading.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.detail.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.keep_label.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), question.close_label.c_str(), GTK_RESPONSE_ACCEPT);
    // Keep is the default response, so pressing Enter keeps the window open.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    // The dialog destroys itself; the handler owns only a watch and the label.
    connect<void(GtkDialog*, gint)>(dialog, "response",
                                    [requests = m_life.watch(), label](GtkDialog* d, gint response) {
                                        gtk_widget_destroy(GTK_WIDGET(d));
                                        CloseRequests* self = requests.get();
                                        if (!self) return;
                                        // Cleared for either answer. After Keep, a later close
                                        // request asks the guard anew.
                                        self->m_pending = false;
                                        if (response == GTK_RESPONSE_ACCEPT) self->close_now(label);
                                    })
        .keep_for_instance_life();
    gtk_widget_show(dialog);
}

}  // namespace quillane::gtk
