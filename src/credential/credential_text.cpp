// The credential file's bytes, held once in a single owned buffer.
#include "credential/credential_text.h"

#include <cstdlib>
#include <utility>

namespace vod {

CredentialText::CredentialText(CredentialText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

CredentialText& CredentialText::operator=(CredentialText&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

CredentialText::~CredentialText() { std::free(data_); }

bool CredentialText::reserve(std::size_t capacity) noexcept {
  if (capacity <= capacity_) {
    return true;
  }
  // realloc can move a large block by remapping its pages, so growing copies nothing.
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr) {
    return false;
  }
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
  return true;
}

}  // namespace vod
