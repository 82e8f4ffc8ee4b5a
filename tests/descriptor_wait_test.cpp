// The wait for a non-blocking descriptor ends when the descriptor is ready, not when time is up.
#include "descriptor_wait.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vod {
namespace {

// A full non-blocking pipe that its reader then drains: the writer's wait ends as ready.
TEST(WaitReady, DrainedPipeIsReadyForWriting) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  const std::string block(4096, 'k');
  while (write(ends[1], block.data(), block.size()) > 0) {
  }
  ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  char buffer[4096];
  while (read(ends[0], buffer, sizeof buffer) > 0) {
  }
  EXPECT_EQ(wait_ready(ends[1], true), Wait::kReady);
  close(ends[0]);
  close(ends[1]);
}

TEST(WaitReady, PipeHoldingBytesIsReadyForReading) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "x", 1), 1);
  EXPECT_EQ(wait_ready(ends[0], false), Wait::kReady);
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace vod
