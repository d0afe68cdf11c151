// The reg command, run as a separate program on the test's state root.
#include "RegistryFixture.h"

#include <Base/Utf.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>

namespace {

struct RunResult {
  int status;
  std::string output;
};

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs reg with args (stdin empty), collecting stdout and stderr; shell runs first in the same shell (limits).
RunResult Reg(const std::vector<std::string>& args, const std::string& shell = {}) {
  std::string command = shell + "exec " + ShellQuote(CV_REG_TOOL);
  for (const auto& a : args) command += " " + ShellQuote(a);
  FILE* pipe = popen((command + " </dev/null 2>&1").c_str(), "r");
  RunResult run{-1, {}};
  if (!pipe) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.output.append(buf, n);
  int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}


std::string Bytes(const std::u16string& s) { return {reinterpret_cast<const char*>(s.data()), s.size() * 2}; }

// Every key below key, by path, with its values (name -> type and bytes) in enumeration order.
using Snapshot = std::map<std::u16string, std::vector<std::tuple<std::u16string, DWORD, std::string>>>;

// The index-th value, with buffers grown until name and data fit.
LONG ValueAt(HKEY key, DWORD index, std::u16string* name, DWORD* type, std::string* data) {
  std::u16string nameBuffer(256, u'\0');
  std::string dataBuffer(1024, '\0');
  for (;;) {
    DWORD cch = nameBuffer.size(), cb = dataBuffer.size();
    LONG status = RegEnumValueW(key, index, nameBuffer.data(), &cch, nullptr, type,
                                reinterpret_cast<BYTE*>(dataBuffer.data()), &cb);
    if (status != ERROR_MORE_DATA) {
      *name = nameBuffer.substr(0, cch);
      *data = dataBuffer.substr(0, cb);
      return status;
    }
    dataBuffer.resize(std::max<size_t>(cb, dataBuffer.size()));
    nameBuffer.resize(nameBuffer.size() * 2);
  }
}

void Take(HKEY key, const std::u16string& path, Snapshot* out) {
  auto& values = (*out)[path];
  std::u16string name;
  std::string data;
  DWORD type = 0;
  LONG status;
  for (DWORD i = 0; (status = ValueAt(key, i, &name, &type, &data)) == ERROR_SUCCESS; ++i) {
    values.emplace_back(name, type, data);
  }
  ASSERT_EQ(ERROR_NO_MORE_ITEMS, status);
  for (DWORD i = 0;; ++i) {
    char16_t child[256];
    DWORD cch = 256;
    if (RegEnumKeyExW(key, i, child, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY sub = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key, child, 0, KEY_READ, &sub));
    Take(sub, path + u"\\" + child, out);
    RegCloseKey(sub);
  }
}

Snapshot TakeTest() {
  Snapshot snapshot;
  HKEY key = nullptr;
  EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", 0, KEY_READ, &key));
  if (key) Take(key, u"", &snapshot);
  RegCloseKey(key);
  return snapshot;
}

const char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\SOFTWARE\\Test]\r\n";

}  // namespace

class RegToolTest : public RegistryTest {
 protected:
  std::string File(const char* name) { return root_.path() + "/" + name; }
  // Writes bytes to a file of the test's root and returns its path.
  std::string WriteFile(const char* name, const std::string& bytes) {
    std::ofstream(File(name), std::ios::binary) << bytes;
    return File(name);
  }
};

