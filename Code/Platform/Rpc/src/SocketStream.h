// A local connection's socket as the remote layer's stream. It watches the socket for reading only, and watches
// for room to write only while bytes wait for it (the socket's buffer is full). The event library's own socket
// stream watches every socket for writing as well, and the kernel then wakes the I/O thread each time the peer has
// read a message: one more thread wake-up per message, which on a busy machine costs as much as the message itself.
//
// Reads. Small reads take what the socket holds into a buffer of the stream's own, so that a message's header, its
// body and the message behind it come in one read. A read that the socket answers with fewer bytes than asked has
// emptied it: the stream then watches for the socket's next edge at once and reads again only when it comes, rather
// than asking a socket known empty and being told to wait (one system call less per message, on the thread that
// has just handed the message on).
//
// Writes. The messages of one loop turn go out in one sendmsg at the end of the turn: a request and the Finish of
// the previous reply behind it reach the peer together, which then reads and wakes once for both instead of once
// each. A small write is copied into the stream's gather buffer and resolves at once (the RPC layer writes the
// next message only once the previous write has resolved, so a write that waited for the send would leave the
// next message out of it); the first one of a turn schedules the send for when the turn's other work is done
// (kj::evalLast), before the loop next waits for events. A write that does not fit the buffer (a content chunk)
// goes out at once behind the gathered bytes, in the same sendmsg, without being copied, and resolves when all of
// it is sent.
// While the socket is full and bytes wait for room, every later write waits (it resolves once the bytes before it
// are out and it has been taken): the stream copies no more than its gather buffer however fast its caller writes,
// and a caller that waits for each write before the next (as the RPC layer does) has one write queued. A write whose
// caller gives up on it while its bytes wait leaves a message cut short, so the stream fails every later write.
// A failed send is kept: the next write fails with it (a peer that went away is a disconnection). shutdownWrite
// sends what is still here first; when the socket is full, the end follows once the socket has taken the rest. The
// destructor sends what is gathered as far as the socket takes it without waiting; what it cannot take is lost, as
// with any connection torn down while its peer does not read.
#pragma once

#include <kj/async-io.h>
#include <kj/async-unix.h>
#include <kj/io.h>

#include <deque>

class SocketStream final : public kj::AsyncIoStream {
 public:
  // I/O thread: the socket of stream (a connected stream of the event library, nothing read from it yet) as a
  // SocketStream; stream itself when it has no socket.
  static kj::Own<kj::AsyncIoStream> Adopt(kj::Own<kj::AsyncIoStream> stream);

  // I/O thread: owns socket (a non-blocking connected socket).
  explicit SocketStream(kj::AutoCloseFd socket);
  // I/O thread: sends what is gathered if the socket takes it at once (see above), then closes the socket.
  ~SocketStream();

  kj::Promise<size_t> tryRead(void* buffer, size_t minBytes, size_t maxBytes) override;
  kj::Promise<void> write(const void* buffer, size_t size) override;
  kj::Promise<void> write(kj::ArrayPtr<const kj::ArrayPtr<const kj::byte>> pieces) override;
  kj::Promise<void> whenWriteDisconnected() override;
  void shutdownWrite() override;
  void abortRead() override;
  void getsockopt(int level, int option, void* value, kj::uint* length) override;
  void setsockopt(int level, int option, const void* value, kj::uint length) override;
  void getsockname(struct sockaddr* addr, kj::uint* length) override;
  void getpeername(struct sockaddr* addr, kj::uint* length) override;
  kj::Maybe<int> getFd() const override { return socket_.get(); }

 private:
  using Pieces = kj::ArrayPtr<const kj::ArrayPtr<const kj::byte>>;
  static constexpr size_t kReadAhead = 16 * 1024;
  // The gather buffer: a write is gathered while the bytes gathered stay within it. A request and the messages
  // behind it are far smaller, a content chunk far larger.
  static constexpr size_t kGatherLimit = 8 * 1024;

  // A write that came while bytes before it waited for room: taken, in order, once they are out.
  struct QueuedWrite {
    kj::Array<kj::ArrayPtr<const kj::byte>> pieces;  // the caller's bytes, which it keeps until done resolves
    kj::Own<kj::PromiseFulfiller<void>> done;
  };

  // Reads until at least minBytes have come (got so far), the peer has closed, or the read must wait.
  kj::Promise<size_t> ReadFrom(kj::byte* buffer, size_t minBytes, size_t maxBytes, size_t got);
  // Copies up to maxBytes of what was read ahead into buffer; the count copied.
  size_t TakeReadAhead(kj::byte* buffer, size_t maxBytes);
  // One read from the socket into buffer (a large one) or through the read-ahead buffer; as read(2). Notes
  // whether the read emptied the socket (see WatchAfterShortRead).
  ssize_t ReadSocket(kj::byte* buffer, size_t maxBytes);
  // After a read that emptied the socket, while its peer is known not to have closed: watches for the socket's
  // next edge from now on, so that an edge coming before the next read is not lost.
  void WatchAfterShortRead(bool shortRead);

