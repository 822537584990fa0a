#include "invocation.hpp"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace quillane {

Responder::Responder(Sink sink) : m_sink(std::move(sink)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
    if (this != &other) {
        if (m_sink) reject("internal error: the call was dropped");
        m_sink = std::exchange(other.m_sink, nullptr);
    }
    return *this;
}

Responder::~Responder() {
    if (m_sink) reject("internal error: the call was dropped");
}

void Responder::answer(Reply reply) {
    if (!m_sink) return;
    auto sink = std::exchange(m_sink, nullptr);
    sink(std::move(reply));
}

void Responder::resolve(Json value) { answer(std::move(value)); }
void Responder::resolve_bytes(Bytes bytes) { answer(std::move(bytes)); }
void Responder::resolve_start_of_file(StartOfFile start) { answer(std::move(start)); }
void Responder::reject(std::string text) { answer(ErrorText{std::move(text)}); }

namespace {

// Below this, the allocator's own free lists serve better than a mapping.
constexpr std::size_t kMappedFromBytes = 1024 * 1024;
// A large buffer is mapped in whole huge pages, so that it is filled with a
// few hundred times fewer pages.
constexpr std::size_t kHugePageBytes = 2 * 1024 * 1024;

std::size_t mapped_size(std::size_t size) { return (size + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes; }

}  // namespace

template <class T>
void* ByteAllocator<T>::allocate_byte_buffer(std::size_t size) {
    if (size < kMappedFromBytes) return ::operator new(size);
    // Mapped with a huge page's room to spare, then trimmed to start on a
    // huge page's bound: only whole, aligned huge pages can be used as such.
    const std::size_t length = mapped_size(size);
    void* mapped = ::mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* base = static_cast<std::uint8_t*>(mapped);
    const std::size_t before =
        (kHugePageBytes - reinterpret_cast<std::uintptr_t>(base) % kHugePageBytes) % kHugePageBytes;
    if (before > 0) ::munmap(base, before);
    ::munmap(base + before + length, kHugePageBytes - before);
    std::uint8_t* data = base + before;
    // Both are hints: where huge pages or the early fill are not to be had,
    // the pages still come one by one as they are first written.
    ::madvise(data, length, MADV_HUGEPAGE);
    ::madvise(data, length, MADV_POPULATE_WRITE);
    return data;
}

template <class T>
void ByteAllocator<T>::free_byte_buffer(void* data, std::size_t size) noexcept {
    if (size < kMappedFromBytes) ::operator delete(data, size);
    else ::munmap(data, mapped_size(size));
}

template struct ByteAllocator<std::uint8_t>;

}  // namespace quillane
