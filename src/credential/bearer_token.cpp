// The bearer token: the one copy of the API key that leaves the parser.
#include "credential/bearer_token.h"

#include <cstdlib>
#include <cstring>

#include "credential/wipe.h"

namespace vod {

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
BearerToken::BearerToken(BearerToken&& other) noexcept { take(other); }

BearerToken& BearerToken::operator=(BearerToken&& other) noexcept {
  if (this != &other) {
    clear();
    take(other);
  }
  return *this;
}

BearerToken::~BearerToken() { clear(); }

void BearerToken::take(BearerToken& other) noexcept {
  if (other.heap_ != nullptr) {
    heap_ = other.heap_;
    other.heap_ = nullptr;
  } else {
    std::memcpy(inline_, other.inline_, other.size_);
    wipe(other.inline_, other.size_);
  }
  size_ = other.size_;
  other.size_ = 0;
}

void BearerToken::clear() noexcept {
  if (heap_ != nullptr) {
    wipe(heap_, size_);
    std::free(heap_);
    heap_ = nullptr;
  } else {
    wipe(inline_, size_);
  }
  size_ = 0;
}

bool BearerToken::assign(std::string_view value) noexcept {
  clear();
  if (value.empty()) {
    return true;
  }
  char* target = inline_;
  if (value.size() > kInlineSize) {
    heap_ = static_cast<char*>(std::malloc(value.size()));
    if (heap_ == nullptr) {
      return false;
    }
    target = heap_;
  }
  std::memcpy(target, value.data(), value.size());
  size_ = value.size();
  return true;
}

}  // namespace vod
