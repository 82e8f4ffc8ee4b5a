// A pipe that a thread of its own fills with given bytes and then closes, for code that reads it.
#pragma once

#include <string>
#include <thread>

namespace vod::testing {

class PipeFeed {
 public:
  // With `late`, the reading end is non-blocking and the bytes come only once the process's
  // main thread sleeps, waiting on the empty pipe.
  explicit PipeFeed(std::string content, bool late = false);
  PipeFeed(const PipeFeed&) = delete;
  PipeFeed& operator=(const PipeFeed&) = delete;
  // Waits for the writer, then closes the reading end.
  ~PipeFeed();

  [[nodiscard]] int reader() const { return ends_[0]; }

 private:
  std::string content_;
  int ends_[2] = {-1, -1};
  std::thread writer_;
};

}  // namespace vod::testing
