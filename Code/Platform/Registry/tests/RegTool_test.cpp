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

// Runs reg with args (stdin empty), collecting stdout and stderr.
RunResult Reg(const std::vector<std::string>& args) {
  std::string command = ShellQuote(CV_REG_TOOL);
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

void Take(HKEY key, const std::u16string& path, Snapshot* out) {
  auto& values = (*out)[path];
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    BYTE data[1024];
    DWORD cch = 256, cb = sizeof data, type = 0;
    if (RegEnumValueW(key, i, name, &cch, nullptr, &type, data, &cb) != ERROR_SUCCESS) break;
    values.emplace_back(std::u16string(name, cch), type, std::string(reinterpret_cast<char*>(data), cb));
  }
  for (DWORD i = 0;; ++i) {
    char16_t name[256];
    DWORD cch = 256;
    if (RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    HKEY child = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(key, name, 0, KEY_READ, &child));
    Take(child, path + u"\\" + name, out);
    RegCloseKey(child);
  }
}

}  // namespace

class RegToolTest : public RegistryTest {
 protected:
  std::string File(const char* name) { return root_.path() + "/" + name; }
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
  };
  HKEY sub = Create(key_, u"Nested\\Deeper");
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
  ASSERT_EQ(0, imported.status) << imported.output;
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test", 0, KEY_READ, &key));
  Take(key, u"", &after);
  RegCloseKey(key);
  EXPECT_EQ(before, after);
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
