// File streams: contents through the file, seeking and sizes, drive-letter paths, opening and call failures,
// a full disk.
#include <ComRuntime/FileStream.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/StdInterfaces.h>
#include <Com/Streams.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ComContract.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

constexpr DWORD kNormal = 0x80;  // FILE_ATTRIBUTE_NORMAL

std::u16string W(const std::string& text) { return Utf8ToWide(text); }

std::string Slurp(const std::string& path) {
  std::ostringstream out;
  out << std::ifstream(path, std::ios::binary).rdbuf();
  return out.str();
}

// Reads from the position to the end.
std::string ReadRest(IStream* stream) {
  std::string text;
  char buffer[7];  // small, so that reads take several calls
  ULONG got = 0;
  while (stream->Read(buffer, sizeof buffer, &got) == S_OK && got > 0) text.append(buffer, got);
  return text;
}

HRESULT SeekTo(IStream* stream, LONGLONG move, DWORD origin, ULONGLONG* position = nullptr) {
  LARGE_INTEGER distance{};
  distance.QuadPart = move;
  ULARGE_INTEGER now{};
  HRESULT hr = stream->Seek(distance, origin, &now);
  if (position) *position = now.QuadPart;
  return hr;
}

ULONGLONG Position(IStream* stream) {
  ULONGLONG position = 0;
  EXPECT_EQ(S_OK, SeekTo(stream, 0, STREAM_SEEK_CUR, &position));
  return position;
}

ULONGLONG Size(IStream* stream) {
  STATSTG info{};
  EXPECT_EQ(S_OK, stream->Stat(&info, STATFLAG_NONAME));
  return info.cbSize.QuadPart;
}

ULARGE_INTEGER Bytes(ULONGLONG n) {
  ULARGE_INTEGER value{};
  value.QuadPart = n;
  return value;
}

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = root_.path() + "/data";
    ASSERT_EQ(0, mkdir(dir_.c_str(), 0777));
    ASSERT_EQ(0, mkdir((dir_ + "/Sub").c_str(), 0777));
  }
  std::u16string Path(const std::string& name) const { return W(dir_ + "/" + name); }
  void Put(const std::string& name, const std::string& content) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
  }

  CvTempStateRoot root_;
  std::string dir_;
};

TEST_F(FileStreamTest, ContentRoundTripsThroughTheFile) {
  const std::u16string name = Path("note.bin");
  ComPtr<IStream> stream;
  ASSERT_EQ(S_OK, SHCreateStreamOnFileEx(name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE,
                                         kNormal, TRUE, nullptr, &stream));
  CvExpectComContract(stream.Get(), {IID_IStream, IID_ISequentialStream}, {IID_IPersist});
  ULONG put = 0;
  EXPECT_EQ(S_OK, stream->Write("hello, world", 12, &put));
  EXPECT_EQ(12u, put);

  // A clone keeps its own position over the same file.
  ComPtr<IStream> clone;
  ASSERT_EQ(S_OK, stream->Clone(&clone));
  EXPECT_EQ(S_OK, SeekTo(stream.Get(), 0, STREAM_SEEK_SET));
  EXPECT_EQ(S_OK, clone->Write("!", 1, nullptr));
  EXPECT_EQ("hello, world!", ReadRest(stream.Get()));

  STATSTG info{};
  ASSERT_EQ(S_OK, stream->Stat(&info, STATFLAG_DEFAULT));
  ASSERT_NE(nullptr, info.pwcsName);
  EXPECT_EQ(name, std::u16string(info.pwcsName));
  CoTaskMemFree(info.pwcsName);
  EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), info.type);
  EXPECT_EQ(13u, info.cbSize.QuadPart);
  EXPECT_EQ(STGM_READWRITE | STGM_SHARE_EXCLUSIVE, info.grfMode);
  EXPECT_NE(0u, info.mtime.dwLowDateTime | info.mtime.dwHighDateTime);
  ASSERT_EQ(S_OK, stream->Stat(&info, STATFLAG_NONAME));
  EXPECT_EQ(nullptr, info.pwcsName);

  // CopyTo from the position into a memory stream.
  ComPtr<IStream> memory;
  ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &memory));
  EXPECT_EQ(S_OK, SeekTo(stream.Get(), 7, STREAM_SEEK_SET));
  ULARGE_INTEGER read{}, written{};
  EXPECT_EQ(S_OK, stream->CopyTo(memory.Get(), Bytes(100), &read, &written));
  EXPECT_EQ(6u, read.QuadPart);
  EXPECT_EQ(6u, written.QuadPart);
  EXPECT_EQ(S_OK, SeekTo(memory.Get(), 0, STREAM_SEEK_SET));
  EXPECT_EQ("world!", ReadRest(memory.Get()));

  EXPECT_EQ(S_OK, stream->Commit(STGC_DEFAULT));
  EXPECT_EQ(S_OK, stream->Revert());
  stream.Reset();
  clone.Reset();
  EXPECT_EQ("hello, world!", Slurp(dir_ + "/note.bin"));
  ASSERT_EQ(S_OK, SHCreateStreamOnFileW(name.c_str(), STGM_READ, &stream));
  EXPECT_EQ("hello, world!", ReadRest(stream.Get()));
}

