#pragma once

#include "json.hpp"

#include "result.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// Where a binary answer's reply goes out before all its bytes are there, the
// reply carries the answer's start and its expected length.
inline constexpr std::size_t kReplyStartBytes = 96 * 1024;
// Answers up to this length come whole, in a single reply.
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

// The rest of a binary answer whose reply went out with its start only. The
// service settles it once with the whole answer, start included, or with why
// the rest could not be had; whoever serves the answer to the page waits for
// that. Main thread only, except `wanted`.
class BytesToFollow {
public:
    using Receiver = std::function<void(Result<Bytes>)>;

    BytesToFollow() = default;
    BytesToFollow(const BytesToFollow&) = delete;
    BytesToFollow& operator=(const BytesToFollow&) = delete;

    // Once; a second outcome is ignored. Given to the receiver if one waits,
    // else kept for it. Let go at once when the answer is no longer wanted.
    void settle(Result<Bytes> outcome);
    // The receiver gets the outcome once, at once if it is already there.
    void when_settled(Receiver receiver);
    // The page has let the answer go: the service may stop reading it.
    void give_up() noexcept { m_wanted.store(false, std::memory_order_relaxed); }
    // Any thread.
    bool wanted() const noexcept { return m_wanted.load(std::memory_order_relaxed); }

private:
    std::optional<Result<Bytes>> m_outcome;
    Receiver m_receiver;
    bool m_settled = false;
    std::atomic<bool> m_wanted{true};
};

// A binary answer given before all its bytes are read: `start` is its first
// kReplyStartBytes, `size` the length it is expected to have (the rest may
// still fail, or come out longer).
struct StartOfBytes {
    Bytes start;
    std::size_t size = 0;
    std::shared_ptr<BytesToFollow> rest;
};

using Reply = std::variant<Json, Bytes, StartOfBytes, ErrorText>;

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
    void resolve_bytes_to_follow(StartOfBytes start);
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
