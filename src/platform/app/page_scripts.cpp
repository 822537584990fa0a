#include "page_scripts.hpp"

namespace quillane::page_scripts {

namespace {

// The page's side of the bridge. Replies are the text of an envelope
// {ok, value} / {ok: false, error}, or {ok, channel} for raw bytes that the
// page fetches once from its own origin; a failed call rejects with the error
// text itself. Native code delivers events by calling
// deliver with the number that addCallback handed out.
constexpr std::string_view kBridge = R"JS(
(function () {
  if (window.__QUILLANE_BRIDGE__) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillane;
  var callbacks = new Map();
  var next = 1;
  function text(e) { return typeof e === 'string' ? e : String(e && e.message !== undefined ? e.message : e); }
  function fetched(cmd, token) {
    return fetch('/__quillane/channel/' + encodeURIComponent(token)).then(function (response) {
      if (!response.ok) throw cmd + ': the answer could not be fetched (' + response.status + ')';
      return response.arrayBuffer();
    });
  }
  function failed(e) { throw text(e); }
  // No closure beyond the one that remembers the command, and no promise
  // beyond the reply's own and its one continuation: calls are frequent.
  function call(cmd, args) {
    var reply;
    try {
      reply = channel.postMessage(JSON.stringify({ cmd: cmd, args: args === undefined ? {} : args }));
    } catch (e) {
      return Promise.reject(text(e));
    }
    return reply.then(function (r) {
      var envelope = JSON.parse(r);
      if (envelope.ok) {
        if (typeof envelope.channel === 'string') return fetched(cmd, envelope.channel);
        return envelope.value === undefined ? null : envelope.value;
      }
      throw envelope.error;
    }, failed);
  }
  Object.defineProperty(window, '__QUILLANE_BRIDGE__', {
    value: Object.freeze({
      call: call,
      addCallback: function (fn, once) { var id = next++; callbacks.set(id, { fn: fn, once: !!once }); return id; },
      removeCallback: function (id) { callbacks.delete(id); },
      deliver: function (id, data) {
        var c = callbacks.get(id);
        if (!c) return;
        if (c.once) callbacks.delete(id);
        c.fn(data);
      }
    }),
    writable: false,
    configurable: false
  });
})();
)JS";

// alert and confirm become the dialog service's commands; neither waits.
constexpr std::string_view kDialog = R"JS(
(function () {
  var call = window.__QUILLANE_BRIDGE__.call;
  window.alert = function (message) {
    call('plugin:dialog|message', { message: String(message === undefined ? '' : message) }).catch(function () {});
  };
  window.confirm = function (message) {
    return call('plugin:dialog|confirm', { message: String(message === undefined ? '' : message) });
  };
})();
)JS";

constexpr std::string_view kPrint = R"JS(
(function () {
  var call = window.__QUILLANE_BRIDGE__.call;
  window.print = function () { return call('plugin:webview|print', {}); };
})();
)JS";

// A press on an element that itself carries the move-window attribute moves
// the window; a double click asks to toggle maximize. Presses on its children
// belong to the page.
constexpr std::string_view kMoveWindow = R"JS(
(function () {
  var call = window.__QUILLANE_BRIDGE__.call;
  var attribute = 'data-quillane-move-window';
  document.addEventListener('mousedown', function (e) {
    var el = e.target;
    if (e.button !== 0 || !el || !el.hasAttribute || !el.hasAttribute(attribute)) return;
    if (el.getAttribute(attribute) === 'false') return;
    e.preventDefault();
    e.stopImmediatePropagation();
    var command = e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
    call(command, {}).catch(function () {});
  }, true);
})();
)JS";

// Links that open in a new window go to the desktop's default handler.
constexpr std::string_view kShellClicks = R"JS(
(function () {
  var call = window.__QUILLANE_BRIDGE__.call;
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
})();
)JS";

constexpr std::string_view kOpenerClicks = R"JS(
(function () {
  var call = window.__QUILLANE_BRIDGE__.call;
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
})();
)JS";

}  // namespace

std::vector<std::string> all() {
    return {std::string(kBridge), std::string(kDialog),       std::string(kPrint),
            std::string(kMoveWindow), std::string(kShellClicks), std::string(kOpenerClicks)};
}

}  // namespace quillane::page_scripts
