/*
 * Tests mime_type_for, which checks the content's leading bytes first and falls back to the path's
 * extension. It also checks the exceptions: SVG is judged only by name, a path without a usable
 * extension defaults to text/html, and empty content uses the extension.
 */
#include "fixture.hpp"

#include "platform/assets/assets.hpp"

#include <gtest/gtest.h>

namespace quillane::assets {
namespace {

using testing::bytes_of;

TEST(MimeType, SignatureFirstThenExtension) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view path, bytes, type;
    };
    // The RIFF case needs "WEBP" at offset 8. A WAVE file falls back to its .txt name. HTML
    // sniffing skips leading whitespace and ignores case.
    const Case cases[] = {
        {"/images/a.png", "\x89PNG\r\n\x1A\n...."sv, "image/png"},
        {"/assets/a.js", "\x89PNG\r\n\x1A\n...."sv, "image/png"},  // the bytes outrank the name
        {"/fonts/a.woff2", "wOF2\0\1\0\0"sv, "font/woff2"},
        {"/x.webp", "RIFF\0\0\0\0WEBPVP8 "sv, "image/webp"},
        {"/x.txt", "RIFF\0\0\0\0WAVEfmt "sv, "text/plain"},
        {"/notes.txt", " \n<!DOCTYPE HTML><html>"sv, "text/html"},
        {"/notes.txt", "<BODY>hello"sv, "text/html"},
        {"/notes.txt", "<bold>hello"sv, "text/plain"},             // "<b" must end at a space or ">"
        {"/logo.svg", "<!doctype html><svg>"sv, "image/svg+xml"},  // SVG never judged by bytes
        {"/logo.SVG", "\x89PNG\r\n\x1A\n...."sv, "image/svg+xml"},
        {"/assets/app.JS", "export {}"sv, "text/javascript"},
        {"/assets/app.css", "body{}"sv, "text/css"},
        {"/v1.2/readme", "plain"sv, "text/html"},  // the dot is in a folder's name
        {"/data.unknown", "plain"sv, "text/html"},
        {"/empty.css", ""sv, "text/css"},
    };
    // Each failure prints the path and the bytes, since several cases share a path.
    for (const auto& [path, bytes, type] : cases)
        EXPECT_EQ(mime_type_for(path, bytes_of(bytes)), type) << path << " " << bytes;
}

}  // namespace
}  // namespace quillane::assets
