#include "RegistryFixture.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/mman.h>
#include <unistd.h>

namespace {

std::string Bytes(const std::u16string& s) { return {reinterpret_cast<const char*>(s.data()), s.size() * 2}; }

struct StoredCase {
  const char* what;
  DWORD type;
  std::string bytes;
};

const StoredCase kStored[] = {
    {"string", REG_SZ, Bytes(std::u16string(u"hello\0", 6))},
    {"expand", REG_EXPAND_SZ, Bytes(std::u16string(u"%HOME%\\x\0", 9))},
    {"multi", REG_MULTI_SZ, Bytes(std::u16string(u"a\0bc\0\0", 6))},
    {"binary", REG_BINARY, std::string("\x00\x01\xFE\xFF", 4)},
    {"dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
    {"qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
    {"none, empty", REG_NONE, std::string()},
    {"odd-sized string", REG_SZ, std::string("abc", 3)},
    {"unknown type tag", 0x1234, std::string("z", 1)},
};

}  // namespace

// Bytes come back exactly as written, with the size query and ERROR_MORE_DATA rules.
TEST_F(RegistryTest, ValuesKeepTheirBytesAndType) {
  for (const auto& c : kStored) {
    SCOPED_TRACE(c.what);
    DWORD size = static_cast<DWORD>(c.bytes.size());
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"v", 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()), size));
    DWORD type = 99, cb = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"V", nullptr, &type, nullptr, &cb));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(size, cb);
    std::string buffer(size + 4, '\x5A');
    cb = size + 4;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"v", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &cb));
    EXPECT_EQ(size, cb);
    EXPECT_EQ(c.bytes, buffer.substr(0, size));
    EXPECT_EQ(std::string(4, '\x5A'), buffer.substr(size)) << "nothing written past the data";
    if (size == 0) continue;
    cb = size - 1;
    type = 99;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key_, u"v", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &cb));
    EXPECT_EQ(size, cb);
    EXPECT_EQ(c.type, type);
  }
}

// A string type written without its terminator gains one only where the platform adds it: when the character
// right after the data in the caller's memory is a zero. Otherwise the bytes stay exactly as written, so a
// reader with a buffer of the written size gets them whole; other types and odd sizes never change.
TEST_F(RegistryTest, StringsAreStoredTerminated) {
  struct Case {
    const char* what;
    DWORD type;
    std::u16string memory;  // what the caller's buffer holds (a zero follows it)
    DWORD cbWritten;
    std::string stored;
  } cases[] = {
      {"string, a zero follows", REG_SZ, u"abc", 6, Bytes(std::u16string(u"abc\0", 4))},
      {"string with terminator", REG_SZ, u"abc", 8, Bytes(std::u16string(u"abc\0", 4))},
      {"string, a letter follows", REG_SZ, u"FullString", 18, Bytes(u"FullStrin")},
      {"expand string, a zero follows", REG_EXPAND_SZ, u"%A%", 6, Bytes(std::u16string(u"%A%\0", 4))},
      {"expand string, a letter follows", REG_EXPAND_SZ, u"%A%B", 6, Bytes(u"%A%")},
      {"multi string, a zero follows", REG_MULTI_SZ, std::u16string(u"a\0b", 3), 6,
       Bytes(std::u16string(u"a\0b\0", 4))},
      {"multi string, a letter follows", REG_MULTI_SZ, std::u16string(u"one\0twoX", 8), 14,
       Bytes(std::u16string(u"one\0two", 7))},
      {"empty string", REG_SZ, u"x", 0, std::string()},
      {"odd-sized string", REG_SZ, u"abc", 3, Bytes(u"abc").substr(0, 3)},
      {"binary", REG_BINARY, u"abc", 6, Bytes(u"abc")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueExW(key_, u"s", 0, c.type, reinterpret_cast<const BYTE*>(c.memory.c_str()), c.cbWritten));
    std::string buffer(64, '\x5A');
    DWORD type = 0, cb = 64;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"s", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &cb));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.stored, buffer.substr(0, cb));
    std::string exact(c.stored.size(), '\0');
    cb = static_cast<DWORD>(exact.size());
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"s", nullptr, &type, reinterpret_cast<BYTE*>(exact.data()), &cb))
        << "a buffer of the stored size suffices";
  }
}

