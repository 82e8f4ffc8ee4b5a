// The credential file's bytes, held once in a single owned buffer.
#pragma once

#include <cstddef>
#include <string_view>

namespace vod {

// Move-only. A file of ordinary size is read into one static block, so a run allocates nothing;
// a larger one lives in memory from malloc. Every block is wiped over the bytes it held before it
// is let go, reused or left behind by a growth, so no copy of the file stays in the process's
// memory once the text is gone. Not wiped: copies outside the process (the system's page cache,
// pipe buffers, and pages swapped out while the text was held). Running out of memory is a return
// value, never an exception.
class CredentialText {
 public:
  CredentialText() noexcept = default;
  CredentialText(const CredentialText&) = delete;
  CredentialText& operator=(const CredentialText&) = delete;
  CredentialText(CredentialText&& other) noexcept;
  CredentialText& operator=(CredentialText&& other) noexcept;
  ~CredentialText();

  [[nodiscard]] std::string_view view() const noexcept { return {data_, size_}; }

  // Makes room for at least `capacity` bytes in all. False when memory runs out; the bytes
  // held so far stay as they were.
  [[nodiscard]] bool reserve(std::size_t capacity) noexcept;

  // The unused room after the bytes held, to be filled and then counted by commit().
  [[nodiscard]] char* spare() noexcept { return data_ + size_; }
  [[nodiscard]] std::size_t spare_size() const noexcept { return capacity_ - size_; }
  void commit(std::size_t count) noexcept { size_ += count; }

 private:
  [[nodiscard]] bool in_static_block() const noexcept;
  void release() noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vod
