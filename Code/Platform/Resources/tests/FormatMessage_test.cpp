#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Base/Locale.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Modules/Modules.h>
#include <Resources/FormatMessage.h>
#include <Resources/Resources.h>
#include <gtest/gtest.h>

#include <cstdarg>

namespace {

constexpr DWORD kFromString = FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY;

// FormatMessageW into a 256-character buffer; "<fail N>" with the last error when it fails.
std::u16string Format(DWORD flags, LPCVOID source, DWORD id, DWORD language, const DWORD_PTR* args = nullptr) {
  WCHAR buffer[256];
  SetLastError(0);
  DWORD n = FormatMessageW(flags, source, id, language, buffer, 256,
                           reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
  if (n == 0) return u"<fail " + Utf8ToWide(std::to_string(GetLastError())) + u">";
  EXPECT_EQ(std::u16string(buffer).size(), n);
  return buffer;
}

std::u16string FormatVa(LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  WCHAR buffer[256];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, format, 0, 0, buffer, 256, &args);
  va_end(args);
  return n ? std::u16string(buffer) : u"<fail>";
}

DWORD_PTR Ptr(const void* p) { return reinterpret_cast<DWORD_PTR>(p); }

class FormatMessageTest : public ::testing::Test {
 protected:
  void TearDown() override { SetThreadUILanguage(0); }
  CvTempStateRoot root_;
};

TEST_F(FormatMessageTest, InsertsAndEscapes) {
  const DWORD_PTR args[] = {Ptr(u"alpha"), 42, Ptr("narrow"), static_cast<DWORD_PTR>(-1), 0x1234567890ULL};
  struct Case {
    DWORD flags;
    const char16_t* format;
    const char16_t* expected;
  } cases[] = {
      {0, u"%1 and %1", u"alpha and alpha"},
      {0, u"%2!d! items, %1!s!", u"42 items, alpha"},
      {0, u"[%2!5d!][%2!-4d!][%1!7ws!]", u"[   42][42  ][  alpha]"},
      {0, u"%2!x! %2!04X! %4!d! %4!u!", u"2a 002A -1 4294967295"},
      {0, u"%5!I64x! %3!hs! %3!S!", u"1234567890 narrow narrow"},
      {0, u"a%nb%rc%td", u"a\r\nb\rc\td"},
      {0, u"100%% %! % %.", u"100% !  ."},
      {0, u"%1. %1%.", u"alpha. alpha."},
      {0, u"shown%0hidden", u"shown"},
      {0, u"kept line\r\nnext", u"kept line\r\nnext"},
      // Without inserts, inserts and "%%" stay as written; line break, carriage return, tab and end still apply.
      {FORMAT_MESSAGE_IGNORE_INSERTS, u"%1 %2!d! %% %.", u"%1 %2!d! %% %."},
      {FORMAT_MESSAGE_IGNORE_INSERTS, u"%1%n%2%r%t|%0gone", u"%1\r\n%2\r\t|"},
      {FORMAT_MESSAGE_MAX_WIDTH_MASK, u"one\r\ntwo\r\n%nthree", u"one two \r\nthree"},
      {12, u"aaa bbb ccc ddd eee", u"aaa bbb ccc\r\nddd eee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.format));
    EXPECT_EQ(Format(kFromString | c.flags, c.format, 0, 0, args), c.expected);
  }
  EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_STRING, u"needs %1", 0, 0, nullptr), u"<fail 87>");
}

TEST_F(FormatMessageTest, VaListArgumentsInAnyOrder) {
  EXPECT_EQ(FormatVa(u"%2!d!-%1-%3!x!", u"text", 7, 255), u"7-text-ff");
  EXPECT_EQ(FormatVa(u"[%1!*d!]", 4, 7), u"[   7]");  // a '*' width reads the insert's argument first
}

TEST_F(FormatMessageTest, BufferHandling) {
  WCHAR small[6];
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"123456", 0, 0, small, 6, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"12345", 0, 0, small, 6, nullptr), 5u);

  LPWSTR allocated = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_ACCESS_DENIED,
                           0, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(std::u16string(allocated, n), u"Access is denied.\r\n");
  EXPECT_EQ(LocalFree(allocated), nullptr);
}

TEST_F(FormatMessageTest, SystemTexts) {
  const DWORD_PTR args[] = {Ptr(u"x.so"), Ptr(u"y")};
  struct Case {
    DWORD id;
    LPCWSTR module;  // null: FROM_SYSTEM
    const char16_t* expected;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, nullptr, u"The system cannot find the file specified.\r\n"},
      {ERROR_INVALID_PARAMETER, nullptr, u"The parameter is incorrect.\r\n"},
      {0x80004005, nullptr, u"Unspecified error\r\n"},
      {0x80070005, nullptr, u"Access is denied.\r\n"},
      {0x80020005, nullptr, u"Type mismatch.\r\n"},
      {ERROR_BAD_EXE_FORMAT, nullptr, u"x.so is not a valid application.\r\n"},
      {NERR_UserNotFound, u"netmsg.dll", u"The user name could not be found.\r\n"},
      {0xC0000094, u"NTDLL.DLL", u"{EXCEPTION}\r\nInteger division by zero.\r\n"},
      {0x12345678, nullptr, u"<fail 317>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    DWORD flags = FORMAT_MESSAGE_ARGUMENT_ARRAY | (c.module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    EXPECT_EQ(Format(flags, c.module ? GetModuleHandleW(c.module) : nullptr, c.id, 0, args), c.expected);
  }
  EXPECT_EQ(Format(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0x407), u"<fail 1815>");
}

TEST_F(FormatMessageTest, ModuleMessageTableThenSystem) {
  HMODULE module = LoadLibraryExW(u"CvResTest.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  const DWORD_PTR args[] = {Ptr(u"rename"), 3};
  constexpr DWORD kModule = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY;
  struct Case {
    DWORD flags;
    DWORD id;
    DWORD language;
    LANGID thread;
    const char16_t* expected;
  } cases[] = {
      {kModule, 0x01980001, 0, 0x409, u"Tool rename started with 3 items.\r\n"},
      {kModule, 0x01980001, 0, 0x407, u"Werkzeug rename mit 3 Elementen gestartet.\r\n"},
      {kModule, 0x01980001, 0x407, 0x409, u"Werkzeug rename mit 3 Elementen gestartet.\r\n"},
      {kModule, 0xC0000101, 0, 0x409, u"The store failed:\r\nrename\r\n"},
      {kModule | FORMAT_MESSAGE_MAX_WIDTH_MASK, 0xC0000101, 0, 0x409, u"The store failed: rename "},
      {kModule, 0x01980001, 0x40C, 0x409, u"<fail 1815>"},
      {kModule, ERROR_ACCESS_DENIED, 0, 0x409, u"<fail 317>"},
      {kModule | FORMAT_MESSAGE_FROM_SYSTEM, ERROR_ACCESS_DENIED, 0, 0x409, u"Access is denied.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << " language " << c.language << " thread " << c.thread);
    SetThreadUILanguage(c.thread);
    EXPECT_EQ(Format(c.flags, module, c.id, c.language, args), c.expected);
  }
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
