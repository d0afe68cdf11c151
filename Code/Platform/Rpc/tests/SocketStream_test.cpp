// The local connection's stream reads what its peer sends in pieces, whenever the pieces come relative to its
// reads: after a read that emptied the socket it waits for the socket's next edge instead of asking the socket
// again, and must neither lose bytes that come meanwhile nor miss the peer's close.
// It sends the writes of one loop turn together at the turn's end: they must reach the peer in one send, in order,
// with the large ones whole; while the peer does not read they must wait rather than pile up; what is gathered
// when the stream is shut or destroyed must still go out; and a write after the peer has gone must fail.
#include "RpcLoop.h"
#include "SocketStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kFailed = SIZE_MAX;

// One end of a socket pair read through a SocketStream on the I/O thread; the test writes the other end.
class SocketStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(SOCK_STREAM); }
  void TearDown() override {
    RpcLoop::Instance().Run([&] {
      delete stream_;
      stream_ = nullptr;
    });
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
    written_.clear();
  }
  // A new pair of the given type; sendBuffer, when not 0, is the stream's socket's send buffer (the bytes the
  // socket holds before it is full are about twice that).
  void Open(int type, int sendBuffer = 0) {
    int pair[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair));
    if (sendBuffer != 0) {
      ASSERT_EQ(0, setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer));
    }
    peer_ = pair[1];
    RpcLoop::Instance().Run([&] { stream_ = new SocketStream(kj::AutoCloseFd(pair[0])); });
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

  // Writes messages in one turn of the I/O thread, each as soon as the write before it has resolved (as the RPC
  // layer writes), or all at once when chained is false. The future says whether every write succeeded (false as
  // soon as one fails); taken_ counts the writes resolved so far.
  std::future<bool> StartWrites(const std::vector<std::string>& messages, bool chained = true) {
    auto done = std::make_shared<std::promise<bool>>();
    auto succeeded = done->get_future();
    RpcLoop::Instance().Run([&] {
      kj::Vector<kj::Promise<void>> writes;
      kj::Promise<void> chain = kj::READY_NOW;
      for (const std::string& message : messages) {
        const std::string& bytes = written_.emplace_back(message);  // kept until the test ends
        auto write = [this, &bytes] { return stream_->write(bytes.data(), bytes.size()).then([this] { ++taken_; }); };
        if (chained) {
          chain = chain.then(kj::mv(write));
        } else {
          writes.add(write().eagerlyEvaluate(nullptr));  // counted when it resolves, not when all have
        }
      }
      writes.add(kj::mv(chain));
      RpcLoop::Instance().Detach(kj::joinPromises(writes.releaseAsArray())
                                     .then([done] { done->set_value(true); },
                                           [done](kj::Exception&&) { done->set_value(false); }));
    });
    return succeeded;
  }
  static bool Succeeded(std::future<bool>& writes) {
    return writes.wait_for(std::chrono::minutes(1)) == std::future_status::ready && writes.get();
  }
  // The writes resolved so far, once the I/O thread has nothing left to do but wait for its sockets.
  size_t TakenWhenIdle() {
    size_t taken = 0;
    RpcLoop::Instance().Run([&] { taken = taken_; });  // runs only once the loop's queue is empty
    return taken;
  }
  // What the peer receives until it has count bytes (or a minute has passed without a byte coming).
  std::string Receive(size_t count) {
    std::string got;
    std::string piece(64 * 1024, '\0');
    while (got.size() < count) {
      pollfd readable{peer_, POLLIN, 0};
      if (poll(&readable, 1, 60 * 1000) != 1) break;
      const ssize_t n = recv(peer_, piece.data(), std::min(piece.size(), count - got.size()), MSG_DONTWAIT);
      if (n <= 0) break;
      got.append(piece.data(), static_cast<size_t>(n));
    }
    return got;
  }

  SocketStream* stream_ = nullptr;  // the I/O thread's: made and deleted there
  int peer_ = -1;
  std::string buffer_ = std::string(64 * 1024, '\0');
  std::deque<std::string> written_;  // the bytes of the writes made, kept where they are until the test ends
  size_t taken_ = 0;                 // the I/O thread's
};

// A message of size bytes whose content differs from its neighbours' (by index) and along its length, so that a
// lost, repeated or misplaced piece shows.
std::string Message(size_t index, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (index * 7 + i / 64) % 26);
  return bytes;
}

