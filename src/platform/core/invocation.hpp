#pragma once

#include "json.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace quillane {

using Bytes = std::vector<std::uint8_t>;

// Runs a function on the main thread, later (never inline). Services that work
// on other threads answer through it.
using PostToMain = std::function<void(std::function<void()>)>;

// The answer to one bridge call: a JSON value, raw bytes (delivered to the page
// as an ArrayBuffer, never as a JSON number array), or an error text with which
// the page's promise rejects.
struct ErrorText {
    std::string text;
};
using Reply = std::variant<Json, Bytes, ErrorText>;

// Answers one bridge call exactly once. Move-only; must be used on the main
// thread. A responder dropped without an answer rejects the call, so the page
// never waits forever.
class Responder {
public:
    using Sink = std::function<void(Reply)>;

    Responder() = default;
    explicit Responder(Sink sink);
    Responder(Responder&&) noexcept = default;
    Responder& operator=(Responder&&) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void resolve(Json value);
    void resolve_bytes(Bytes bytes);
    void reject(std::string text);
    void answer(Reply reply);

    bool answered() const noexcept { return !m_sink; }

private:
    Sink m_sink;
};

// Allowed and denied values of the permission grants that let a call through;
// empty for commands without a scope.
struct Scope {
    std::vector<Json> allow;
    std::vector<Json> deny;
};

// Who made a call. The bridge only accepts calls from the top frame of the
// app's own page, so this is the window (and its one web view) of that page.
struct Caller {
    std::string window_label = "main";
    std::string webview_label = "main";
};

// One call of a service command, after the permission check.
struct Invocation {
    std::string command;  // within the service's namespace, e.g. "read_dir"
    Json args = Json::object();
    Caller caller;
    Scope scope;
    Responder respond;
};

// A platform service ("fs", "sql", ...): serves the bridge names
// "plugin:<name>|<command>".
class Service {
public:
    virtual ~Service() = default;
    virtual std::string_view name() const = 0;
    // Called on the main thread. Must answer through `call.respond` exactly
    // once, on the main thread, now or later.
    virtual void invoke(Invocation call) = 0;
    // Scripts the service adds to every page, before the page's own.
    virtual std::vector<std::string> page_scripts() const { return {}; }
};

}  // namespace quillane
