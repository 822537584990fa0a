// Reading a 10 MB Markdown document natively: a plain read beside the fs
// service's scoped read and its full round trip through a worker thread and
// back to the calling thread. Prints medians and ratios to the plain read.
#include "platform/services/fs/files.hpp"
#include "platform/services/fs/fs_service.hpp"
#include "support/main_queue.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using quillane::testing::MainQueue;

namespace {

using Clock = std::chrono::steady_clock;
// Odd, so the median is a single sample: with 21 timed runs it is index 10, the eleventh smallest.
constexpr int kRuns = 21;
// Decimal megabytes; write_document stops only after passing this, so the file ends a little
// larger, by part of one section.
constexpr std::size_t kTargetBytes = 10 * 1000 * 1000;
// As the page asks for a large file's rest (web/src/native.ts).
constexpr std::size_t kRangeBytes = 1024 * 1024;

// Appends numbered Markdown sections to large.md in folder until at least kTargetBytes have been
// written, then returns the file's path; section numbers grow, so later blocks are a few bytes
// longer.
std::string write_document(const std::string& folder) {
    const std::string path = folder + "/large.md";
    std::ofstream out(path, std::ios::binary);
    std::size_t written = 0;
    for (int section = 1; written < kTargetBytes; ++section) {
        std::string block = "## Section " + std::to_string(section) +
                            "\n\nSome *emphasis*, some `code`, a [link](https://example.com/" +
                            std::to_string(section) +
                            ") and plain words to fill the line.\n\n"
                            "- item one\n- item two\n\n```\nfenced code block\n```\n\n";
        out << block;
        written += block.size();
    }
    return path;
}

// Sorts its own copy and picks the element at size/2: the middle for an odd count, and the upper
// of the two middles for an even one, as with the 22 service replies (index 11).
double median_ms(std::vector<double> samples) {
    std::ranges::sort(samples);
    return samples[samples.size() / 2];
}

// Calls run once untimed so the file sits in the page cache, then kRuns timed calls in
// milliseconds; every figure here therefore measures cached reads, not the disk.
template <class F>
double measure(F&& run) {
    std::vector<double> samples;
    run();  // warm the page cache
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        run();
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return median_ms(std::move(samples));
}

// The baseline: one open, a buffer sized from fstat, and read calls until the buffer is full;
// returns the bytes actually read.
std::size_t plain_read(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    // read may return fewer bytes than asked, so it loops; a zero (end of file) or negative return
    // ends the loop early.
    while (done < text.size()) {
        const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return done;
}

}  // namespace

int main() {
    std::string pattern = "/tmp/quillane-bench-XXXXXX";
    // mkdtemp fills the X's in pattern's own buffer; canonical turns the result into a resolved
    // absolute path, the form every read below is given.
    const std::string folder = std::filesystem::canonical(::mkdtemp(pattern.data())).string();
    const std::string path = write_document(folder);
    // One allow entry whose path pattern is "**" and an empty second list; the same scope goes to
    // the direct read and to each service call.
    const quillane::Scope scope{{quillane::Json::parse(R"({"path":"**"})")}, {}};
    std::printf("document: %s, %ju bytes, %d runs\n", path.c_str(),
                static_cast<std::uintmax_t>(std::filesystem::file_size(path)), kRuns);

    const double plain = measure([&] { plain_read(path); });
    // The fs service's own read, scope check included, called directly on this thread; its result
    // is discarded.
    const double scoped = measure([&] { (void)quillane::fs::read_file(path, scope); });

    // Through the service: the reply, which carries the file's start, and
    // the rest, asked for in ranges as the page does, one after the other.
    MainQueue main;
    // The service answers through main's poster, so a reply only arrives while main is being run.
    quillane::fs::FsService service(main.poster());
    std::vector<double> replies;
    // Sends one read_text_file call and runs the main queue until its reply lands; a failed wait
    // or an error reply aborts, so a failed read is never reported as a fast one.
    const auto ask = [&](quillane::Json args) {
        std::optional<quillane::Reply> answer;
        quillane::Invocation call;
        call.command = "read_text_file";
        call.args = std::move(args);
        call.scope = scope;
        call.respond = quillane::Responder([&](quillane::Reply reply) { answer = std::move(reply); });
        service.invoke(std::move(call));
        if (!main.run_until([&] { return answer.has_value(); })) std::abort();
        if (std::holds_alternative<quillane::ErrorText>(*answer)) std::abort();
        return std::move(*answer);
    };
    // Each pass times the first reply alone into replies, then, if it was a StartOfFile, asks for
    // the rest in kRangeBytes pieces from where the start ends, with the first reply's stamp. For
    // a 3,000,000-byte file whose start held 1,000,000 bytes: from 1,000,000 length 1,048,576,
    // then from 2,048,576 length 951,424.
    const double service_round_trip = measure([&] {
        const auto start = Clock::now();
        auto first = ask({{"path", path}});
        replies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        const auto* early = std::get_if<quillane::StartOfFile>(&first);
        // Any other reply means the whole file came back at once, leaving nothing to ask for.
        if (!early) return;
        for (std::size_t from = early->start.size(); from < early->size; from += kRangeBytes) {
            const std::size_t length = std::min(kRangeBytes, early->size - from);
            ask({{"path", path}, {"from", from}, {"length", length}, {"stamp", early->stamp}});
        }
    });

    std::printf("plain read            median %8.3f ms\n", plain);
    std::printf("scoped read_file      median %8.3f ms  (%.2fx plain)\n", scoped, scoped / plain);
    // replies holds one sample per pass, the warm-up pass included, 22 in all.
    std::printf("service reply         median %8.3f ms  (%.2fx plain), with the first %zu KB\n", median_ms(replies),
                median_ms(replies) / plain, quillane::kReplyStartBytes / 1024);
    std::printf("service round trip    median %8.3f ms  (%.2fx plain), the whole file\n", service_round_trip,
                service_round_trip / plain);
    // Removes the document together with its temporary folder.
    std::filesystem::remove_all(folder);
}