// Writes to the non-blocking socket fd until it takes no more; what was written.
std::string FillSocket(int fd) {
  std::string written;
  const std::string piece = Message(99, 4096);
  for (;;) {
    const ssize_t n = ::write(fd, piece.data(), piece.size());
    if (n <= 0) return written;
    written.append(piece.data(), static_cast<size_t>(n));
  }
}

std::string Joined(const std::vector<std::string>& messages) {
  std::string all;
  for (const auto& message : messages) all += message;
  return all;
}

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

TEST_F(SocketStreamTest, TheWritesOfOneTurnReachThePeerInOneSend) {
  // A record socket keeps each send apart: the peer's one receive shows what one send carried.
  TearDown();
  Open(SOCK_SEQPACKET);
  const std::vector<std::string> messages = {Message(0, 152), Message(1, 40), Message(2, 40), Message(3, 1000)};
  auto writes = StartWrites(messages);
  ASSERT_TRUE(Succeeded(writes));
  pollfd readable{peer_, POLLIN, 0};
  ASSERT_EQ(1, poll(&readable, 1, 60 * 1000));
  const ssize_t n = recv(peer_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
  ASSERT_GT(n, 0);
  EXPECT_EQ(Joined(messages), Got(static_cast<size_t>(n)));
}

TEST_F(SocketStreamTest, ALargeWriteGoesWholeAndInOrderWithTheSmallOnesAroundIt) {
  const std::vector<std::string> messages = {Message(0, 100), Message(1, 40), Message(2, 1024 * 1024),
                                             Message(3, 40), Message(4, 70 * 1024), Message(5, 10)};
  auto writes = StartWrites(messages);
  const std::string all = Joined(messages);
  EXPECT_EQ(all, Receive(all.size()));
  EXPECT_TRUE(Succeeded(writes));
}

TEST_F(SocketStreamTest, WritesWaitWhileThePeerDoesNotReadAndAllArriveInOrderOnceItDoes) {
  struct Case {
    const char* name;
    bool chained;  // each write made once the one before it resolved, or all made at once
  };
  const Case cases[] = {{"one after the other", true}, {"all at once", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    Open(SOCK_STREAM, 32 * 1024);
    taken_ = 0;
    std::vector<std::string> messages;  // 2 MB, far more than the socket holds; now and then a large one
    for (size_t i = 0; i < 2000; ++i) messages.push_back(Message(i, i % 97 == 0 ? 20 * 1024 : 900));
    auto writes = StartWrites(messages, c.chained);
    // Not read yet: the writes that have resolved are few, the socket's and the stream's buffers' worth.
    EXPECT_LT(TakenWhenIdle(), messages.size() / 4);
    const std::string all = Joined(messages);
    EXPECT_EQ(all, Receive(all.size()));
    EXPECT_TRUE(Succeeded(writes));
    EXPECT_EQ(messages.size(), TakenWhenIdle());
  }
}

TEST_F(SocketStreamTest, WhatIsGatheredGoesOutWhenTheStreamIsShutOrDestroyedInTheSameTurn) {
  struct Case {
    const char* name;
    bool destroy;  // the stream is destroyed, or its writing side shut
    bool full;     // the socket's buffer was filled before (by bytes the stream had sent, say)
  };
  const Case cases[] = {
      {"shut for writing", false, false}, {"destroyed", true, false}, {"shut for writing, socket full", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    Open(SOCK_STREAM, 32 * 1024);
    const std::string last = Message(0, 300);
    std::string before;
    RpcLoop::Instance().Run([&] {
      if (c.full) before = FillSocket(KJ_ASSERT_NONNULL(stream_->getFd()));
      RpcLoop::Instance().Detach(stream_->write(last.data(), last.size()));
      if (c.destroy) {
        delete stream_;
        stream_ = nullptr;
      } else {
        stream_->shutdownWrite();
      }
    });
    EXPECT_EQ(before + last, Receive(before.size() + last.size() + 1));  // all of it, then the end
  }
}

TEST_F(SocketStreamTest, AWriteAfterThePeerClosedFails) {
  close(peer_);
  peer_ = -1;
  // The first write may be taken before its send finds the peer gone; the one after that send fails with it.
  auto first = StartWrites({Message(0, 100)});
  first.wait();
  auto next = StartWrites({Message(1, 100)});
  EXPECT_FALSE(Succeeded(next));
  auto large = StartWrites({Message(2, 100 * 1024)});
  EXPECT_FALSE(Succeeded(large));
}

}  // namespace
