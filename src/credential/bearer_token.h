// The bearer token: the one copy of the API key that leaves the parser.
#pragma once

#include <cstddef>
#include <string_view>

namespace vod {

// Move-only; moving hands over the one copy. The copy is wiped when the token is reassigned or
// destroyed.
class BearerToken {
 public:
  BearerToken() noexcept = default;
  BearerToken(const BearerToken&) = delete;
  BearerToken& operator=(const BearerToken&) = delete;
  BearerToken(BearerToken&& other) noexcept;
  BearerToken& operator=(BearerToken&& other) noexcept;
  ~BearerToken();

  // Replaces the token with a copy of `value`. False when memory runs out; the token is then
  // empty.
  [[nodiscard]] bool assign(std::string_view value) noexcept;

  [[nodiscard]] std::string_view view() const noexcept { return {data_, size_}; }

 private:
  void clear() noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vod
