// The local connection's stream reads what its peer sends in pieces, whenever the pieces come relative to its
// reads: after a read that emptied the socket it waits for the socket's next edge instead of asking the socket
// again, and must neither lose bytes that come meanwhile nor miss the peer's close.
#include "RpcLoop.h"
#include "SocketStream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t kFailed = SIZE_MAX;

// One end of a socket pair read through a SocketStream on the I/O thread; the test writes the other end.
class SocketStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair));
    peer_ = pair[1];
    RpcLoop::Instance().Run([&] { stream_ = new SocketStream(kj::AutoCloseFd(pair[0])); });
  }
  void TearDown() override {
    RpcLoop::Instance().Run([&] {
      delete stream_;
      stream_ = nullptr;
    });
    if (peer_ >= 0) close(peer_);
  }

  // Starts a read of at least min and at most max bytes into buffer_; its count (kFailed when it failed). Returns
  // once the read has read what was there and, if that was not enough, waits: what the test sends or closes
  // afterwards comes while the read waits, as the cases mean.
  std::future<size_t> StartRead(size_t min, size_t max) {
    auto done = std::make_shared<std::promise<size_t>>();
    auto count = done->get_future();
    RpcLoop::Instance().Run([this, done, min, max] {
      RpcLoop::Instance().Detach(stream_->tryRead(buffer_.data(), min, max)
                                     .then([done](size_t n) { done->set_value(n); },
                                           [done](kj::Exception&&) { done->set_value(kFailed); }));
    });
    return count;
  }
  // The read's count; kFailed as well when it has not ended within a minute (a read that waits for an edge that
  // never comes would wait forever).
  static size_t Ended(std::future<size_t>& read) {
    if (read.wait_for(std::chrono::minutes(1)) != std::future_status::ready) return kFailed;
    return read.get();
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(peer_, bytes.data(), bytes.size()));
  }
  std::string Got(size_t count) const { return std::string(buffer_.data(), count); }

  SocketStream* stream_ = nullptr;  // the I/O thread's: made and deleted there
  int peer_ = -1;
  std::string buffer_ = std::string(64 * 1024, '\0');
};

TEST_F(SocketStreamTest, BytesThatComeAfterAReadEmptiedTheSocketAreRead) {
  auto first = StartRead(4, 4);  // waits before anything came: the socket's watch then learns the peer is there
  Send("abcd");
  ASSERT_EQ(4u, Ended(first));
  EXPECT_EQ("abcd", Got(4));

  auto waiting = StartRead(4, 4);  // the socket is empty: this read waits for its next edge
  Send("efgh");
  ASSERT_EQ(4u, Ended(waiting));
  EXPECT_EQ("efgh", Got(4));

  Send("ijkl");  // comes before the next read starts
  auto late = StartRead(4, 4);
  ASSERT_EQ(4u, Ended(late));
  EXPECT_EQ("ijkl", Got(4));

  auto split = StartRead(8, 8);  // a message in two pieces: the read goes on after the first emptied the socket
  Send("mn");
  Send("opqrst");
  ASSERT_EQ(8u, Ended(split));
  EXPECT_EQ("mnopqrst", Got(8));

  const std::string large(40 * 1024, 'x');  // read straight into the caller's buffer, in pieces
  auto whole = StartRead(large.size(), large.size());
  Send(large.substr(0, 1000));
  Send(large.substr(1000));
  ASSERT_EQ(large.size(), Ended(whole));
  EXPECT_EQ(large, Got(large.size()));
}

TEST_F(SocketStreamTest, ThePeersCloseEndsAReadAfterOneThatEmptiedTheSocket) {
  struct Case {
    const char* name;
    bool lastBytesWithClose;  // the peer sends its last bytes and closes before the next read starts
  };
  const Case cases[] = {{"close while the read waits", false}, {"last bytes and close together", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    auto first = StartRead(4, 4);
    Send("abcd");
    ASSERT_EQ(4u, Ended(first));
    if (c.lastBytesWithClose) {
      Send("ef");
      close(peer_);
      peer_ = -1;
      auto last = StartRead(1, 4);
      ASSERT_EQ(2u, Ended(last));
      EXPECT_EQ("ef", Got(2));
      auto end = StartRead(1, 4);
      EXPECT_EQ(0u, Ended(end));
    } else {
      auto end = StartRead(1, 4);
      close(peer_);
      peer_ = -1;
      EXPECT_EQ(0u, Ended(end));
    }
  }
}

}  // namespace
