// The bearer token: the one copy of the API key that leaves the parser.
#include "credential/bearer_token.h"

#include <cstring>
#include <utility>

#include "credential/secret_memory.h"
#include "credential/wipe.h"

namespace vod {

// The block and its size move together and leave the source empty, so one token owns each block;
// move assignment, assign() and destruction all let go of it through clear().
BearerToken::BearerToken(BearerToken&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

BearerToken& BearerToken::operator=(BearerToken&& other) noexcept {
  if (this != &other) {
    clear();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

BearerToken::~BearerToken() { clear(); }

void BearerToken::clear() noexcept {
  // Wiping comes first, as release_secret() may give the block back to the heap.
  wipe(data_, size_);
  release_secret(data_);
  data_ = nullptr;
  size_ = 0;
}

bool BearerToken::assign(std::string_view value) noexcept {
  // `value` must not view this token's own bytes: they are wiped here, before the copy.
  clear();
  if (value.empty()) {
    return true;
  }
  data_ = allocate_secret(value.size());
  if (data_ == nullptr) {
    return false;
  }
  std::memcpy(data_, value.data(), value.size());
  size_ = value.size();
  return true;
}

}  // namespace vod
