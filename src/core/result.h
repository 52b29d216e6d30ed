// Result<T>: a command function's outcome, either its value or a user-facing message.
// Nothing is thrown across the command boundary; every failure travels as a Failure.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvane {

// A failure: the message text that the page shows unchanged.
struct Failure {
  std::string message;
};

inline Failure fail(std::string message) { return Failure{std::move(message)}; }

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}            // NOLINT: implicit by design
  Result(Failure failure) : v_(std::in_place_index<1>, std::move(failure)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const { return std::get<1>(v_).message; }
  Failure take_failure() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Failure> v_;
};

// A result without a value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : failure_(std::move(failure.message)), failed_(true) {}  // NOLINT
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return failure_; }
  Failure take_failure() && { return Failure{std::move(failure_)}; }

 private:
  std::string failure_;
  bool failed_ = false;
};

}  // namespace korvane

// Propagates a failure: `KORVANE_TRY(auto x, expr);` or `KORVANE_TRY_VOID(expr);`.
#define KORVANE_CONCAT_INNER(a, b) a##b
#define KORVANE_CONCAT(a, b) KORVANE_CONCAT_INNER(a, b)
#define KORVANE_TRY(decl, expr) KORVANE_TRY_IMPL(decl, expr, KORVANE_CONCAT(korvane_try_, __LINE__))
#define KORVANE_TRY_IMPL(decl, expr, tmp)              \
  auto tmp = (expr);                                   \
  if (!tmp.ok()) return std::move(tmp).take_failure(); \
  decl = std::move(tmp).value()
#define KORVANE_TRY_VOID(expr)                                                       \
  do {                                                                               \
    auto korvane_try_void_ = (expr);                                                 \
    if (!korvane_try_void_.ok()) return std::move(korvane_try_void_).take_failure(); \
  } while (0)
