#include "page_scripts.hpp"

#include "platform/core/json.hpp"
#include "wire_names.hpp"

#include <string_view>

namespace quillane::page_scripts {

namespace {

// These scripts run before the page's own, and reach native through the
// page's bridge client (web/src/bridge.ts), which stands under
// wire::kPageClient once the page's script has loaded: the page keeps the one
// parser of the reply envelopes. So they look the client up when they call,
// never when they are installed; a call that comes before the client rejects,
// as every failed call does. Each behaviour is a script of its own, so that
// one that fails leaves the others in place.
constexpr std::string_view kCall = R"JS(
  function call(cmd, args) {
    var bridge = window[client];
    return bridge ? bridge.call(cmd, args) : Promise.reject('the page has no bridge client');
  }
)JS";

// alert and confirm become the dialog service's commands; neither waits.
constexpr std::string_view kDialog = R"JS(
  window.alert = function (message) {
    call('plugin:dialog|message', { message: String(message === undefined ? '' : message) }).catch(function () {});
  };
  window.confirm = function (message) {
    return call('plugin:dialog|confirm', { message: String(message === undefined ? '' : message) });
  };
)JS";

constexpr std::string_view kPrint = R"JS(
  window.print = function () { return call('plugin:webview|print', {}); };
)JS";

// A press on an element that itself carries the move-window attribute moves
// the window; a double click asks to toggle maximize. Presses on its children
// belong to the page.
constexpr std::string_view kMoveWindow = R"JS(
  document.addEventListener('mousedown', function (e) {
    var el = e.target;
    if (e.button !== 0 || !el || !el.hasAttribute || !el.hasAttribute(attribute)) return;
    if (el.getAttribute(attribute) === 'false') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    var command = e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    call(command, {}).catch(function () {});
  }, true);
)JS";

// Links that open in a new window go to the desktop's default handler.
constexpr std::string_view kShellClicks = R"JS(
  function install() {
    document.body.addEventListener('click', function (e) {
      var el = e.target;
      while (el && el.tagName !== 'A') el = el.parentElement;
      if (!el) return;
      var href = el.getAttribute('href') || '';
      if (!href || !/^(https?:\/\/|mailto:|tel:)/.test(href) || el.target !== '_blank') return;
      e.preventDefault();
      call('plugin:shell|open', { path: href }).catch(function () {});
    });
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', install);
  else install();
)JS";

constexpr std::string_view kOpenerClicks = R"JS(
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var path = e.composedPath ? e.composedPath() : [];
    var a = null;
    for (var i = 0; i < path.length; i++) if (path[i].tagName === 'A') { a = path[i]; break; }
    if (!a || !a.href) return;
    if (!(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    var scheme = a.protocol;
    if (scheme !== 'http:' && scheme !== 'https:' && scheme !== 'mailto:' && scheme !== 'tel:') return;
    e.preventDefault();
    call('plugin:opener|open_url', { url: a.href }).catch(function () {});
  });
)JS";

// A name goes into a script as a JSON string, never pasted as text.
std::string declaration(std::string_view variable, std::string_view value) {
    return "  var " + std::string(variable) + " = " + Json(std::string(value)).dump() + ";\n";
}

std::string script(std::string_view behaviour, const std::string& declarations = {}) {
    std::string text = "(function () {\n";
    text += declaration("client", wire::kPageClient);
    text += declarations;
    text += kCall;
    text += behaviour;
    text += "})();\n";
    return text;
}

}  // namespace

std::vector<std::string> all() {
    return {script(kDialog), script(kPrint), script(kMoveWindow, declaration("attribute", wire::kMoveWindowAttribute)),
            script(kShellClicks), script(kOpenerClicks)};
}

}  // namespace quillane::page_scripts
