#include <Base/Errors.h>
#include <Sync/Sync.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(CompletionPort, FifoPacketsAndTimeout) {
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  ASSERT_NE(port, nullptr);
  OVERLAPPED first{}, second{};
  ASSERT_TRUE(PostQueuedCompletionStatus(port, 1, 10, &first));
  ASSERT_TRUE(PostQueuedCompletionStatus(port, 2, 20, &second));
  DWORD bytes = 0;
  ULONG_PTR key = 0;
  LPOVERLAPPED overlapped = nullptr;
  struct Expect {
    DWORD bytes;
    ULONG_PTR key;
    LPOVERLAPPED overlapped;
  } expected[] = {{1, 10, &first}, {2, 20, &second}};
  for (const Expect& e : expected) {
    ASSERT_TRUE(GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 0));
    EXPECT_EQ(bytes, e.bytes);
    EXPECT_EQ(key, e.key);
    EXPECT_EQ(overlapped, e.overlapped);
  }
  overlapped = &first;
  EXPECT_FALSE(GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 10));
  EXPECT_EQ(GetLastError(), WAIT_TIMEOUT);
  EXPECT_EQ(overlapped, nullptr);
  CloseHandle(port);
}

TEST(CompletionPort, WakesWaiterAndRefusesFilesAndClosedPorts) {
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
  std::thread poster([port] { PostQueuedCompletionStatus(port, 0, 99, nullptr); });
  DWORD bytes = 0;
  ULONG_PTR key = 0;
  LPOVERLAPPED overlapped = nullptr;
  EXPECT_TRUE(GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 5000));
  EXPECT_EQ(key, 99u);
  poster.join();
  EXPECT_EQ(CreateIoCompletionPort(reinterpret_cast<HANDLE>(0x10), nullptr, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(port);
  EXPECT_FALSE(PostQueuedCompletionStatus(port, 0, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
