/*
 * Holds either outcome of a call and lets a function return it directly: a plain value converts to
 * success, and err(...) converts to failure. Callers test ok() before they use value() or error(),
 * which assert that the right side is present. The form for void keeps a flag beside the error
 * instead of a variant.
 */
#pragma once
// A value or an error, returned instead of thrown across module boundaries.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace util {

template <class E>
struct Err {
    E error;
};

template <class E>
Err<std::decay_t<E>> err(E&& e) {
    return Err<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class Result {
public:
    // Chosen by index rather than by type, so T and E may be the same, as in Result<std::string,
    // std::string>.
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class F>
    Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    // On an expiring Result the value is moved out instead of copied; error() does the same below.
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const& { assert(!ok()); return std::get<1>(v_); }
    E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

private:
    std::variant<T, E> v_;
};

// Success with nothing to return.
template <class E>
class Result<void, E> {
public:
    Result() = default;
    template <class F>
    Result(Err<F> e) : error_(E(std::move(e.error))), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const E& error() const& { assert(!ok_); return error_; }
    E&& error() && { assert(!ok_); return std::move(error_); }

private:
    // Exists on success too, so E must be default-constructible here.
    E error_{};
    bool ok_ = true;
};

}  // namespace util
