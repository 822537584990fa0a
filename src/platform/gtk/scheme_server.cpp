/*
 * Registers the quillane scheme on a WebKit context and answers its requests. serve checks that
 * the URL belongs to the app origin, then either hands over an answer channel's stream or resolves
 * a page asset. respond wraps either one in a 200 response with the CSP, content type and no-store
 * headers, and refuse fails the request as not found. The SchemeServer given to WebKit as user
 * data is deleted by the destroy notify passed alongside it.
 */
#include "scheme_server.hpp"

#include "platform/acl/permission_checker.hpp"
#include "platform/app/wire_names.hpp"

#include <string>
#include <string_view>

namespace quillane::gtk {

namespace {

constexpr std::string_view kScheme = "quillane";

struct SchemeServer {
    // Only a reference is kept, so the asset table must outlive the context.
    const assets::AssetTable& assets;
    std::shared_ptr<AnswerChannels> channels;
};

void refuse(WebKitURISchemeRequest* request, const char* reason) {
    // Every refusal uses G_IO_ERROR_NOT_FOUND and carries the reason as its message.
    const OwnedError error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, reason));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void respond(WebKitURISchemeRequest* request, const GRef<GInputStream>& stream, gint64 size,
             const std::string& mime_type) {
    const auto response = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), mime_type.c_str());
    Handle<SoupMessageHeaders, soup_message_headers_unref> headers(
        soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    const auto csp = assets::content_security_policy();
    // The policy is copied into a std::string to get a null-terminated string for the C call.
    soup_message_headers_append(headers.get(), "Content-Security-Policy", std::string(csp).c_str());
    soup_message_headers_append(headers.get(), "Content-Type", mime_type.c_str());
    soup_message_headers_append(headers.get(), "Cache-Control", "no-store");
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(const SchemeServer& server, WebKitURISchemeRequest* request) {
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    if (!acl::is_app_url(uri)) return refuse(request, "not found");
    // The rest of the URI after the origin, whose prefix is_app_url has just matched.
    const auto path = uri.substr(acl::kAppOrigin.size());
    if (path.starts_with(wire::kChannelPath)) {
        // An id that take does not yield gets "no such answer".
        auto opened = server.channels->take(path.substr(wire::kChannelPath.size()));
        if (!opened) return refuse(request, "no such answer");
        return respond(request, opened->stream, opened->size, "application/octet-stream");
    }
    auto asset = assets::resolve(server.assets, path);
    if (!asset) return refuse(request, asset.error().message.c_str());
    // The asset's bytes move into a GBytes that the memory stream shares; the size is read back
    // from that GBytes.
    const OwnedBytes body = bytes_taking_over(std::move(asset->bytes));
    const auto size = static_cast<gint64>(g_bytes_get_size(body.get()));
    respond(request, GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get())), size,
            asset->mime_type);
}

}  // namespace

void serve_app_scheme(WebKitWebContext* context, const assets::AssetTable& assets,
                      std::shared_ptr<AnswerChannels> channels) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // The scheme is registered as secure and CORS-enabled before the handler is added, so its
    // pages count as a secure origin.
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme.data());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme.data());
    webkit_web_context_register_uri_scheme(
        context, kScheme.data(),
        [](WebKitURISchemeRequest* request, gpointer data) { serve(*static_cast<SchemeServer*>(data), request); },
        new SchemeServer{assets, std::move(channels)}, [](gpointer data) { delete static_cast<SchemeServer*>(data); });
}

}  // namespace quillane::gtk