// Every value type (and data the plain text forms cannot carry) survives export, delete and import.
TEST_F(RegToolTest, ExportImportRoundTrip) {
  struct Value {
    std::u16string name;
    DWORD type;
    std::string bytes;
  } values[] = {
      {u"", REG_SZ, Bytes(std::u16string(u"default\0", 8))},
      {u"quote\"and\\slash", REG_SZ, Bytes(std::u16string(u"C:\\dir\\\"x\"\0", 11))},
      {u"unicode ä€", REG_SZ, Bytes(std::u16string(u"grüße €\0", 8))},
      {u"unterminated", REG_SZ, Bytes(u"abc")},
      {u"empty string", REG_SZ, Bytes(std::u16string(u"\0", 1))},
      {u"expand", REG_EXPAND_SZ, Bytes(std::u16string(u"%PATH%;x\0", 9))},
      {u"multi", REG_MULTI_SZ, Bytes(std::u16string(u"one\0two\0\0", 9))},
      {u"dword", REG_DWORD, std::string("\xEF\xBE\xAD\xDE", 4)},
      {u"short dword", REG_DWORD, std::string("\x01\x02", 2)},
      {u"qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
      {u"binary", REG_BINARY, std::string(200, '\xA5')},
      {u"empty binary", REG_BINARY, std::string()},
      {u"none", REG_NONE, std::string("\x00\x01", 2)},
      {u"odd type", 0x2A, std::string("zz", 2)},
      {u"line\nbreaks", REG_SZ, Bytes(std::u16string(u"one\ntwo\r\nthree\r\0", 16))},
      {u"name with \\n spelled out", REG_SZ, Bytes(std::u16string(u"\\n and \\r\0", 10))},
      {u"]bracket[", REG_SZ, Bytes(std::u16string(u"[x]\0", 4))},
      {u"\r\n", REG_MULTI_SZ, Bytes(std::u16string(u"a\nb\0\"c\"\0\0", 9))},
      {u"big endian", REG_DWORD_BIG_ENDIAN, std::string("\0\0\0\1", 4)},
      {u"link", REG_LINK, Bytes(u"\\Registry\\Machine")},
      {u"resource list", 8, std::string("\x08", 1)},
      {u"largest type", 0xFFFFFFFF, std::string("\xFF", 1)},
      {std::u16string(300, u'v'), REG_SZ, Bytes(std::u16string(u"long name\0", 10))},
      {std::u16string(16383, u'w'), REG_DWORD, std::string(4, '\x11')},
      {u"10 MB binary", REG_BINARY, std::string(10 << 20, '\x5A')},
      {u"10 MB text", REG_SZ, Bytes(std::u16string(5 << 20, u'q') + u'\0')},
  };
  HKEY sub = Create(key_, u"Nested\\Deeper");
  RegCloseKey(Create(key_, u"odd]\"names\" [x]]"));
  for (const auto& v : values) {
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key_, v.name.c_str(), 0, v.type,
                                            reinterpret_cast<const BYTE*>(v.bytes.data()), v.bytes.size()));
  }
  ASSERT_EQ(ERROR_SUCCESS, SetDword(sub, u"inner", 5));
  RegCloseKey(sub);
  RegCloseKey(Create(key_, u"Empty"));
  Snapshot before, after;
  Take(key_, u"", &before);

  RunResult exported = Reg({"export", "HKLM\\SOFTWARE\\Test", File("t.reg")});
  ASSERT_EQ(0, exported.status) << exported.output;
  std::ifstream in(File("t.reg"), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  ASSERT_EQ(std::string("\xFF\xFE" "W\0i\0n\0", 8), bytes.str().substr(0, 8)) << "UTF-16LE with a BOM";
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test"));

  RunResult imported = Reg({"import", File("t.reg")});
  ASSERT_EQ(0, imported.status) << imported.output.substr(0, 2000);
  after = TakeTest();
  EXPECT_TRUE(before == after);  // (the values are too large to print)
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [path, values] : before) {
    ASSERT_EQ(values.size(), after[path].size()) << WideToUtf8(path);
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_TRUE(values[i] == after[path][i]) << "value " << WideToUtf8(std::get<0>(values[i]).substr(0, 40));
    }
  }
}

// No header can carry a line break in a key's name: export says so instead of writing a file that reads back
// as other keys.
TEST_F(RegToolTest, ExportRefusesKeyNameWithLineBreak) {
  RegCloseKey(Create(key_, u"two\nlines"));
  RunResult run = Reg({"export", "HKLM\\SOFTWARE\\Test", File("t.reg"), "/y"});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.output.find("line break")) << run.output;
}

