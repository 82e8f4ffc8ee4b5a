// A pipe that a thread of its own fills with given bytes and then closes, for code that reads it.
#include "pipe_feed.h"

#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "program_run.h"

namespace vod::testing {

PipeFeed::PipeFeed(std::string content, bool late) : content_(std::move(content)) {
  if (pipe(ends_) != 0 || (late && fcntl(ends_[0], F_SETFL, O_NONBLOCK) != 0)) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t reader = getpid();
  writer_ = std::thread([this, late, reader] {
    while (late && !sleeps(reader)) {
      std::this_thread::yield();
    }
    write_input(ends_[1], content_);
    close(ends_[1]);
  });
}

PipeFeed::~PipeFeed() {
  writer_.join();
  close(ends_[0]);
}

}  // namespace vod::testing
