#pragma once

#include "menu.hpp"
#include "platform/core/invocation.hpp"
#include "platform/core/json.hpp"
#include "platform/core/result.hpp"
#include "print_job.hpp"
#include "state.hpp"
#include "window_style.hpp"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

// What the event loop reports to the run-event callback: the app is ready
// (its windows made, the start hook run), documents were opened, the loop
// has ended.
struct AppEvent {
    enum class Kind { Ready, Opened, Exit };
    Kind kind = Kind::Ready;
    std::vector<std::string> urls;  // Opened: the documents' URLs, in the order given
};

// A window with its one web view, as the shell and the services see it. Every
// method is called on the main thread.
class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    // Runs `script` in the page later; nothing waits for it or looks at its
    // outcome. Fails when the web view is gone.
    virtual Result<void> eval_script(std::string script) = 0;
    virtual Result<void> set_title(const std::string& title) = 0;
    virtual bool is_fullscreen() const = 0;
    virtual bool is_maximized() const = 0;
    // Moves the window with the pointer, from the button press that the page
    // last received.
    virtual Result<void> start_dragging() = 0;
    virtual Result<void> toggle_maximize() = 0;
    // Opens the print dialog for the page; returns before the dialog runs.
    // It is set up for the job last given to prepare_print, if any, which it
    // uses up.
    virtual Result<void> print() = 0;
    virtual void prepare_print(PrintJob job) = 0;
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // The web view's place in the window and its size, in physical pixels.
    virtual Rect webview_rect() const = 0;
    virtual Result<void> toggle_devtools() = 0;
    // Hands the window's native style to `change` on the main thread (at once
    // when called there, as every bridge call is) and then makes the window
    // look like the result before returning. Fails, without calling `change`,
    // when the window is gone.
    virtual Result<void> restyle(const std::function<void(NativeWindowStyle&)>& change) = 0;
};

// The running application as handlers see it.
class RunningApp {
public:
    virtual ~RunningApp() = default;
    virtual SharedValues& shared_values() = 0;
    template <class T>
    T& shared() {
        return shared_values().get<T>();
    }
    // Sends an event to every listener registered at this moment.
    virtual Result<void> emit(std::string_view event, const Json& payload) = 0;
    // Sends an event to the listeners of the web view with this label.
    virtual Result<void> emit_to(std::string_view target, std::string_view event, const Json& payload) = 0;
    virtual Window* window(std::string_view label) = 0;
    virtual std::vector<Window*> windows() = 0;
    // Installs `bar` as the menu bar, replacing the current one.
    virtual Result<void> set_menu_bar(menu::MenuBar bar) = 0;
    // Adds an application-wide handler for chosen custom menu items.
    virtual void on_menu_choice(std::function<void(RunningApp&, const std::string& id)> handler) = 0;
};

// The shell's handler for the page's calls of its own commands: answers through
// `respond` and returns true, or returns false (and leaves `respond` alone) for
// a command it does not know.
using CommandHandler = std::function<bool(RunningApp& app, Window& caller, const std::string& command, const Json& args,
                                          Responder& respond)>;
using StartHook = std::function<Result<void>(RunningApp& app)>;
using AppEventHandler = std::function<void(RunningApp& app, const AppEvent& event)>;

}  // namespace quillane