// Two pages: the first readable and filled with a text that runs to its very end, the second without any
// access, so data that reaches past the first page cannot be read.
class GuardedPages {
 public:
  GuardedPages() {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<BYTE*>(p);
    if (!base_) return;
    for (size_t i = 0; i < page_; i += 2) base_[i] = 'x', base_[i + 1] = 0;
    mprotect(base_ + page_, page_, PROT_NONE);
  }
  ~GuardedPages() {
    if (base_) munmap(base_, 2 * page_);
  }
  bool ok() const { return base_ != nullptr; }
  const BYTE* LastBytes(size_t n) const { return base_ + page_ - n; }
  const BYTE* Unreadable() const { return base_ + page_; }

 private:
  size_t page_ = 0;
  BYTE* base_ = nullptr;
};

// Data the caller's memory cannot give (a null pointer with a size, an unmapped address, a page without access,
// a range that runs into one) is refused with ERROR_NOACCESS before anything is stored, and the process lives
// on. Data that ends right before such a page is stored as written: the look for a terminator after it does
// not fault either.
TEST_F(RegistryTest, UnreadableDataIsRefused) {
  GuardedPages pages;
  ASSERT_TRUE(pages.ok());
  struct Case {
    const char* what;
    DWORD type;
    const BYTE* data;
    DWORD cb;
    LONG result;
  } cases[] = {
      {"null with a size", REG_BINARY, nullptr, 4, ERROR_NOACCESS},
      {"address 1", REG_SZ, reinterpret_cast<const BYTE*>(uintptr_t(1)), 1, ERROR_NOACCESS},
      {"page without access", REG_DWORD, pages.Unreadable(), 4, ERROR_NOACCESS},
      {"range into a page without access", REG_BINARY, pages.LastBytes(4), 8, ERROR_NOACCESS},
      {"size far past the buffer", REG_BINARY, pages.LastBytes(4), 0xFFFFFFF0u, ERROR_NOACCESS},
      {"string ending at the page's end", REG_SZ, pages.LastBytes(6), 6, ERROR_SUCCESS},
      {"null without a size", REG_BINARY, nullptr, 0, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RegDeleteValueW(key_, u"guarded");
    EXPECT_EQ(c.result, RegSetValueExW(key_, u"guarded", 0, c.type, c.data, c.cb));
    DWORD cb = 0;
    LONG query = RegQueryValueExW(key_, u"guarded", nullptr, nullptr, nullptr, &cb);
    EXPECT_EQ(c.result == ERROR_SUCCESS ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND, query) << "stored only on success";
    if (c.result == ERROR_SUCCESS) {
      EXPECT_EQ(c.cb, cb) << "stored as written";
    }
  }
}

// A value of a type the caller did not ask for: ERROR_UNSUPPORTED_TYPE, with its type and size still reported.
TEST_F(RegistryTest, GetValueReportsTypeAndSizeOfAnUnsupportedType) {
  ASSERT_EQ(ERROR_SUCCESS, SetString(key_, u"text", u"0123456789"));
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"num", 7));
  struct Case {
    const char16_t* name;
    DWORD flags;
    DWORD type, size;
  } cases[] = {
      {u"text", RRF_RT_REG_DWORD, REG_SZ, 22},
      {u"num", RRF_RT_REG_SZ | RRF_RT_REG_MULTI_SZ, REG_DWORD, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    for (bool withBuffer : {false, true}) {
      char buffer[64];
      DWORD type = 99, cb = sizeof buffer;
      EXPECT_EQ(ERROR_UNSUPPORTED_TYPE,
                RegGetValueW(key_, nullptr, c.name, c.flags, &type, withBuffer ? buffer : nullptr, &cb));
      EXPECT_EQ(c.type, type);
      EXPECT_EQ(c.size, cb);
    }
  }
}

TEST_F(RegistryTest, ValueErrors) {
  DWORD cb = 0, v = 0;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key_, u"missing", nullptr, nullptr, nullptr, &cb));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key_, nullptr, nullptr, nullptr, nullptr, &cb)) << "default unset";
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValueW(key_, u"missing"));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueExW(key_, u"x", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), nullptr));
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegQueryValueExW(reinterpret_cast<HKEY>(0x7777), u"x", nullptr, nullptr, nullptr, &cb));
  EXPECT_EQ(ERROR_SUCCESS, SetString(key_, u"", u"default"));
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, nullptr, nullptr, nullptr, nullptr, &cb)) << "\"\" and null agree";
  EXPECT_EQ(16u, cb);
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key_, nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(key_, u"", nullptr, nullptr, nullptr, &cb));
}

