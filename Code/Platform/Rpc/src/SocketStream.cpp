#include "SocketStream.h"

#include "RpcLoop.h"

#include <kj/debug.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// A failed read or write as the event library reports it: a peer that went away is a disconnection.
kj::Exception SocketFailure(const char* what, int error) {
  const bool gone = error == ECONNRESET || error == EPIPE || error == ENOTCONN || error == ESHUTDOWN;
  return kj::Exception(gone ? kj::Exception::Type::DISCONNECTED : kj::Exception::Type::FAILED, __FILE__, __LINE__,
                       kj::str(what, ": ", strerror(error)));
}

bool MustWait(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// The stream's sends keep their own failures for the next write; anything else that reaches the task set is
// logged, as the I/O thread logs its other tasks' failures (a peer that went away is not news).
class SendFailuresKept final : public kj::TaskSet::ErrorHandler {
 public:
  void taskFailed(kj::Exception&& exception) override {
    if (exception.getType() == kj::Exception::Type::DISCONNECTED) return;
    std::fprintf(stderr, "rpc: %s\n", exception.getDescription().cStr());
  }
};

SendFailuresKept gSendFailuresKept;

}  // namespace

kj::Own<kj::AsyncIoStream> SocketStream::Adopt(kj::Own<kj::AsyncIoStream> stream) {
  KJ_IF_MAYBE(fd, stream->getFd()) {
    const int own = fcntl(*fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return stream;
    stream = nullptr;  // its watch of the socket ends with it; the duplicate keeps the socket open
    return kj::heap<SocketStream>(kj::AutoCloseFd(own));
  }
  return stream;
}

SocketStream::SocketStream(kj::AutoCloseFd socket)
    : socket_(kj::mv(socket)),
      reads_(RpcLoop::Instance().EventPort(), socket_.get(), kj::UnixEventPort::FdObserver::OBSERVE_READ),
      sends_(gSendFailuresKept) {
  const int flags = fcntl(socket_.get(), F_GETFL);
  if (flags >= 0 && !(flags & O_NONBLOCK)) (void)fcntl(socket_.get(), F_SETFL, flags | O_NONBLOCK);
}

SocketStream::~SocketStream() { SendGatheredNow(); }

int SocketStream::SendGatheredNow() {
  Pieces none;
  size_t done = 0;
  const int error = SendSome(none, done);
  if (error != 0 && error != EAGAIN) Fail(SocketFailure("write", error));
  return error;
}

kj::Promise<size_t> SocketStream::tryRead(void* buffer, size_t minBytes, size_t maxBytes) {
  return ReadFrom(static_cast<kj::byte*>(buffer), minBytes, maxBytes, 0);
}

size_t SocketStream::TakeReadAhead(kj::byte* buffer, size_t maxBytes) {
  const size_t count = std::min(maxBytes, aheadEnd_ - aheadBegin_);
  std::memcpy(buffer, readAhead_.begin() + aheadBegin_, count);
  aheadBegin_ += count;
  if (aheadBegin_ == aheadEnd_) aheadBegin_ = aheadEnd_ = 0;
  return count;
}

ssize_t SocketStream::ReadSocket(kj::byte* buffer, size_t maxBytes) {
  if (maxBytes >= kReadAhead) {  // no copy for a large piece
    const ssize_t n = ::read(socket_.get(), buffer, maxBytes);
    WatchAfterShortRead(n > 0 && static_cast<size_t>(n) < maxBytes);
    return n;
  }
  const ssize_t n = ::read(socket_.get(), readAhead_.begin(), kReadAhead);
  if (n <= 0) return n;
  WatchAfterShortRead(static_cast<size_t>(n) < kReadAhead);
  aheadEnd_ = static_cast<size_t>(n);
  return static_cast<ssize_t>(TakeReadAhead(buffer, maxBytes));
}

// A stream socket that gives fewer bytes than asked is empty, unless its peer has closed (then the next read
// gives the end, and no edge would come to say so): only a watch that has seen the peer still there is trusted.
// The watch is taken in the same turn as the read, before the loop next waits for events, so every byte that
// comes after the read makes an edge the watch sees.
void SocketStream::WatchAfterShortRead(bool shortRead) {
  if (!shortRead) return;
  KJ_IF_MAYBE(atEnd, reads_.atEndHint()) {
    if (!*atEnd) nextEdge_ = reads_.whenBecomesReadable();
  }
}

kj::Promise<size_t> SocketStream::ReadFrom(kj::byte* buffer, size_t minBytes, size_t maxBytes, size_t got) {
  if (aheadEnd_ > aheadBegin_) {
    const size_t taken = TakeReadAhead(buffer, maxBytes);
    got += taken;
    if (taken >= minBytes) return got;
    buffer += taken;
    minBytes -= taken;
    maxBytes -= taken;
  }
  KJ_IF_MAYBE(edge, nextEdge_) {  // the last read emptied the socket: read again once bytes have come
    auto waiting = kj::mv(*edge);
    nextEdge_ = nullptr;
    return waiting.then([this, buffer, minBytes, maxBytes, got] { return ReadFrom(buffer, minBytes, maxBytes, got); });
  }
  for (;;) {
    const ssize_t n = ReadSocket(buffer, maxBytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && MustWait(errno)) {
      return reads_.whenBecomesReadable().then(
          [this, buffer, minBytes, maxBytes, got] { return ReadFrom(buffer, minBytes, maxBytes, got); });
    }
    if (n < 0) return SocketFailure("read", errno);
    if (n == 0) return got;  // the peer closed its side
    const size_t read = static_cast<size_t>(n);
    got += read;
    if (read >= minBytes) return got;
    buffer += read;
    minBytes -= read;
    maxBytes -= read;
    if (nextEdge_ != nullptr) return ReadFrom(buffer, minBytes, maxBytes, got);
  }
}

kj::Promise<void> SocketStream::write(const void* buffer, size_t size) {
  const kj::ArrayPtr<const kj::byte> piece(static_cast<const kj::byte*>(buffer), size);
  return write(kj::arrayPtr(&piece, 1));  // a write that must wait keeps a copy of the piece list
}

kj::Promise<void> SocketStream::write(Pieces pieces) {
  KJ_IF_MAYBE(failure, failure_) {
    return kj::cp(*failure);
  }
  if (waitingForRoom_ || !queued_.empty()) return Queue(pieces);
  size_t done = 0;
  const int error = Take(pieces, done);
  if (error == 0) return kj::READY_NOW;
  if (error != EAGAIN) return Fail(SocketFailure("write", error));
  auto written = kj::newPromiseAndFulfiller<void>();
  WaitForRoom(kj::heapArray(pieces), done, kj::mv(written.fulfiller));
  return kj::mv(written.promise);
}

int SocketStream::Take(Pieces& pieces, size_t& done) {
  size_t size = 0;
  for (const auto& piece : pieces) size += piece.size();
  if (size <= kGatherLimit - gatherEnd_) {
    Gather(pieces);
    return 0;
  }
  return SendSome(pieces, done);
}

void SocketStream::Gather(Pieces pieces) {
  for (const auto& piece : pieces) {
    std::memcpy(gathered_.begin() + gatherEnd_, piece.begin(), piece.size());
    gatherEnd_ += piece.size();
  }
  if (sendScheduled_ || gatherEnd_ == 0) return;
  sendScheduled_ = true;
  sends_.add(kj::evalLast([this] { SendGathered(); }));
}

void SocketStream::SendGathered() {
  sendScheduled_ = false;
  if (waitingForRoom_ || gatherEnd_ == gatherBegin_) return;
  if (SendGatheredNow() == EAGAIN) WaitForRoom(nullptr, 0, kj::Own<kj::PromiseFulfiller<void>>());
  ShutDownOnceSent();
}

int SocketStream::SendSome(Pieces& pieces, size_t& done) {
  constexpr size_t kMaxPieces = 64;  // the gathered bytes and a message's segments; more go in later rounds
  for (;;) {
    while (pieces.size() > 0 && done == pieces[0].size()) {
      pieces = pieces.slice(1, pieces.size());
      done = 0;
    }
    iovec vectors[kMaxPieces];
    size_t count = 0;
    if (gatherEnd_ > gatherBegin_) {
      vectors[count++] = iovec{gathered_.begin() + gatherBegin_, gatherEnd_ - gatherBegin_};
    }
    for (size_t i = 0; i < pieces.size() && count < kMaxPieces; ++i) {
      const size_t skip = i == 0 ? done : 0;
      vectors[count++] = iovec{const_cast<kj::byte*>(pieces[i].begin() + skip), pieces[i].size() - skip};
    }
    if (count == 0) return 0;
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = count;
    const ssize_t n = ::sendmsg(socket_.get(), &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return MustWait(errno) ? EAGAIN : errno;
    Consume(static_cast<size_t>(n), pieces, done);
  }
}

void SocketStream::Consume(size_t sent, Pieces& pieces, size_t& done) {
  const size_t fromGathered = std::min(sent, gatherEnd_ - gatherBegin_);
  gatherBegin_ += fromGathered;
  if (gatherBegin_ == gatherEnd_) gatherBegin_ = gatherEnd_ = 0;
  sent -= fromGathered;
  while (sent > 0) {
    const size_t left = pieces[0].size() - done;
    if (sent < left) {
      done += sent;
      return;
    }
    sent -= left;
    pieces = pieces.slice(1, pieces.size());
    done = 0;
  }
}

void SocketStream::WaitForRoom(kj::Array<kj::ArrayPtr<const kj::byte>> pieces, size_t done,
                               kj::Own<kj::PromiseFulfiller<void>> written) {
  waitingForRoom_ = true;
  waitingPieces_ = kj::mv(pieces);
  waitingRest_ = waitingPieces_;
  waitingDone_ = done;
  written_ = kj::mv(written);
  WatchForRoom();
}

void SocketStream::WatchForRoom() {
  sends_.add(WhenWritable().then([this] { SendOnRoom(); },
                                 [this](kj::Exception&& failure) { Fail(kj::mv(failure)); }));
}

// A writer that gave up on its write has taken its bytes with it: what is left of them is not sent, and the peer
// has part of a message, so the stream is done for.
void SocketStream::SendOnRoom() {
  if (written_ && !written_->isWaiting()) {
    Fail(KJ_EXCEPTION(DISCONNECTED, "a write was abandoned before all of it was sent"));
    return;
  }
  const int error = SendSome(waitingRest_, waitingDone_);
  if (error == EAGAIN) {
    WatchForRoom();
    return;
  }
  if (error != 0) {
    Fail(SocketFailure("write", error));
    return;
  }
  if (auto written = StopWaitingForRoom()) written->fulfill();
  TakeQueued();
  ShutDownOnceSent();
}

void SocketStream::TakeQueued() {
  while (!waitingForRoom_ && !queued_.empty()) {
    QueuedWrite next = kj::mv(queued_.front());
    queued_.pop_front();
    if (!next.done->isWaiting()) continue;  // given up on before any of it was sent
    Pieces pieces = next.pieces;
    size_t done = 0;
    const int error = Take(pieces, done);
    if (error == 0) {
      next.done->fulfill();
    } else if (error == EAGAIN) {
      WaitForRoom(kj::heapArray(pieces), done, kj::mv(next.done));
    } else {
      next.done->reject(Fail(SocketFailure("write", error)));
    }
  }
}

kj::Own<kj::PromiseFulfiller<void>> SocketStream::StopWaitingForRoom() {
  waitingForRoom_ = false;
  waitingRest_ = nullptr;
  waitingPieces_ = nullptr;
  StopWatchingWrites();
  return kj::mv(written_);
}

kj::Promise<void> SocketStream::Queue(Pieces pieces) {
  auto taken = kj::newPromiseAndFulfiller<void>();
  queued_.push_back(QueuedWrite{kj::heapArray(pieces), kj::mv(taken.fulfiller)});
  return kj::mv(taken.promise);
}

kj::Exception SocketStream::Fail(kj::Exception failure) {
  if (failure_ == nullptr) failure_ = kj::cp(failure);
  if (auto written = StopWaitingForRoom()) written->reject(kj::cp(failure));
  for (auto& waiting : queued_) waiting.done->reject(kj::cp(failure));
  queued_.clear();
  gatherBegin_ = gatherEnd_ = 0;
  return failure;
}

kj::Promise<void> SocketStream::WhenWritable() {
  if (!writes_) {
    writeSocket_ = kj::AutoCloseFd(fcntl(socket_.get(), F_DUPFD_CLOEXEC, 0));
    if (writeSocket_.get() < 0) return SocketFailure("dup", errno);
    writes_ = kj::heap<kj::UnixEventPort::FdObserver>(RpcLoop::Instance().EventPort(), writeSocket_.get(),
                                                      kj::UnixEventPort::FdObserver::OBSERVE_WRITE);
  }
  return writes_->whenBecomesWritable();
}

void SocketStream::StopWatchingWrites() {
  if (!writes_) return;
  writes_ = nullptr;
  writeSocket_ = nullptr;
}

kj::Promise<void> SocketStream::whenWriteDisconnected() {
  // The kernel reports a hang-up whatever the socket is watched for.
  KJ_IF_MAYBE(fork, disconnected_) {
    return fork->addBranch();
  }
  auto fork = reads_.whenWriteDisconnected().fork();
  auto branch = fork.addBranch();
  disconnected_ = kj::mv(fork);
  return branch;
}

// The writes before the shutdown have resolved, so their peer expects their bytes before the end: what is still
// here goes first, and the end follows it once the socket has taken it.
void SocketStream::shutdownWrite() {
  if (!waitingForRoom_ && queued_.empty()) SendGatheredNow();
  if (Unsent()) {
    shutdownPending_ = true;
    if (!waitingForRoom_) WaitForRoom(nullptr, 0, kj::Own<kj::PromiseFulfiller<void>>());
    return;
  }
  KJ_SYSCALL(::shutdown(socket_.get(), SHUT_WR));
}

bool SocketStream::Unsent() const {
  return failure_ == nullptr && (waitingForRoom_ || !queued_.empty() || gatherEnd_ > gatherBegin_);
}

void SocketStream::ShutDownOnceSent() {
  if (!shutdownPending_ || Unsent()) return;
  shutdownPending_ = false;
  (void)::shutdown(socket_.get(), SHUT_WR);  // the peer learns of a failure from its reads
}

void SocketStream::abortRead() { (void)::shutdown(socket_.get(), SHUT_RD); }

void SocketStream::getsockopt(int level, int option, void* value, kj::uint* length) {
  socklen_t size = *length;
  KJ_SYSCALL(::getsockopt(socket_.get(), level, option, value, &size));
  *length = size;
}

void SocketStream::setsockopt(int level, int option, const void* value, kj::uint length) {
  KJ_SYSCALL(::setsockopt(socket_.get(), level, option, value, length));
}

void SocketStream::getsockname(struct sockaddr* addr, kj::uint* length) {
  socklen_t size = *length;
  KJ_SYSCALL(::getsockname(socket_.get(), addr, &size));
  *length = size;
}

void SocketStream::getpeername(struct sockaddr* addr, kj::uint* length) {
  socklen_t size = *length;
  KJ_SYSCALL(::getpeername(socket_.get(), addr, &size));
  *length = size;
}
