// A value or the failure that stopped it; nothing in it throws.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include "auth_failure.h"

namespace vod {

// Holds exactly one of the two: a success has no failure to show, and a failure no value.
template <typename T>
class [[nodiscard]] Result {
 public:
  // NOLINTNEXTLINE(google-explicit-constructor): a step returns its value or failure directly.
  Result(T&& value) noexcept(std::is_nothrow_move_constructible_v<T>)
      : state_(std::in_place_index<0>, std::move(value)) {}
  // NOLINTNEXTLINE(google-explicit-constructor)
  Result(AuthFailure failure) noexcept : state_(std::in_place_index<1>, failure) {}

  [[nodiscard]] bool ok() const noexcept { return state_.index() == 0; }

  // Only when ok().
  [[nodiscard]] T& value() & noexcept { return *std::get_if<0>(&state_); }
  [[nodiscard]] const T& value() const& noexcept { return *std::get_if<0>(&state_); }

  // Only when !ok().
  [[nodiscard]] AuthFailure failure() const noexcept { return *std::get_if<1>(&state_); }

 private:
  std::variant<T, AuthFailure> state_;
};

}  // namespace vod