// A null and an empty name both reach the key's unnamed value, in every call that takes a value name.
TEST_F(RegistryTest, NullAndEmptyNamesAreTheDefaultValue) {
  const char16_t* const names[] = {nullptr, u""};
  for (const char16_t* setName : names) {
    for (const char16_t* useName : names) {
      SCOPED_TRACE(testing::Message() << "set with " << (setName ? "\"\"" : "null") << ", used with "
                                      << (useName ? "\"\"" : "null"));
      ASSERT_EQ(ERROR_SUCCESS, SetString(key_, setName, u"default"));
      DWORD cb = 0;
      EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, useName, nullptr, nullptr, nullptr, &cb));
      EXPECT_EQ(16u, cb);
      char16_t text[16] = {};
      cb = sizeof text;
      EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(key_, nullptr, useName, RRF_RT_REG_SZ, nullptr, text, &cb));
      EXPECT_EQ(std::u16string(u"default"), text);
      EXPECT_EQ(std::vector<std::u16string>{u""}, ValueNames(key_));
      EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(key_, useName));
      EXPECT_TRUE(ValueNames(key_).empty());
    }
  }
}

// A size query (no buffer) reports at least what the following read needs, for the unnamed value as for any.
TEST_F(RegistryTest, GetValueSizeQueryOfDefaultExpandString) {
  setenv("CV_REG_TEST_LONG", "a-value-much-longer-than-its-reference", 1);
  ASSERT_EQ(ERROR_SUCCESS, SetString(key_, nullptr, u"%CV_REG_TEST_LONG%!", REG_EXPAND_SZ));
  struct Case {
    const char16_t* name;
    DWORD flags;
    std::u16string text;
  } cases[] = {
      {nullptr, RRF_RT_REG_SZ, u"a-value-much-longer-than-its-reference!"},
      {nullptr, RRF_RT_ANY, u"a-value-much-longer-than-its-reference!"},
      {nullptr, RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, u"%CV_REG_TEST_LONG%!"},
      {u"", RRF_RT_REG_SZ, u"a-value-much-longer-than-its-reference!"},
      {u"", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, u"%CV_REG_TEST_LONG%!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.name ? "\"\"" : "null") << " flags " << std::hex << c.flags);
    DWORD needed = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key_, nullptr, c.name, c.flags, nullptr, nullptr, &needed));
    EXPECT_GE(needed, (c.text.size() + 1) * 2);
    std::u16string buffer(needed / 2 + 1, u'\xFFFF');
    DWORD cb = needed;
    ASSERT_EQ(ERROR_SUCCESS, RegGetValueW(key_, nullptr, c.name, c.flags, nullptr, buffer.data(), &cb));
    EXPECT_LE(cb, needed);
    EXPECT_EQ(c.text, std::u16string(buffer.c_str()));
  }
  unsetenv("CV_REG_TEST_LONG");
}

// Values enumerate in first-creation order: rewriting keeps the place, delete and re-create moves to the end.
// Names match whatever their case and keep the case first written.
TEST_F(RegistryTest, ValueOrderAndCase) {
  for (auto name : {u"Zeta", u"alpha", u"Mid"}) ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, name, 1));
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"ZETA", 2));
  EXPECT_EQ((std::vector<std::u16string>{u"Zeta", u"alpha", u"Mid"}), ValueNames(key_));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(key_, u"ALPHA"));
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"Alpha", 3));
  EXPECT_EQ((std::vector<std::u16string>{u"Zeta", u"Mid", u"Alpha"}), ValueNames(key_));
  DWORD v = 0, cb = sizeof v;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"zeta", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb));
  EXPECT_EQ(2u, v);
  // Non-ASCII letters fold too.
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"Grüße", 4));
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"GRÜßE", nullptr, nullptr, nullptr, &cb));
}