TEST_F(FileStreamTest, SeeksAndSizes) {
  ComPtr<IStream> stream;
  ASSERT_EQ(S_OK, SHCreateStreamOnFileW(Path("seek.bin").c_str(), STGM_READWRITE | STGM_CREATE, &stream));
  ASSERT_EQ(S_OK, stream->Write("abcdef", 6, nullptr));
  struct Case {
    LONGLONG move;
    DWORD origin;
    HRESULT result;
    ULONGLONG position;  // afterwards
  } cases[] = {
      {2, STREAM_SEEK_SET, S_OK, 2},
      {3, STREAM_SEEK_CUR, S_OK, 5},
      {-1, STREAM_SEEK_END, S_OK, 5},
      {10, STREAM_SEEK_END, S_OK, 16},  // past the end
      {-20, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 16},
      {0, 3, STG_E_INVALIDFUNCTION, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.move << " from " << c.origin);
    EXPECT_EQ(c.result, SeekTo(stream.Get(), c.move, c.origin));
    EXPECT_EQ(c.position, Position(stream.Get()));
  }
  // A write past the end fills the gap with zeros.
  ASSERT_EQ(S_OK, stream->Write("z", 1, nullptr));
  EXPECT_EQ(std::string("abcdef") + std::string(10, '\0') + "z", Slurp(dir_ + "/seek.bin"));

  // SetSize cuts or zero-extends; the position stays.
  const struct {
    ULONGLONG size;
    std::string content;
  } sizes[] = {{3, "abc"}, {5, std::string("abc\0\0", 5)}, {0, ""}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.size);
    EXPECT_EQ(S_OK, stream->SetSize(Bytes(s.size)));
    EXPECT_EQ(s.size, Size(stream.Get()));
    EXPECT_EQ(17u, Position(stream.Get()));
    EXPECT_EQ(s.content, Slurp(dir_ + "/seek.bin"));
  }
  char buffer[4];
  ULONG got = 9;
  EXPECT_EQ(S_OK, stream->Read(buffer, sizeof buffer, &got));  // the position lies past the end
  EXPECT_EQ(0u, got);
}

TEST_F(FileStreamTest, DriveLetterPathsReachTheSameFile) {
  // "C:" is the Linux root while the drive table does not define it.
  auto drive = [&](const std::string& prefix, std::string path) {
    for (char& c : path) c = c == '/' ? '\\' : c;
    return W(prefix + path);
  };
  ComPtr<IStream> stream;
  ASSERT_EQ(S_OK, SHCreateStreamOnFileW(drive("C:", dir_ + "/Sub/Note.txt").c_str(), STGM_WRITE | STGM_CREATE,
                                        &stream));
  ASSERT_EQ(S_OK, stream->Write("drive", 5, nullptr));
  stream.Reset();
  EXPECT_EQ("drive", Slurp(dir_ + "/Sub/Note.txt"));

  const std::u16string spellings[] = {drive("c:", dir_ + "/sub/NOTE.TXT"), drive("\\\\?\\C:", dir_ + "/Sub/Note.txt"),
                                      W("C:" + dir_ + "/Sub/./x/../Note.txt"), W(dir_ + "/Sub/Note.txt")};
  for (const auto& spelling : spellings) {
    SCOPED_TRACE(WideToUtf8(spelling));
    ASSERT_EQ(S_OK, SHCreateStreamOnFileW(spelling.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, &stream));
    EXPECT_EQ("drive", ReadRest(stream.Get()));
  }
}

