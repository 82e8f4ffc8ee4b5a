// The credential file's bytes, held once in a single owned buffer that grows as they come.
#pragma once

#include <cstddef>
#include <string_view>

namespace vod {

// Move-only. Every block is wiped over the bytes it held before it is let go or left behind by a
// growth, so no copy of the file stays in the process's memory once the text is gone. Not wiped:
// copies outside the process (the system's page cache, pipe buffers, and pages swapped out while
// the text was held). Running out of memory is a return value, never an exception.
class CredentialText {
 public:
  // The first block: most credential files fit it, and then their size is never asked.
  static constexpr std::size_t kFirstCapacity = std::size_t{64} * 1024;

  CredentialText() noexcept = default;
  CredentialText(const CredentialText&) = delete;
  CredentialText& operator=(const CredentialText&) = delete;
  CredentialText(CredentialText&& other) noexcept;
  CredentialText& operator=(CredentialText&& other) noexcept;
  ~CredentialText();

  [[nodiscard]] std::string_view view() const noexcept { return {data_, size_}; }

  // Makes room for more bytes: the first block at first; then room for all of `reported_size`
  // (what the system says the file holds, 0 when it cannot tell) and one byte more, so that the
  // read that finds the end needs no further growth; else twice the room. False when memory runs
  // out; the bytes held stay as they were.
  [[nodiscard]] bool grow(std::size_t reported_size) noexcept;

  // The unused room after the bytes held, to be filled and then counted by commit().
  [[nodiscard]] char* spare() noexcept { return data_ + size_; }
  [[nodiscard]] std::size_t spare_size() const noexcept { return capacity_ - size_; }
  void commit(std::size_t count) noexcept { size_ += count; }

 private:
  void release() noexcept;

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vod
