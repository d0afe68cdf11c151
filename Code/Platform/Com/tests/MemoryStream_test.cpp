#include <Base/LocalMemory.h>
#include <Com/ComPtr.h>
#include <Com/Streams.h>

#include "ComContract.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

LARGE_INTEGER Move(LONGLONG v) {
  LARGE_INTEGER li;
  li.QuadPart = v;
  return li;
}
ULARGE_INTEGER Size(ULONGLONG v) {
  ULARGE_INTEGER li;
  li.QuadPart = v;
  return li;
}

class MemoryStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream_)); }
  void TearDown() override {
    stream_.Reset();
    CvExpectNoLiveObjects();
  }

  void Write(IStream* s, const std::string& text) {
    ULONG written = 0;
    ASSERT_EQ(S_OK, s->Write(text.data(), static_cast<ULONG>(text.size()), &written));
    EXPECT_EQ(text.size(), written);
  }
  std::string Read(IStream* s, ULONG count) {
    std::string out(count, '\0');
    ULONG got = 99;
    EXPECT_EQ(S_OK, s->Read(out.data(), count, &got));
    out.resize(got);
    return out;
  }
  ULONGLONG Position(IStream* s) {
    ULARGE_INTEGER at{};
    s->Seek(Move(0), STREAM_SEEK_CUR, &at);
    return at.QuadPart;
  }
  ULONGLONG StatSize(IStream* s) {
    STATSTG st{};
    EXPECT_EQ(S_OK, s->Stat(&st, STATFLAG_NONAME));
    return st.cbSize.QuadPart;
  }

  ComPtr<IStream> stream_;
};

TEST_F(MemoryStreamTest, KeepsTheComRules) {
  CvExpectComContract(stream_.Get(), {IID_IStream, IID_ISequentialStream}, {IID_IPersist});
}

TEST_F(MemoryStreamTest, SeekFromEachOrigin) {
  Write(stream_.Get(), "0123456789");
  struct Case {
    LONGLONG move;
    DWORD origin;
    HRESULT expected;
    ULONGLONG position;  // after the call; a failed seek leaves it at 4
  } cases[] = {
      {3, STREAM_SEEK_SET, S_OK, 3},   {-1, STREAM_SEEK_CUR, S_OK, 3},
      {2, STREAM_SEEK_CUR, S_OK, 6},   {-2, STREAM_SEEK_END, S_OK, 8},
      {5, STREAM_SEEK_END, S_OK, 15},  {-1, STREAM_SEEK_SET, STG_E_INVALIDFUNCTION, 4},
      {-11, STREAM_SEEK_END, STG_E_INVALIDFUNCTION, 4}, {0, 3, STG_E_INVALIDFUNCTION, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.move << " from " << c.origin);
    stream_->Seek(Move(4), STREAM_SEEK_SET, nullptr);
    ULARGE_INTEGER at = Size(1234);
    EXPECT_EQ(c.expected, stream_->Seek(Move(c.move), c.origin, &at));
    if (c.expected == S_OK) {
      EXPECT_EQ(c.position, at.QuadPart);
    }
    EXPECT_EQ(c.position, Position(stream_.Get()));
  }
}