TEST_F(RegToolTest, ImportUtf8WithDeletions) {
  RegCloseKey(Create(key_, u"Gone\\Child"));
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"drop", 1));
  std::ofstream(File("u.reg"), std::ios::binary)
      << "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
      << "; a comment\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Gone]\n\n"
      << "[HKLM\\SOFTWARE\\Test]\n\"drop\"=-\n\"text\"=\"h\xC3\xA9llo\"\n"
      << "\"bin\"=hex:01,02,\\\n    03\n";
  RunResult run = Reg({"import", File("u.reg")});
  ASSERT_EQ(0, run.status) << run.output;
  EXPECT_EQ(std::vector<std::u16string>{}, SubKeys(key_));
  EXPECT_EQ((std::vector<std::u16string>{u"text", u"bin"}), ValueNames(key_));
  BYTE data[8];
  DWORD cb = sizeof data;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"bin", nullptr, nullptr, data, &cb));
  EXPECT_EQ(std::string("\1\2\3"), std::string(reinterpret_cast<char*>(data), cb));

  std::ofstream(File("bad.reg")) << "Windows Registry Editor Version 5.00\n[HKLM\\SOFTWARE\\Test]\n\"x\"=hex:zz\n";
  EXPECT_EQ(2, Reg({"import", File("bad.reg")}).status);
  std::ofstream(File("nohdr.reg")) << "[HKLM\\SOFTWARE\\Test]\n";
  EXPECT_EQ(2, Reg({"import", File("nohdr.reg")}).status);
}

// reg add stores the bytes the platform's tool would; query prints them back.
TEST_F(RegToolTest, AddTypes) {
  struct Case {
    std::vector<std::string> args;
    DWORD type;
    std::string bytes;
    std::string printed;
  } cases[] = {
      {{"/d", "text"}, REG_SZ, Bytes(std::u16string(u"text\0", 5)), "REG_SZ    text"},
      {{"/t", "REG_EXPAND_SZ", "/d", "%X%"}, REG_EXPAND_SZ, Bytes(std::u16string(u"%X%\0", 4)), "%X%"},
      {{"/t", "REG_MULTI_SZ", "/d", "a\\0b"}, REG_MULTI_SZ, Bytes(std::u16string(u"a\0b\0\0", 5)), "a\\0b"},
      {{"/t", "reg_dword", "/d", "0x10"}, REG_DWORD, std::string("\x10\0\0\0", 4), "REG_DWORD    0x10"},
      {{"/t", "REG_DWORD", "/d", "300"}, REG_DWORD, std::string("\x2C\x01\0\0", 4), "0x12c"},
      {{"/t", "REG_QWORD", "/d", "0x100000000"}, REG_QWORD, std::string("\0\0\0\0\1\0\0\0", 8), "0x100000000"},
      {{"/t", "REG_BINARY", "/d", "00fF"}, REG_BINARY, std::string("\0\xFF", 2), "00FF"},
      {{"/t", "REG_NONE"}, REG_NONE, std::string(), "REG_NONE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"add", "HKLM\\SOFTWARE\\Test", "/v", "v", "/f"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = Reg(args);
    ASSERT_EQ(0, run.status) << run.output;
    BYTE data[32];
    DWORD cb = sizeof data, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key_, u"v", nullptr, &type, data, &cb));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(data), cb));
    RunResult query = Reg({"query", "hkey_local_machine\\software\\test", "/v", "V"});
    EXPECT_EQ(0, query.status);
    EXPECT_NE(std::string::npos, query.output.find(c.printed)) << query.output;
  }
}

