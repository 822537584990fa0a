#include "invocation.hpp"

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
void Responder::reject(std::string text) { answer(ErrorText{std::move(text)}); }

}  // namespace quillane