TEST_F(MemoryStreamTest, ReadWriteAndSizeChanges) {
  Write(stream_.Get(), "hello");
  EXPECT_EQ("", Read(stream_.Get(), 4));  // at the end: nothing, still S_OK
  stream_->Seek(Move(8), STREAM_SEEK_SET, nullptr);
  Write(stream_.Get(), "!");  // the gap is zero-filled
  stream_->Seek(Move(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(std::string("hello\0\0\0!", 9), Read(stream_.Get(), 100));
  EXPECT_EQ(S_OK, stream_->SetSize(Size(2)));
  EXPECT_EQ(9u, Position(stream_.Get()));  // SetSize leaves the position
  EXPECT_EQ(S_OK, stream_->SetSize(Size(4)));
  stream_->Seek(Move(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(std::string("he\0\0", 4), Read(stream_.Get(), 100));  // regrown bytes are zero, not old content

  std::string big(100000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  stream_->SetSize(Size(0));
  stream_->Seek(Move(0), STREAM_SEEK_SET, nullptr);
  for (size_t at = 0; at < big.size(); at += 1000) Write(stream_.Get(), big.substr(at, 1000));
  stream_->Seek(Move(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(big, Read(stream_.Get(), 200000));
  EXPECT_EQ(big.size(), StatSize(stream_.Get()));

  EXPECT_EQ(STG_E_INVALIDPOINTER, stream_->Read(nullptr, 1, nullptr));
  EXPECT_EQ(STG_E_INVALIDPOINTER, stream_->Write(nullptr, 1, nullptr));
}

TEST_F(MemoryStreamTest, CloneSharesContentButNotPosition) {
  Write(stream_.Get(), "abcdef");
  stream_->Seek(Move(2), STREAM_SEEK_SET, nullptr);
  ComPtr<IStream> clone;
  ASSERT_EQ(S_OK, stream_->Clone(&clone));
  EXPECT_EQ(2u, Position(clone.Get()));
  EXPECT_EQ("cd", Read(clone.Get(), 2));
  EXPECT_EQ(2u, Position(stream_.Get()));
  Write(stream_.Get(), "XY");
  clone->Seek(Move(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ("abXYef", Read(clone.Get(), 10));
  stream_.Reset();  // the block lives while any clone does
  clone->Seek(Move(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ("abXYef", Read(clone.Get(), 10));
}

TEST_F(MemoryStreamTest, CopyToAnotherStreamAndToItsOwnClone) {
  Write(stream_.Get(), "0123456789");
  stream_->Seek(Move(3), STREAM_SEEK_SET, nullptr);
  ComPtr<IStream> target;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &target));
  ULARGE_INTEGER read{}, written{};
  EXPECT_EQ(S_OK, stream_->CopyTo(target.Get(), Size(4), &read, &written));
  EXPECT_EQ(4u, read.QuadPart);
  EXPECT_EQ(4u, written.QuadPart);
  EXPECT_EQ(7u, Position(stream_.Get()));
  target->Seek(Move(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ("3456", Read(target.Get(), 10));

  ComPtr<IStream> clone;
  ASSERT_EQ(S_OK, stream_->Clone(&clone));
  clone->Seek(Move(0), STREAM_SEEK_END, nullptr);
  stream_->Seek(Move(0), STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(S_OK, stream_->CopyTo(clone.Get(), Size(1000), &read, &written));
  EXPECT_EQ(10u, read.QuadPart);  // what was there when the copy started, not what it appended
  EXPECT_EQ(20u, StatSize(stream_.Get()));
  EXPECT_EQ(STG_E_INVALIDPOINTER, stream_->CopyTo(nullptr, Size(1), nullptr, nullptr));
}

TEST_F(MemoryStreamTest, StatAndUnsupportedCalls) {
  Write(stream_.Get(), "abc");
  STATSTG st;
  std::memset(&st, 0xFF, sizeof(st));
  ASSERT_EQ(S_OK, stream_->Stat(&st, STATFLAG_NONAME));
  EXPECT_EQ(nullptr, st.pwcsName);
  EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), st.type);
  EXPECT_EQ(3u, st.cbSize.QuadPart);
  EXPECT_EQ(STG_E_INVALIDPOINTER, stream_->Stat(nullptr, STATFLAG_NONAME));
  EXPECT_EQ(STG_E_INVALIDFUNCTION, stream_->LockRegion(Size(0), Size(1), LOCK_WRITE));
  EXPECT_EQ(STG_E_INVALIDFUNCTION, stream_->UnlockRegion(Size(0), Size(1), LOCK_WRITE));
  EXPECT_EQ(S_OK, stream_->Commit(STGC_DEFAULT));
  EXPECT_EQ(S_OK, stream_->Revert());
}

TEST_F(MemoryStreamTest, StreamOverTheCallersBlock) {
  HGLOBAL mine = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(mine), "data", 4);
  ComPtr<IStream> over;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(mine, FALSE, &over));
  size_t initial = static_cast<size_t>(StatSize(over.Get()));
  EXPECT_EQ(GlobalSize(mine), initial);  // the whole block is content
  EXPECT_EQ("data", Read(over.Get(), 4));
  over->Seek(Move(0), STREAM_SEEK_END, nullptr);
  Write(over.Get(), std::string(5000, 'z'));  // grows: the block may move
  HGLOBAL now = nullptr;
  ASSERT_EQ(S_OK, GetHGlobalFromStream(over.Get(), &now));
  EXPECT_EQ(0, std::memcmp(GlobalLock(now), "data", 4));
  EXPECT_EQ('z', static_cast<char*>(GlobalLock(now))[initial + 4999]);
  over.Reset();
  GlobalFree(now);  // not deleted on release: still the caller's

  HGLOBAL none = reinterpret_cast<HGLOBAL>(uintptr_t{1});
  EXPECT_EQ(E_INVALIDARG, GetHGlobalFromStream(nullptr, &none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(E_INVALIDARG, CreateStreamOnHGlobal(nullptr, TRUE, nullptr));
}

}  // namespace