TEST_F(RegToolTest, ExitStatus) {
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"v", 1));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* text;
  } cases[] = {
      {{}, 255, "REG QUERY"},
      {{"frobnicate"}, 255, "Invalid syntax"},
      {{"query"}, 255, "Invalid syntax"},
      {{"query", "HKXX\\Software"}, 255, "Unknown root"},
      {{"add", "HKLM\\SOFTWARE\\Test", "/v", "n", "/t", "REG_DWORD", "/d", "12x"}, 255, "does not fit"},
      {{"query", "HKLM\\SOFTWARE\\Missing"}, 2, "unable to find"},
      {{"query", "HKLM\\SOFTWARE\\Missing"}, 2, "The system cannot find the file specified. (error 2)"},
      {{"import", "/nonexistent/x.reg"}, 2, "Cannot open /nonexistent/x.reg. The system cannot find the path"},
      {{"query", "HKLM\\SOFTWARE\\Test", "/v", "missing"}, 2, "unable to find"},
      {{"delete", "HKLM\\SOFTWARE\\Test", "/v", "v"}, 1, "cancelled"},  // no /f and nobody to say yes
      {{"add", "HKLM\\SOFTWARE\\Test", "/v", "v", "/d", "x"}, 1, "cancelled"},
      {{"delete", "HKLM\\SOFTWARE\\Test", "/v", "missing", "/f"}, 2, "unable to find"},
      {{"query", "HKLM\\SOFTWARE\\Test", "/s"}, 0, "End of search: 1 match"},
      {{"delete", "HKLM\\SOFTWARE\\Test", "/va", "/f"}, 0, "completed successfully"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    RunResult run = Reg(c.args);
    EXPECT_EQ(c.status, run.status);
    EXPECT_NE(std::string::npos, run.output.find(c.text)) << run.output;
  }
  EXPECT_TRUE(ValueNames(key_).empty());
}

// An import is all or nothing: a fault found while parsing or while writing, after lines that were fine, leaves
// the registry as it was, and the error names the file and the line.
TEST_F(RegToolTest, FailedImportWritesNothing) {
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"kept", 7));
  RegCloseKey(Create(key_, u"Doomed"));
  struct Case {
    const char* name;
    std::string body;
    const char* where;
  } cases[] = {
      {"parse", "\"a\"=\"new\"\r\n\"kept\"=-\r\n[-HKLM\\SOFTWARE\\Test\\Doomed]\r\n[HKLM\\SOFTWARE\\Test]\r\n"
                "\"b\"=hex:zz\r\n",
       "line 8:"},
      {"write", "\"a\"=\"new\"\r\n[HKLM\\SOFTWARE\\Test\\New]\r\n[HKLM\\SOFTWARE\\Test\\" + std::string(300, 'k') +
                    "]\r\n",
       "line 6:"},
  };
  Snapshot before = TakeTest();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = WriteFile("bad.reg", kHeader + c.body);
    RunResult run = Reg({"import", file});
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.output.find(file + ", " + c.where)) << run.output;
    EXPECT_TRUE(before == TakeTest());
  }
}

// Killed part-way (here by the file size limit, while the changes are being written out), an import leaves
// nothing behind: the values it had set are not there.
TEST_F(RegToolTest, KilledImportWritesNothing) {
  std::string body = kHeader;
  std::string megabyte;
  for (int i = 0; i < (1 << 20); ++i) megabyte += i ? ",5a" : "5a";
  for (int i = 0; i < 16; ++i) body += "\"v" + std::to_string(i) + "\"=hex:" + megabyte + "\r\n";
  std::string file = WriteFile("big.reg", body);
  RunResult run = Reg({"import", file}, "ulimit -f 8192; ");  // 4 or 8 MB, as the shell counts blocks
  EXPECT_NE(0, run.status) << run.output;
  DWORD values = 99;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0u, values);
}

