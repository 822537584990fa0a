// The native side of one bridge call, taken apart: reading the message,
// the permission check, routing to the service and the reply envelope, each
// timed alone and then together as Bridge::handle runs them. Uses the
// program's own permission checker (its compiled-in capability, wrapped as
// the program's context wraps it) and its app
// service; the web view's share, the round trip itself, is the page-side
// bridge figure's baseline.
//
//   quillane_bridge_bench [ITERATIONS]
//
// Prints one JSON object: for each message, nanoseconds per call of each part.
#include "fake_app.hpp"
#include "platform/acl/permission_checker.hpp"
#include "platform/app/bridge.hpp"
#include "platform/app/core_services.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace quillane;

namespace {

using Clock = std::chrono::steady_clock;

// A service standing in for one that answers at once: routing is what is
// measured, not the work.
class Answering final : public Service {
public:
    explicit Answering(std::string name) : m_name(std::move(name)) {}
    std::string_view name() const override { return m_name; }
    void invoke(Invocation call) override { call.respond.resolve(nullptr); }

private:
    std::string m_name;
};

volatile std::size_t g_sink = 0;  // keeps the optimiser from dropping the work

// Median over five runs of `iterations` calls, in nanoseconds per call.
template <typename Fn>
double time_per_call(long iterations, Fn&& fn) {
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        for (long i = 0; i < iterations; ++i) fn();
        runs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                       static_cast<double>(iterations));
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

struct Message {
    const char* label;
    std::string text;
};

}  // namespace

int main(int argc, char** argv) {
    const long iterations = argc > 1 ? std::atol(argv[1]) : 200000;
    // Wrapped as the program's context wraps it.
    auto made = acl::PermissionChecker::create();
    if (!made) {
        std::fprintf(stderr, "%s\n", made.error().message.c_str());
        return 1;
    }
    const acl::PermissionChecker checker = std::move(*made);
    const Bridge::PermissionCheck permission_check = [&checker](std::string_view command, const Caller& caller,
                                                                const MessageOrigin& origin) {
        return checker.check(
            command, acl::CallOrigin{origin.page_url, origin.top_frame, caller.window_label, caller.webview_label});
    };
    testing::FakeApp app;
    Bridge bridge(permission_check, [](RunningApp&, Window&, const std::string&, const Json&, Responder& r) {
        r.resolve(nullptr);
        return true;
    });
    bridge.add_service(core_services::make_app_service({"Quillane", "0.5.0", "app.quillane.Quillane"}));
    bridge.add_service(std::make_unique<Answering>("sql"));
    bridge.add_service(std::make_unique<Answering>("fs"));
    const MessageOrigin origin{"quillane://localhost/index.html", true};
    const Caller caller{"main", "main"};

    const std::vector<Message> messages{
        {"app_version", R"({"cmd":"plugin:app|version","args":{}})"},
        {"sql_execute",
         R"m({"cmd":"plugin:sql|execute","args":{"db":"sqlite:quillane.db","query":"INSERT OR REPLACE INTO tree_nodes (id, name, type, parent_id, file_path, content, source_path, position, updated_at)\n         VALUES ($1, $2, $3, $4, $5, $6, $7, $8, strftime('%s', 'now'))","values":["file-1765000000000-0.123456789","notes-42.md","file","folder-1765000000000",)m"
         R"m("/home/reader/notes/notes-42.md",null,null,42]}})m"},
        {"fs_read_text_file", R"({"cmd":"plugin:fs|read_text_file","args":{"path":"/home/reader/notes/notes-42.md"}})"},
        {"shell_command", R"({"cmd":"get_pending_files","args":{}})"},
    };

    std::string out = "{";
    for (const auto& [label, text] : messages) {
        const Json parsed = Json::parse(text);
        const std::string command = parsed["cmd"].get<std::string>();
        const double read = time_per_call(iterations, [&] {
            // The web view hands the text over as a C string.
            std::string copy(text.c_str());
            g_sink = g_sink + copy.size();
        });
        const double parse = time_per_call(iterations, [&] {
            Json json = Json::parse(text, nullptr, false);
            g_sink = g_sink + json.size();
        });
        const double check = time_per_call(iterations, [&] {
            auto scope = permission_check(command, caller, origin);
            g_sink = g_sink + (scope ? scope->allow.size() + 1 : 0);
        });
        const double envelope = time_per_call(iterations, [&] {
            std::string reply = Bridge::envelope(Json(nullptr));
            g_sink = g_sink + reply.size();
        });
        const double whole = time_per_call(iterations, [&] {
            std::string reply;
            bridge.handle(app, app.main, origin, text, Responder([&](Reply r) {
                              reply = std::holds_alternative<Json>(r) ? Bridge::envelope(std::get<Json>(r))
                                                                      : Bridge::error_envelope("");
                          }));
            g_sink = g_sink + reply.size();
        });
        char line[400];
        std::snprintf(line, sizeof line,
                      "%s\"%s\":{\"read_ns\":%.0f,\"parse_ns\":%.0f,\"check_ns\":%.0f,\"envelope_ns\":%.0f,"
                      "\"whole_ns\":%.0f}",
                      out.size() > 1 ? "," : "", label, read, parse, check, envelope, whole);
        out += line;
    }
    out += "}";
    std::printf("%s\n", out.c_str());
    return 0;
}
