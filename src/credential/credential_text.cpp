// The credential file's bytes, held once in a single owned buffer that grows as they come.
#include "credential/credential_text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "credential/secret_memory.h"
#include "credential/wipe.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace vod {
namespace {

// Each first touch of a page costs a fault, and a huge page stands for many small ones (93 times
// fewer faults at 256 MiB). Only a hint: where the system has no such pages, nothing changes.
void advise_huge_pages(char* data, std::size_t capacity) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::size_t kHugePage = std::size_t{2} * 1024 * 1024;
  if (capacity < 2 * kHugePage) {
    return;
  }
  // madvise() takes whole pages: advise the huge pages that lie wholly inside the buffer.
  const std::size_t misaligned = reinterpret_cast<std::uintptr_t>(data) % kHugePage;
  const std::size_t skip = misaligned == 0 ? 0 : kHugePage - misaligned;
  const std::size_t span = (capacity - skip) / kHugePage * kHugePage;
  (void)madvise(data + skip, span, MADV_HUGEPAGE);
#else
  (void)data;
  (void)capacity;
#endif
}

}  // namespace

CredentialText::CredentialText(CredentialText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

CredentialText& CredentialText::operator=(CredentialText&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

CredentialText::~CredentialText() { release(); }

void CredentialText::release() noexcept {
  // Only the bytes held were ever written; the room after them is as the allocator gave it.
  wipe(data_, size_);
  release_secret(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

bool CredentialText::grow(std::size_t reported_size) noexcept {
  // No block may be larger than the largest object.
  constexpr auto kMost = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
  std::size_t capacity = kFirstCapacity;
  if (data_ != nullptr) {
    if (reported_size > size_ && reported_size < kMost) {
      capacity = reported_size + 1;
    } else if (capacity_ <= kMost / 2) {
      capacity = capacity_ * 2;
    } else {
      return false;
    }
  }
  // A new block and a copy rather than realloc(), which may leave the old bytes behind in
  // memory it frees; the old block is wiped and let go by release().
  char* grown = allocate_secret(capacity);
  if (grown == nullptr) {
    return false;
  }
  advise_huge_pages(grown, capacity);
  if (data_ != nullptr && size_ > 0) {
    std::memcpy(grown, data_, size_);
  }
  const std::size_t size = size_;
  release();
  data_ = grown;
  size_ = size;
  capacity_ = capacity;
  return true;
}

}  // namespace vod