// A file cut short is refused, not imported as far as it goes.
TEST_F(RegToolTest, TruncatedFileRefused) {
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"continuation at the end", "\"a\"=\"x\"\r\n\"b\"=hex:01,02,\\\r\n"},
      {"continuation onto a blank line", "\"b\"=hex:01,\\\r\n\r\n\"a\"=\"x\"\r\n"},
      {"hex ending in a comma", "\"b\"=hex:01,02,\r\n"},
      {"hex cut inside a byte", "\"b\"=hex(2):41,00,4"},
      {"string cut without its quote", "\"a\"=\"abc"},
      {"string cut after an escape", "\"a\"=\"abc\\"},
      {"dword cut", "\"d\"=dword:0000"},
      {"header cut", "[HKLM\\SOFTWARE\\Te"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = Reg({"import", WriteFile("cut.reg", kHeader + c.body)});
    EXPECT_EQ(2, run.status) << run.output;
    EXPECT_EQ(0u, ValueNames(key_).size());
  }
  std::u16string text = u"Windows Registry Editor Version 5.00\r\n[HKLM\\SOFTWARE\\Test]\r\n\"a\"=\"x\"\r\n";
  std::string utf16 = "\xFF\xFE" + Bytes(text);
  RunResult run = Reg({"import", WriteFile("cut16.reg", utf16 + "\"")});  // half a character
  EXPECT_EQ(2, run.status) << run.output;
  EXPECT_EQ(0u, ValueNames(key_).size());
}

// Input that is not UTF-8, or holds NUL, is refused on the command line and in files instead of being changed.
TEST_F(RegToolTest, InvalidTextRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* text;
  } cases[] = {
      {"bad byte in a key", {"add", "HKLM\\SOFTWARE\\Test\\x\xFF", "/f"}, 255, "not valid UTF-8"},
      {"surrogate in a value name", {"add", "HKLM\\SOFTWARE\\Test", "/v", "\xED\xA0\x80", "/f"}, 255, "UTF-8"},
      {"overlong data", {"add", "HKLM\\SOFTWARE\\Test", "/v", "v", "/d", "\xC0\xAF", "/f"}, 255, "UTF-8"},
      {"bad byte in a file", {"import", WriteFile("u8.reg", kHeader + std::string("\"a\"=\"x\"\n\"b\"=\"\xE9t\xE9\"\n"))},
       2, "line 5: not valid UTF-8"},
      {"NUL in a UTF-8 file", {"import", WriteFile("nul.reg", kHeader + std::string("\"a\"=\"x\0y\"\n", 10))}, 2,
       "line 4: a NUL character"},
      {"NUL in a UTF-16 file",
       {"import", WriteFile("nul16.reg", "\xFF\xFE" + Bytes(Utf8ToWide(kHeader) + std::u16string(u"\"a\"=\"\0\"", 7)))},
       2, "line 4: a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = Reg(c.args);
    EXPECT_EQ(c.status, run.status);
    EXPECT_NE(std::string::npos, run.output.find(c.text)) << run.output;
    EXPECT_EQ((std::vector<std::u16string>{}), SubKeys(key_));
    EXPECT_EQ((std::vector<std::u16string>{}), ValueNames(key_));
  }
}

// Value names past 255 characters are listed, read and deleted like any other.
TEST_F(RegToolTest, LongValueNames) {
  std::u16string longName(300, u'n');
  std::string longUtf8(300, 'n');
  ASSERT_EQ(ERROR_SUCCESS, SetDword(key_, u"short", 1));
  ASSERT_EQ(ERROR_SUCCESS, SetString(key_, longName.c_str(), u"far"));
  RunResult list = Reg({"query", "HKLM\\SOFTWARE\\Test"});
  EXPECT_EQ(0, list.status) << list.output.substr(0, 500);
  EXPECT_NE(std::string::npos, list.output.find(longUtf8 + "    REG_SZ    far"));
  RunResult one = Reg({"query", "HKLM\\SOFTWARE\\Test", "/v", longUtf8});
  EXPECT_EQ(0, one.status);
  EXPECT_NE(std::string::npos, one.output.find("far"));

  RunResult all = Reg({"delete", "HKLM\\SOFTWARE\\Test", "/va", "/f"});
  EXPECT_EQ(0, all.status) << all.output;
  DWORD values = 99;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0u, values);
}