  // Gathers pieces, or sends them at once behind the gathered bytes. 0 when they are taken; EAGAIN when the socket
  // is full (pieces, from `done` bytes into the first, is what is left); else the send's errno.
  int Take(Pieces& pieces, size_t& done);
  // Copies pieces into the gather buffer (they fit) and schedules its send for the end of the turn.
  void Gather(Pieces pieces);
  // The end of a turn in which bytes were gathered: sends them, unless a send that waits for room has them.
  void SendGathered();
  // Sends what of the gathered bytes the socket takes at once (they are ahead of any write that waits for room);
  // a failed send is kept, as any other. 0, EAGAIN (bytes are left) or the failed send's errno.
  int SendGatheredNow();
  // True while written bytes are still here (gathered, waiting for room or queued), unless a send failed.
  bool Unsent() const;
  // After shutdownWrite found bytes still here: ends the writing side once they are out.
  void ShutDownOnceSent();
  // Sends the gathered bytes, then pieces from `done` bytes into the first, until all are out (0), the socket is
  // full (EAGAIN) or the send fails (its errno); pieces and done say what is left.
  int SendSome(Pieces& pieces, size_t& done);
  // Drops what a sendmsg took (sent bytes) from the gathered bytes, then from pieces.
  void Consume(size_t sent, Pieces& pieces, size_t& done);
  // The socket is full: the gathered bytes, then pieces from `done` bytes into the first, go out as room comes;
  // then written (a write's end; null for gathered bytes alone) resolves and the queued writes are taken.
  void WaitForRoom(kj::Array<kj::ArrayPtr<const kj::byte>> pieces, size_t done,
                   kj::Own<kj::PromiseFulfiller<void>> written);
  // Watches for room; then sends on what waits (or fails the stream when the watch fails).
  void WatchForRoom();
  // The socket has room again: sends on what waits, or waits again.
  void SendOnRoom();
  // Nothing waits for room any more (all of it went out, or the stream failed): the waiting write's end, to be
  // resolved or failed by the caller (null when only gathered bytes waited).
  kj::Own<kj::PromiseFulfiller<void>> StopWaitingForRoom();
  // Takes the queued writes in order until one of them must wait for room.
  void TakeQueued();
  // A write that comes while bytes before it wait: its promise resolves once it has been taken.
  kj::Promise<void> Queue(Pieces pieces);
  // Keeps failure for every later write, fails the writes that wait and forgets what was gathered; failure.
  kj::Exception Fail(kj::Exception failure);
  // Resolves when the socket has room to write again (watched only while bytes wait for it).
  kj::Promise<void> WhenWritable();
  // No bytes wait for room any more: the socket is no longer watched for it.
  void StopWatchingWrites();

  kj::AutoCloseFd socket_;
  kj::Array<kj::byte> readAhead_ = kj::heapArray<kj::byte>(kReadAhead);
  size_t aheadBegin_ = 0;  // the bytes read ahead and not yet taken: [aheadBegin_, aheadEnd_)
  size_t aheadEnd_ = 0;
  kj::UnixEventPort::FdObserver reads_;  // after socket_: unregistered before it is closed

  kj::Array<kj::byte> gathered_ = kj::heapArray<kj::byte>(kGatherLimit);
  size_t gatherBegin_ = 0;  // the bytes gathered and not yet sent: [gatherBegin_, gatherEnd_)
  size_t gatherEnd_ = 0;
  bool sendScheduled_ = false;  // the gathered bytes' send is scheduled for the end of the turn
  // While the socket is full: the write whose bytes wait for room behind the gathered ones (waitingRest_, from
  // waitingDone_ bytes into its first piece, is what is left of waitingPieces_; written_ its end), or only the
  // gathered bytes (no pieces, written_ null). Later writes queue behind it.
  bool waitingForRoom_ = false;
  kj::Array<kj::ArrayPtr<const kj::byte>> waitingPieces_;
  Pieces waitingRest_;
  size_t waitingDone_ = 0;
  kj::Own<kj::PromiseFulfiller<void>> written_;
  std::deque<QueuedWrite> queued_;
  kj::Maybe<kj::Exception> failure_;  // a send failed: every later write fails with this
  bool shutdownPending_ = false;      // shutdownWrite came while bytes were still here

  // While bytes wait for room: a second descriptor of the socket, watched for writing only (one descriptor
  // cannot be registered twice with the event loop's epoll).
  kj::AutoCloseFd writeSocket_;
  kj::Own<kj::UnixEventPort::FdObserver> writes_;  // destroyed before writeSocket_ is closed
  kj::Maybe<kj::ForkedPromise<void>> disconnected_;
  // After a short read: the socket's next edge (reads_'s one read watch). Gone before reads_ (declared after it).
  kj::Maybe<kj::Promise<void>> nextEdge_;
  // The end-of-turn sends and the waits for room; destroyed first, before the watches they wait on.
  kj::TaskSet sends_;
};