TEST_F(RegistryTest, EnumValueBuffers) {
  ASSERT_EQ(ERROR_SUCCESS, SetString(key_, u"name12345", u"0123456789"));
  char16_t name[32];
  BYTE data[64];
  struct Case {
    const char* what;
    DWORD cch, cb;
    bool withData;
    LONG status;
    DWORD cchAfter, cbAfter;
  } cases[] = {
      {"everything fits", 32, 64, true, ERROR_SUCCESS, 9, 22},
      {"name needs room for its terminator", 9, 64, true, ERROR_MORE_DATA, 9, 22},
      {"name far too small", 3, 64, true, ERROR_MORE_DATA, 3, 22},
      {"data too small", 32, 21, true, ERROR_MORE_DATA, 9, 22},
      {"size query", 32, 0, false, ERROR_SUCCESS, 9, 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD cch = c.cch, cb = c.cb, type = 0;
    EXPECT_EQ(c.status, RegEnumValueW(key_, 0, name, &cch, nullptr, &type, c.withData ? data : nullptr, &cb));
    EXPECT_EQ(c.cchAfter, cch);
    EXPECT_EQ(c.cbAfter, cb);
    EXPECT_EQ(REG_SZ, type);
  }
  DWORD cch = 32;
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValueW(key_, 1, name, &cch, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(RegistryTest, GetValueTypesAndExpansion) {
  setenv("CV_REG_TEST_DIR", "/srv/x", 1);
  ASSERT_EQ(ERROR_SUCCESS, SetString(key_, u"exp", u"%CV_REG_TEST_DIR%\\%CV_REG_UNSET%\\50%", REG_EXPAND_SZ));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"raw", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"abc"), 6));
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"num", 7));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"bin4", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, u"bin3", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\1\0\0"), 3));
  struct Case {
    const char16_t* name;
    DWORD flags;
    LONG status;
    DWORD type;
    std::string bytes;
  } cases[] = {
      {u"exp", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, Bytes(std::u16string(u"/srv/x\\%CV_REG_UNSET%\\50%\0", 26))},
      {u"exp", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ,
       Bytes(std::u16string(u"%CV_REG_TEST_DIR%\\%CV_REG_UNSET%\\50%\0", 37))},
      {u"exp", RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, REG_NONE, ""},
      {u"exp", RRF_RT_REG_SZ | RRF_NOEXPAND, ERROR_UNSUPPORTED_TYPE, REG_NONE, ""},
      {u"raw", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, Bytes(std::u16string(u"abc\0", 4))},
      {u"num", RRF_RT_DWORD, ERROR_SUCCESS, REG_DWORD, std::string("\7\0\0\0", 4)},
      {u"num", RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE, REG_NONE, ""},
      {u"bin4", RRF_RT_DWORD, ERROR_SUCCESS, REG_BINARY, std::string("\1\0\0\0", 4)},
      {u"bin3", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH, REG_NONE, ""},
      {u"bin3", RRF_RT_ANY, ERROR_SUCCESS, REG_BINARY, std::string("\1\0\0", 3)},
      {u"nothing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, REG_NONE, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << std::hex << c.flags);
    char buffer[128] = {};
    DWORD type = REG_NONE, cb = sizeof buffer;
    LONG status = RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", c.name, c.flags, &type, buffer, &cb);
    EXPECT_EQ(c.status, status);
    if (status != ERROR_SUCCESS) continue;
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.bytes, std::string(buffer, cb));
    DWORD needed = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(key_, nullptr, c.name, c.flags, nullptr, nullptr, &needed));
    EXPECT_EQ(cb, needed);
    DWORD small = needed - 1;
    EXPECT_EQ(ERROR_MORE_DATA, RegGetValueW(key_, nullptr, c.name, c.flags, nullptr, buffer, &small));
    EXPECT_EQ(needed, small);
  }
  unsetenv("CV_REG_TEST_DIR");
}

// Threads share handles and the hive's connection: every write lands and reads see whole values.
TEST_F(RegistryTest, ThreadsShareAHandle) {
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) {
        std::u16string name = u"t" + std::u16string(1, u'0' + t) + u"_" + std::u16string(1, u'A' + i % 26) +
                              std::u16string(1, u'a' + i / 26);
        EXPECT_EQ(ERROR_SUCCESS, SetDword(key_, name.c_str(), i));
        DWORD v = 0, cb = sizeof v;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &cb));
        EXPECT_EQ(static_cast<DWORD>(i), v);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(static_cast<size_t>(kThreads * kEach), ValueNames(key_).size());
}
