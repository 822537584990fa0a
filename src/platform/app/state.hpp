#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace quillane {

// Shared values looked up by type through the application handle. Each type is
// registered once before the event loop runs; a lookup of a type that was never
// registered is a programming error and stops the program.
class SharedValues {
public:
    template <class T>
    void add(std::shared_ptr<T> value) {
        auto [it, inserted] = m_values.emplace(std::type_index(typeid(T)), std::move(value));
        if (!inserted) die("state registered twice");
    }

    template <class T>
    T& get() const {
        auto it = m_values.find(std::type_index(typeid(T)));
        if (it == m_values.end()) die("state requested but never registered");
        return *static_cast<T*>(it->second.get());
    }

    template <class T>
    bool has() const {
        return m_values.contains(std::type_index(typeid(T)));
    }

private:
    [[noreturn]] static void die(const char* what) {
        std::fprintf(stderr, "fatal: %s\n", what);
        std::abort();
    }

    std::unordered_map<std::type_index, std::shared_ptr<void>> m_values;
};

}  // namespace quillane