TEST_F(FileStreamTest, OpeningFollowsModeAndCreateFlag) {
  const std::u16string old = Path("old.txt"), fresh = Path("new.txt"), missingFolder = Path("none/x.txt"),
                       folder = Path("Sub"), invalid = Path("a<b");
  struct Case {
    const char* label;
    const char16_t* path;
    DWORD mode;
    BOOL create;
    HRESULT result;
    ULONGLONG size;  // of the stream, when opened
  } cases[] = {
      {"existing", old.c_str(), STGM_READ, FALSE, S_OK, 3},
      {"existing, create", old.c_str(), STGM_READWRITE, TRUE, HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), 0},
      {"existing, STGM_CREATE empties", old.c_str(), STGM_WRITE | STGM_CREATE, FALSE, S_OK, 0},
      {"missing", fresh.c_str(), STGM_READ, FALSE, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0},
      {"missing, create", fresh.c_str(), STGM_READWRITE | STGM_SHARE_DENY_NONE, TRUE, S_OK, 0},
      {"missing folder", missingFolder.c_str(), STGM_WRITE | STGM_CREATE, TRUE,
       HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), 0},
      {"undefined drive", u"R:\\x.txt", STGM_READ, FALSE, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), 0},
      {"folder", folder.c_str(), STGM_READ, FALSE, E_ACCESSDENIED, 0},
      {"invalid name", invalid.c_str(), STGM_WRITE | STGM_CREATE, TRUE, HRESULT_FROM_WIN32(ERROR_INVALID_NAME), 0},
      {"access bits 3", old.c_str(), 3, FALSE, E_INVALIDARG, 0},
      {"transacted", old.c_str(), STGM_READ | STGM_TRANSACTED, FALSE, E_INVALIDARG, 0},
      {"null name", nullptr, STGM_READ, FALSE, E_INVALIDARG, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Put("old.txt", "old");
    unlink((dir_ + "/new.txt").c_str());
    ComPtr<IStream> stream;
    EXPECT_EQ(c.result, SHCreateStreamOnFileEx(c.path, c.mode, kNormal, c.create, nullptr, &stream));
    EXPECT_EQ(SUCCEEDED(c.result), stream.Get() != nullptr);
    if (stream) {
      EXPECT_EQ(c.size, Size(stream.Get()));
    }
  }
}

TEST_F(FileStreamTest, CallsOutsideTheModeAreRefused) {
  using Call = std::function<HRESULT(IStream*)>;
  char buffer[4];
  const struct {
    const char* label;
    DWORD mode;
    Call call;
    HRESULT result;
  } cases[] = {
      {"write, read-only", STGM_READ, [](IStream* s) { return s->Write("x", 1, nullptr); }, STG_E_ACCESSDENIED},
      {"size, read-only", STGM_READ, [](IStream* s) { return s->SetSize(Bytes(0)); }, STG_E_ACCESSDENIED},
      {"read, write-only", STGM_WRITE, [&](IStream* s) { return s->Read(buffer, 4, nullptr); }, STG_E_ACCESSDENIED},
      {"null buffer", STGM_READWRITE, [](IStream* s) { return s->Read(nullptr, 4, nullptr); }, STG_E_INVALIDPOINTER},
      {"lock", STGM_READWRITE, [](IStream* s) { return s->LockRegion(Bytes(0), Bytes(1), LOCK_WRITE); },
       STG_E_INVALIDFUNCTION},
      {"unlock", STGM_READWRITE, [](IStream* s) { return s->UnlockRegion(Bytes(0), Bytes(1), LOCK_WRITE); },
       STG_E_INVALIDFUNCTION},
  };
  Put("old.txt", "old");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, SHCreateStreamOnFileW(Path("old.txt").c_str(), c.mode, &stream));
    EXPECT_EQ(c.result, c.call(stream.Get()));
  }
  EXPECT_EQ("old", Slurp(dir_ + "/old.txt"));
}

TEST_F(FileStreamTest, FullDiskGivesMediumFull) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full";
  ComPtr<IStream> stream;
  ASSERT_EQ(S_OK, SHCreateStreamOnFileW(u"/dev/full", STGM_WRITE, &stream));
  ULONG put = 99;
  EXPECT_EQ(STG_E_MEDIUMFULL, stream->Write("x", 1, &put));
  EXPECT_EQ(0u, put);
}

}  // namespace
