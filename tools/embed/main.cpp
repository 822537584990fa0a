// quillane-embed --dist DIR --icon PNG --out FILE.cpp
//
// Compiles the page build into a C++ source: every regular file under DIR as
// a Brotli-compressed byte array keyed "/" + its relative path, a minimal
// perfect hash over the keys, the CSP hash sources of the main script and the
// database-layer chunk, and the 32x32 window icon as raw RGBA. The output
// depends only on the files' paths and bytes, never on listing order, time
// or the build folder.
#include "embedder.hpp"

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

// Quality 11 costs about a second for the largest script and the build runs
// it only when the page changes.
constexpr int kBrotliQuality = 11;

int usage() {
    std::fputs("usage: quillane-embed --dist DIR --icon PNG --out FILE.cpp\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (i + 1 >= argc || (name != "--dist" && name != "--icon" && name != "--out")) return usage();
        options[name] = argv[i + 1];
    }
    if (options.size() != 3) return usage();

    const auto source = quillane::embed::generate(options["--dist"], options["--icon"], kBrotliQuality);
    if (!source) {
        std::fprintf(stderr, "quillane-embed: %s\n", source.error().message.c_str());
        return 1;
    }
    // Written aside and renamed, so an interrupted run leaves no half file
    // that the build would take as up to date.
    const std::filesystem::path out = options["--out"];
    const std::filesystem::path partial = out.string() + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << *source;
        if (!file.flush()) {
            std::fprintf(stderr, "quillane-embed: cannot write %s\n", partial.c_str());
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, out, error);
    if (error) {
        std::fprintf(stderr, "quillane-embed: cannot write %s: %s\n", out.c_str(), error.message().c_str());
        return 1;
    }
    return 0;
}
