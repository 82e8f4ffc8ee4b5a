// A value or the failure that stopped it; nothing in it throws.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "auth_failure.h"

namespace vod {

template <typename T>
class [[nodiscard]] Result {
 public:
  // NOLINTNEXTLINE(google-explicit-constructor): a step returns its value or failure directly.
  Result(T&& value) noexcept(std::is_nothrow_move_constructible_v<T>) : value_(std::move(value)) {}
  // NOLINTNEXTLINE(google-explicit-constructor)
  Result(AuthFailure failure) noexcept : failure_(failure) {}

  [[nodiscard]] bool ok() const noexcept { return value_.has_value(); }

  // Only when ok().
  [[nodiscard]] T& value() & noexcept { return *value_; }
  [[nodiscard]] const T& value() const& noexcept { return *value_; }

  // Only when !ok().
  [[nodiscard]] AuthFailure failure() const noexcept { return failure_; }

 private:
  std::optional<T> value_;
  AuthFailure failure_ = AuthFailure::credential_unavailable();
};

}  // namespace vod
