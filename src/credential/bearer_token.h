// The bearer token: the one copy of the API key that leaves the parser.
#pragma once

#include <cstddef>
#include <string_view>

namespace vod {

// Move-only. A token of ordinary length is held inline, so copying it allocates nothing. Every
// copy it made is wiped when it is let go: the inline bytes of a moved-from token, and the inline
// or heap bytes of a token that is cleared, reassigned or destroyed. The inline room is left
// unfilled on purpose: only its first size_ bytes are ever read or wiped.
class BearerToken {  // NOLINT(cppcoreguidelines-pro-type-member-init)
 public:
  // Tokens up to this length live inside the object.
  static constexpr std::size_t kInlineSize = 256;

  BearerToken() noexcept = default;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  BearerToken(const BearerToken&) = delete;
  BearerToken& operator=(const BearerToken&) = delete;
  BearerToken(BearerToken&& other) noexcept;
  BearerToken& operator=(BearerToken&& other) noexcept;
  ~BearerToken();

  // Replaces the token with a copy of `value`. False when memory runs out; the token is then
  // empty.
  [[nodiscard]] bool assign(std::string_view value) noexcept;

  [[nodiscard]] std::string_view view() const noexcept {
    return {heap_ != nullptr ? heap_ : inline_, size_};
  }

 private:
  void clear() noexcept;
  void take(BearerToken& other) noexcept;

  char inline_[kInlineSize];
  char* heap_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vod
