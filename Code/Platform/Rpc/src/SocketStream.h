// A local connection's socket as the remote layer's stream. It watches the socket for reading only, writes at
// once, and watches for room to write only while a write waits for it (the socket's buffer is full). Small reads
// take what the socket holds into a buffer of the stream's own, so that a message's header, its body and the
// message behind it come in one read. The event
// library's own socket stream watches every socket for writing as well, and the kernel then wakes the I/O thread
// each time the peer has read a message: one more thread wake-up per message, which on a busy machine costs as
// much as the message itself.
// A read that the socket answers with fewer bytes than asked has emptied it: the stream then watches for the
// socket's next edge at once and reads again only when it comes, rather than asking a socket known empty and being
// told to wait (one system call less per message, on the thread that has just handed the message on).
#pragma once

#include <kj/async-io.h>
#include <kj/async-unix.h>
#include <kj/io.h>

class SocketStream final : public kj::AsyncIoStream {
 public:
  // I/O thread: the socket of stream (a connected stream of the event library, nothing read from it yet) as a
  // SocketStream; stream itself when it has no socket.
  static kj::Own<kj::AsyncIoStream> Adopt(kj::Own<kj::AsyncIoStream> stream);

  // I/O thread: owns socket (a non-blocking connected socket).
  explicit SocketStream(kj::AutoCloseFd socket);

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
  static constexpr size_t kReadAhead = 16 * 1024;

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
  // Writes the pieces from the first, skipping `done` bytes of it; waits for room when the socket is full.
  kj::Promise<void> WriteFrom(kj::ArrayPtr<const kj::ArrayPtr<const kj::byte>> pieces, size_t done);
  // Resolves when the socket has room to write again (watched only while a write waits for it).
  kj::Promise<void> WhenWritable();
  // The write that waited has ended: the socket is no longer watched for room.
  void StopWatchingWrites();

  kj::AutoCloseFd socket_;
  kj::Array<kj::byte> readAhead_ = kj::heapArray<kj::byte>(kReadAhead);
  size_t aheadBegin_ = 0;  // the bytes read ahead and not yet taken: [aheadBegin_, aheadEnd_)
  size_t aheadEnd_ = 0;
  kj::UnixEventPort::FdObserver reads_;  // after socket_: unregistered before it is closed
  // While a write waits for room: a second descriptor of the socket, watched for writing only (one descriptor
  // cannot be registered twice with the event loop's epoll).
  kj::AutoCloseFd writeSocket_;
  kj::Own<kj::UnixEventPort::FdObserver> writes_;  // destroyed before writeSocket_ is closed
  kj::Maybe<kj::ForkedPromise<void>> disconnected_;
  // After a short read: the socket's next edge (reads_'s one read watch). Gone before reads_ (declared after it).
  kj::Maybe<kj::Promise<void>> nextEdge_;
};
