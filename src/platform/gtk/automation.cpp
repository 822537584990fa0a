/*
 * Allows WebDriver automation on a WebKit context and answers each session's request for a web
 * view through a lookup shared between handlers. The context handler owns the lookup; each
 * session's "create-web-view" handler holds it weakly, so once the context handler is gone it
 * answers null.
 */
#include "automation.hpp"

#include <memory>

namespace quillane::gtk {

SignalConnection allow_automation(WebKitWebContext* context, std::string app_name,
                                  std::function<WebKitWebView*()> current_view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // The sessions' handlers share the context handler's hold on the lookup:
    // once that is disconnected, a session has no view to hand out.
    auto lookup = std::make_shared<std::function<WebKitWebView*()>>(std::move(current_view));
    return connect<void(WebKitWebContext*, WebKitAutomationSession*)>(
        context, "automation-started",
        [app_name = std::move(app_name), lookup](WebKitWebContext*, WebKitAutomationSession* session) {
            // The info handle drops its own reference once the session has been given the info.
            const Handle<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
            webkit_application_info_set_name(info.get(), app_name.c_str());
            webkit_application_info_set_version(info.get(), 0, 5, 0);
            webkit_automation_session_set_application_info(session, info.get());
            connect<WebKitWebView*(WebKitAutomationSession*)>(
                session, "create-web-view",
                [wanted = std::weak_ptr(lookup)](WebKitAutomationSession*) -> WebKitWebView* {
                    // Null too when current_view was empty.
                    const auto lookup = wanted.lock();
                    return lookup && *lookup ? (*lookup)() : nullptr;
                })
                .keep_for_instance_life();
        });
}

}  // namespace quillane::gtk
