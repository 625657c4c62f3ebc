// Result type for operations that can fail: std::expected where the standard library offers it,
// otherwise (clang 14 with libstdc++, used for the fuzzing build) a small stand-in with the same
// interface subset: has_value, operator bool, *, ->, value, error, and unexpected.
#pragma once

#include <version>

#if defined(__cpp_lib_expected)
#include <expected>
namespace common {
using std::expected;
using std::unexpected;
}  // namespace common
#else
#include <type_traits>
#include <utility>
#include <variant>

namespace common {

// Carries an error value into an expected; the only way to build an expected that holds an error.
template <class E>
class unexpected {
 public:
  explicit unexpected(E e) : error_(std::move(e)) {}
  const E& error() const& { return error_; }
  // Ref-qualified overloads let an rvalue unexpected hand over its error by move rather than by
  // copy.
  E& error() & { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
};

// Deduction guide: unexpected(std::string("x")) deduces unexpected<std::string>.
template <class E>
unexpected(E) -> unexpected<E>;

// The value sits at variant index 0 and the error at index 1; has_value and every accessor rely on
// that order.
template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  expected() requires std::is_default_constructible_v<T> : v_(std::in_place_index<0>) {}
  // The constraints keep this converting constructor away from expected itself, so copies and
  // moves use the implicit constructors, and away from unexpected<E>, so errors reach the
  // overloads below.
  template <class U = T>
    requires std::is_constructible_v<T, U&&> &&
             (!std::is_same_v<std::remove_cvref_t<U>, expected>) &&
             (!std::is_same_v<std::remove_cvref_t<U>, unexpected<E>>)
  expected(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}
  // G need not equal E: the error converts to E when it is placed at index 1.
  template <class G>
  expected(const unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
  template <class G>
  expected(unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}

  bool has_value() const noexcept { return v_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }
  // These go through std::get, so on an object holding an error they throw
  // std::bad_variant_access.
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }
  T&& operator*() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }
  template <class U>
  T value_or(U&& other) const& { return has_value() ? **this : static_cast<T>(std::forward<U>(other)); }

 private:
  std::variant<T, E> v_;
};

// No value to store, so a flag records success and the error is kept alongside it.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  expected() = default;
  template <class G>
  expected(const unexpected<G>& u) : error_(u.error()), ok_(false) {}
  template <class G>
  expected(unexpected<G>&& u) : error_(std::move(u).error()), ok_(false) {}

  // `*` and value() below do nothing and report nothing, so callers check this first.
  bool has_value() const noexcept { return ok_; }
  explicit operator bool() const noexcept { return ok_; }
  void operator*() const noexcept {}
  void value() const {}
  E& error() & { return error_; }
  const E& error() const& { return error_; }

 private:
  // Default-constructed while ok_ is true, which requires E to be default constructible.
  E error_{};
  bool ok_ = true;
};

}  // namespace common
#endif
