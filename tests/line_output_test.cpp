// The write loop: every byte of every part arrives, whatever the descriptor does to one write.
#include "line_output.h"

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vod {
namespace {

iovec part(std::string& bytes) { return {bytes.data(), bytes.size()}; }

// Reads the pipe to its end on a thread of its own, after `delay`.
class Reader {
 public:
  Reader(int fd, std::chrono::milliseconds delay)
      : thread_([this, fd, delay] {
          std::this_thread::sleep_for(delay);
          char buffer[4096];
          for (ssize_t n = 0; (n = read(fd, buffer, sizeof buffer)) > 0;) {
            bytes_.append(buffer, static_cast<std::size_t>(n));
          }
        }) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() { join(); }
  const std::string& join() {
    if (thread_.joinable()) {
      thread_.join();
    }
    return bytes_;
  }

 private:
  std::string bytes_;
  std::thread thread_;
};

// A datagram socket keeps each call's bytes apart, so every call's size can be checked.
TEST(WriteAll, EveryPartThroughCallsOfAtMostTheCap) {
  for (const std::size_t cap : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{64}}) {
    std::string a = "abc";
    std::string empty;
    std::string b = "defgh";
    std::string feed = "\n";
    iovec parts[] = {part(a), part(empty), part(b), part(feed)};
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, ends), 0);
    EXPECT_TRUE(write_all(ends[1], parts, 4, cap)) << cap;
    close(ends[1]);
    std::string received;
    char buffer[128];
    for (ssize_t n = 0; (n = recv(ends[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
      EXPECT_LE(static_cast<std::size_t>(n), cap);
      received.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(received, "abcdefgh\n") << cap;
    close(ends[0]);
  }
}

// A non-blocking pipe fills long before the reader comes; the writer waits rather than fail.
TEST(WriteAll, WaitsForAFullNonBlockingPipe) {
  std::string token(1024 * 1024, 'k');
  std::string feed = "\n";
  iovec parts[] = {part(token), part(feed)};
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  Reader reader(ends[0], std::chrono::milliseconds(100));
  EXPECT_TRUE(write_all(ends[1], parts, 2));
  close(ends[1]);
  EXPECT_EQ(reader.join(), token + "\n");
  close(ends[0]);
}

TEST(WriteAll, FailsWhenTheReaderIsGone) {
  std::signal(SIGPIPE, SIG_IGN);
  std::string line = "line\n";
  iovec parts[] = {part(line)};
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  EXPECT_FALSE(write_all(ends[1], parts, 1));
  close(ends[1]);
}

}  // namespace
}  // namespace vod
