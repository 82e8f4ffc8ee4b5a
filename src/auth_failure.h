// The program's failures: each is one fixed message and carries nothing else.
#pragma once

#include <string_view>

namespace vod {

// Every line on standard error starts with this, whatever name the program was started under.
inline constexpr std::string_view kMessagePrefix = "vazerazed-ovora-devo: ";

inline constexpr std::string_view kUsageMessage = "usage: vazerazed-ovora-devo token";
inline constexpr std::string_view kPathUnavailableMessage = "credential path is unavailable";
inline constexpr std::string_view kPathInvalidMessage = "credential path is invalid";
inline constexpr std::string_view kCredentialUnavailableMessage = "credential is unavailable";
inline constexpr std::string_view kMalformedMessage = "credential file is malformed";
inline constexpr std::string_view kUnexpectedFieldMessage =
    "credential file contains an unexpected field";
inline constexpr std::string_view kDuplicateFieldMessage =
    "credential file contains a duplicate field";
inline constexpr std::string_view kMissingBaseUrlMessage =
    "credential file is missing the provider base URL";
inline constexpr std::string_view kMissingBearerTokenMessage =
    "credential file is missing the bearer token";

// A failure points at one of the texts above; it can be made from no other text, so no cause,
// path or value can ever reach a message.
class AuthFailure {
 public:
  static constexpr AuthFailure usage() noexcept { return AuthFailure(kUsageMessage); }
  static constexpr AuthFailure path_unavailable() noexcept {
    return AuthFailure(kPathUnavailableMessage);
  }
  static constexpr AuthFailure path_invalid() noexcept { return AuthFailure(kPathInvalidMessage); }
  static constexpr AuthFailure credential_unavailable() noexcept {
    return AuthFailure(kCredentialUnavailableMessage);
  }
  static constexpr AuthFailure malformed() noexcept { return AuthFailure(kMalformedMessage); }
  static constexpr AuthFailure unexpected_field() noexcept {
    return AuthFailure(kUnexpectedFieldMessage);
  }
  static constexpr AuthFailure duplicate_field() noexcept {
    return AuthFailure(kDuplicateFieldMessage);
  }
  static constexpr AuthFailure missing_base_url() noexcept {
    return AuthFailure(kMissingBaseUrlMessage);
  }
  static constexpr AuthFailure missing_bearer_token() noexcept {
    return AuthFailure(kMissingBearerTokenMessage);
  }

  [[nodiscard]] constexpr std::string_view message() const noexcept { return message_; }

  friend constexpr bool operator==(AuthFailure a, AuthFailure b) noexcept {
    return a.message_ == b.message_;
  }
  friend constexpr bool operator!=(AuthFailure a, AuthFailure b) noexcept { return !(a == b); }

 private:
  constexpr explicit AuthFailure(std::string_view message) noexcept : message_(message) {}

  std::string_view message_;
};

}  // namespace vod
