#pragma once

#include "json.hpp"

#include "result.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace quillane {

// Hands out the memory of `Bytes`. A large buffer (a file's contents) is
// mapped in huge pages, all present at once: a fresh 10 MB buffer filled one
// small page at a time cost several times the read itself in page faults.
template <class T>
struct ByteAllocator {
    using value_type = T;
    ByteAllocator() = default;
    template <class U>
    ByteAllocator(const ByteAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) { return static_cast<T*>(allocate_byte_buffer(count * sizeof(T))); }
    void deallocate(T* data, std::size_t count) noexcept { free_byte_buffer(data, count * sizeof(T)); }
    friend bool operator==(const ByteAllocator&, const ByteAllocator&) noexcept { return true; }

private:
    static void* allocate_byte_buffer(std::size_t size);
    static void free_byte_buffer(void* data, std::size_t size) noexcept;
};

using Bytes = std::vector<std::uint8_t, ByteAllocator<std::uint8_t>>;

// A large file's first answer carries only its start, this long; the page
// asks for the rest in ranges.
inline constexpr std::size_t kReplyStartBytes = 96 * 1024;
// Files up to this length are answered whole at once.
inline constexpr std::size_t kWholeReplyBytes = 2 * kReplyStartBytes;

// Runs a function on the main thread, later (never inline). Services that work
// on other threads answer through it.
using PostToMain = std::function<void(std::function<void()>)>;

// The answer to one bridge call: a JSON value, raw bytes (delivered to the page
// as an ArrayBuffer, never as a JSON number array), or an error text with which
// the page's promise rejects.
struct ErrorText {
    std::string text;
};

// The first answer to a read of a large file: its first kReplyStartBytes,
// its whole length, and the stamp of the version they come from, with which
// the page asks for the rest in ranges (platform/services/fs/files.hpp).
struct StartOfFile {
    Bytes start;
    std::size_t size = 0;
    std::string stamp;
};

using Reply = std::variant<Json, Bytes, StartOfFile, ErrorText>;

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
    void resolve_start_of_file(StartOfFile start);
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
