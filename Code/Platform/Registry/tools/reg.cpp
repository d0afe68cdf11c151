// reg: read and change the registry from a shell.
//   reg query  <key> [/v name | /ve] [/s]
//   reg add    <key> [/v name | /ve] [/t type] [/d data] [/f]
//   reg delete <key> [/v name | /ve | /va] [/f]
//   reg export <key> <file> [/y]
//   reg import <file>
// Exit status: 0 success, 1 cancelled at a prompt (another success), 2 failure, 255 usage error. Output is UTF-8.
#include "ExactUtf8.h"
#include "ExactValue.h"
#include "KeyEnumeration.h"
#include "RegFile.h"

#include <Base/Errors.h>
#include <Base/Utf.h>
#include <Files/Paths.h>
#include <Registry/Registry.h>
#include <Registry/RegistryTransaction.h>
#include <Resources/FormatMessage.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kSuccess = 0;
constexpr int kCancelled = 1;
constexpr int kFailure = 2;
constexpr int kUsage = 255;

struct Options {
  std::vector<std::u16string> positional;
  std::u16string valueName, type = u"REG_SZ", data, separator = u"\\0";
  bool hasValue = false, defaultValue = false, allValues = false, recurse = false, force = false;
  bool hasData = false;
  std::string error;
};

struct TypeName {
  const char16_t* name;
  DWORD type;
};
const TypeName kTypes[] = {
    {u"REG_NONE", REG_NONE},         {u"REG_SZ", REG_SZ},       {u"REG_EXPAND_SZ", REG_EXPAND_SZ},
    {u"REG_BINARY", REG_BINARY},     {u"REG_DWORD", REG_DWORD}, {u"REG_MULTI_SZ", REG_MULTI_SZ},
    {u"REG_QWORD", REG_QWORD},
};

std::u16string Upper(std::u16string s) {
  for (char16_t& c : s) c = c >= u'a' && c <= u'z' ? c - 32 : c;
  return s;
}

int Usage(const std::string& why) {
  std::cerr << "ERROR: Invalid syntax. " << why << "\nType \"reg\" with no arguments for usage.\n";
  return kUsage;
}

// The system's text for a code, on one line; "Error N." when it has none.
std::string SystemText(LONG status) {
  char16_t text[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                           nullptr, static_cast<DWORD>(status), 0, text, std::size(text), nullptr);
  std::u16string_view message(text, n);
  while (!message.empty() && (message.back() == u' ' || message.back() == u'\r' || message.back() == u'\n')) {
    message.remove_suffix(1);
  }
  return message.empty() ? "Error " + std::to_string(status) + "." : WideToUtf8(message);
}

// "ERROR: <context> <system text> (error N)". A missing key or value is said in the registry's words first.
int Fail(LONG status, const std::string& context = {}) {
  std::string lead = context;
  if (lead.empty() && status == ERROR_FILE_NOT_FOUND) {
    lead = "The system was unable to find the specified registry key or value.";
  }
  std::cerr << "ERROR: " << (lead.empty() ? "" : lead + " ") << SystemText(status) << " (error " << status
            << ")\n";
  return kFailure;
}

// The code for the file operation that just failed (errno, or a generic failure when the stream kept none).
LONG FileError(const std::string& file) {
  return errno ? static_cast<LONG>(CvErrnoToWin32(errno, file, ERROR_FILE_EXISTS)) : ERROR_OPEN_FAILED;
}

// Asks on the console; anything but y/yes (or end of input) declines.
bool Confirm(const std::string& question) {
  std::cout << question << " (Yes/No)? " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes" || answer == "YES";
}

// An argument as UTF-16, refused (rather than changed) when it is not UTF-8.
bool Argument(const char* utf8, std::u16string* out, std::string* error) {
  size_t bad = DecodeUtf8Exactly(utf8, out);
  if (bad == std::string_view::npos) return true;
  *error = "An argument is not valid UTF-8 at byte " + std::to_string(bad) + ": \"" +
           WideToUtf8(Utf8ToWide(std::string_view(utf8, bad))) + "\" is followed by an invalid sequence.";
  return false;
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 2; i < argc; ++i) {
    std::u16string arg;
    if (!Argument(argv[i], &arg, &o->error)) return false;
    // Only the known switches count as switches, so an absolute path ("/tmp/x.reg") stays an argument.
    std::u16string sw = arg.size() >= 2 && (arg[0] == u'/' || arg[0] == u'-') ? Upper(arg.substr(1)) : u"";
    static const char16_t* const kSwitches[] = {u"V", u"VE", u"VA", u"S", u"F", u"Y", u"T", u"D"};
    bool isSwitch = std::any_of(std::begin(kSwitches), std::end(kSwitches), [&](auto k) { return sw == k; });
    auto next = [&](std::u16string* out) {
      if (i + 1 >= argc) {
        o->error = "Switch " + std::string(argv[i]) + " needs a value.";
        return false;
      }
      return Argument(argv[++i], out, &o->error);
    };
    bool ok = true;
    if (!isSwitch) o->positional.push_back(arg);
    else if (sw == u"V") { ok = next(&o->valueName); o->hasValue = true; }
    else if (sw == u"VE") o->defaultValue = true;
    else if (sw == u"VA") o->allValues = true;
    else if (sw == u"S") o->recurse = true;
    else if (sw == u"F" || sw == u"Y") o->force = true;
    else if (sw == u"T") ok = next(&o->type);
    else if (sw == u"D") { ok = next(&o->data); o->hasData = true; }
    if (!ok) return false;
  }
  if (o->hasValue + o->defaultValue + o->allValues > 1) {
    o->error = "Use only one of /v, /ve and /va.";
    return false;
  }
  return true;
}

std::string HexBytes(const std::string& data) {
  std::string out;
  char buf[3];
  for (unsigned char c : data) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

std::u16string TypeText(DWORD type) {
  for (const auto& t : kTypes) {
    if (t.type == type) return t.name;
  }
  return Utf8ToWide("0x" + std::to_string(type));
}

std::string DataText(DWORD type, const std::string& data) {
  std::u16string_view text(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2);
  if (type == REG_SZ || type == REG_EXPAND_SZ) return WideToUtf8(text.substr(0, text.find(u'\0')));
  if (type == REG_MULTI_SZ) {
    std::string out;
    while (!text.empty() && text[0] != u'\0') {
      size_t end = std::min(text.find(u'\0'), text.size());
      if (!out.empty()) out += "\\0";
      out += WideToUtf8(text.substr(0, end));
      text.remove_prefix(std::min(end + 1, text.size()));
    }
    return out;
  }
  char buf[32];
  if (type == REG_DWORD && data.size() == 4) {
    DWORD v;
    std::memcpy(&v, data.data(), 4);
    std::snprintf(buf, sizeof buf, "0x%x", v);
    return buf;
  }
  if (type == REG_QWORD && data.size() == 8) {
    ULONGLONG v;
    std::memcpy(&v, data.data(), 8);
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
  }
  return HexBytes(data);
}

void PrintValue(const std::u16string& name, DWORD type, const std::string& data) {
  std::cout << "    " << (name.empty() ? std::string("(Default)") : WideToUtf8(name)) << "    "
            << WideToUtf8(TypeText(type)) << "    " << DataText(type, data) << "\n";
}

// Prints the key's values (or the one asked for) and, with recurse, its subkeys' in turn; else the names of its
// subkeys. *matches counts printed values.
LONG QueryKey(HKEY key, const std::u16string& fullName, const Options& o, int* matches) {
  std::cout << "\n" << WideToUtf8(fullName) << "\n";
  if (o.hasValue || o.defaultValue) {
    DWORD type = 0;
    std::string data;
    LONG status = ReadValue(key, o.defaultValue ? u"" : o.valueName, &type, &data);
    if (status == ERROR_SUCCESS) {
      PrintValue(o.defaultValue ? u"" : o.valueName, type, data);
      ++*matches;
    } else if (status != ERROR_FILE_NOT_FOUND || !o.recurse) {
      return status;
    }
  } else {
    std::u16string name;
    std::string data;
    DWORD type = 0;
    LONG status = ERROR_SUCCESS;
    for (DWORD i = 0; (status = EnumValueAt(key, i, &name, &type, &data)) == ERROR_SUCCESS; ++i) {
      PrintValue(name, type, data);
      ++*matches;
    }
    if (status != ERROR_NO_MORE_ITEMS) return status;
  }
  std::u16string name;
  LONG status = ERROR_SUCCESS;
  for (DWORD i = 0; (status = EnumKeyAt(key, i, &name)) == ERROR_SUCCESS; ++i) {
    std::u16string child = fullName + u"\\" + name;
    if (!o.recurse) {
      if (!o.hasValue && !o.defaultValue) std::cout << WideToUtf8(child) << "\n";
      continue;
    }
    HKEY sub = nullptr;
    status = RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, &sub);
    if (status == ERROR_SUCCESS) status = QueryKey(sub, child, o, matches);
    if (sub) RegCloseKey(sub);
    if (status != ERROR_SUCCESS) return status;
  }
  return status == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : status;
}

struct Target {
  HKEY root = nullptr;
  std::u16string sub, longName;
  std::u16string full() const { return sub.empty() ? longName : longName + u"\\" + sub; }
};

bool ParseTarget(const Options& o, size_t expected, Target* t, std::string* why) {
  if (o.positional.size() != expected) {
    *why = "Wrong number of arguments.";
    return false;
  }
  if (!ParseKeyName(o.positional[0], &t->root, &t->sub, &t->longName)) {
    *why = "Unknown root key in " + WideToUtf8(o.positional[0]) + ".";
    return false;
  }
  return true;
}

int Query(const Options& o) {
  Target t;
  std::string why;
  if (!ParseTarget(o, 1, &t, &why)) return Usage(why);
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(t.root, t.sub.c_str(), 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return Fail(status);
  int matches = 0;
  status = QueryKey(key, t.full(), o, &matches);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Fail(status);
  if (o.recurse) std::cout << "End of search: " << matches << " match(es) found.\n";
  return kSuccess;
}

bool ParseNumber(const std::u16string& text, ULONGLONG limit, ULONGLONG* out) {
  std::string s = WideToUtf8(text);
  if (s.empty() || s[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  *out = std::strtoull(s.c_str(), &end, s.size() > 2 && (s[1] == 'x' || s[1] == 'X') ? 16 : 10);
  return errno == 0 && !*end && *out <= limit;
}

bool ParseHexBytes(const std::u16string& text, std::string* out) {
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    std::string pair = WideToUtf8(text.substr(i, 2));
    char* end = nullptr;
    long v = std::strtol(pair.c_str(), &end, 16);
    if (*end || pair.size() != 2 || !std::isxdigit(static_cast<unsigned char>(pair[0]))) return false;
    out->push_back(static_cast<char>(v));
  }
  return true;
}

// The bytes of /d for /t. False when the data does not fit the type.
bool EncodeData(DWORD type, const Options& o, std::string* bytes) {
  auto text = [&](std::u16string s) {
    s += u'\0';
    bytes->assign(reinterpret_cast<const char*>(s.data()), s.size() * 2);
  };
  ULONGLONG n = 0;
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      text(o.data);
      return true;
    case REG_MULTI_SZ: {
      std::u16string joined, rest = o.data;
      size_t at;
      while ((at = rest.find(o.separator)) != std::u16string::npos) {
        joined += rest.substr(0, at) + u'\0';
        rest.erase(0, at + o.separator.size());
      }
      if (!rest.empty()) joined += rest + u'\0';
      text(joined);
      return true;
    }
    case REG_DWORD:
    case REG_QWORD: {
      if (o.hasData && !ParseNumber(o.data, type == REG_DWORD ? 0xFFFFFFFFull : ~0ull, &n)) return false;
      bytes->assign(reinterpret_cast<const char*>(&n), type == REG_DWORD ? 4 : 8);  // little-endian host
      return true;
    }
    default:
      return ParseHexBytes(o.data, bytes);
  }
}

int Add(const Options& o) {
  Target t;
  std::string why;
  if (!ParseTarget(o, 1, &t, &why)) return Usage(why);
  if (o.allValues) return Usage("/va is not valid for add.");
  DWORD type = 0xFFFFFFFF;
  for (const auto& k : kTypes) {
    if (Upper(o.type) == k.name) type = k.type;
  }
  if (type == 0xFFFFFFFF) return Usage("Unknown type " + WideToUtf8(o.type) + ".");
  std::string bytes;
  if (!EncodeData(type, o, &bytes)) return Usage("The data does not fit " + WideToUtf8(o.type) + ".");
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(t.root, t.sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return Fail(status);
  if (o.hasValue || o.defaultValue || o.hasData) {
    std::u16string name = o.hasValue ? o.valueName : u"";
    DWORD cb = 0;
    bool exists = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, &cb) == ERROR_SUCCESS;
    if (exists && !o.force && !Confirm("Value " + (name.empty() ? std::string("(Default)") : WideToUtf8(name)) +
                                       " exists, overwrite")) {
      RegCloseKey(key);
      std::cout << "The operation was cancelled.\n";
      return kCancelled;
    }
    status = SetExactValue(key, name.c_str(), type, std::move(bytes));
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Fail(status);
  std::cout << "The operation completed successfully.\n";
  return kSuccess;
}

// Every value of key goes, or (on a failure) none does.
LONG DeleteAllValues(HKEY key) {
  RegistryTransaction txn;
  LONG status = txn.Enlist(key);
  std::vector<std::u16string> names;
  std::u16string name;
  DWORD type = 0;
  for (DWORD i = 0; status == ERROR_SUCCESS; ++i) {
    status = EnumValueAt(key, i, &name, &type, nullptr);
    if (status == ERROR_SUCCESS) names.push_back(name);
  }
  if (status != ERROR_NO_MORE_ITEMS) return status;
  status = ERROR_SUCCESS;
  for (size_t i = 0; i < names.size() && status == ERROR_SUCCESS; ++i) status = RegDeleteValueW(key, names[i].c_str());
  return status == ERROR_SUCCESS ? txn.Commit() : status;
}

int Delete(const Options& o) {
  Target t;
  std::string why;
  if (!ParseTarget(o, 1, &t, &why)) return Usage(why);
  bool whole = !o.hasValue && !o.defaultValue && !o.allValues;
  if (whole && t.sub.empty()) return Usage("A root key cannot be deleted.");
  std::string what = whole ? "the registry key " + WideToUtf8(t.full())
                   : o.allValues ? "all values of " + WideToUtf8(t.full())
                                 : "the registry value " + (o.hasValue ? WideToUtf8(o.valueName) : "(Default)");
  if (!o.force && !Confirm("Permanently delete " + what)) {
    std::cout << "The operation was cancelled.\n";
    return kCancelled;
  }
  LONG status = ERROR_SUCCESS;
  if (whole) {
    status = RegDeleteTreeW(t.root, t.sub.c_str());
  } else {
    HKEY key = nullptr;
    status = RegOpenKeyExW(t.root, t.sub.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (status == ERROR_SUCCESS && o.allValues) {
      status = DeleteAllValues(key);
    } else if (status == ERROR_SUCCESS) {
      status = RegDeleteValueW(key, o.hasValue ? o.valueName.c_str() : u"");
    }
    RegCloseKey(key);
  }
  if (status != ERROR_SUCCESS) return Fail(status);
  std::cout << "The operation completed successfully.\n";
  return kSuccess;
}

int Export(const Options& o) {
  Target t;
  std::string why;
  if (!ParseTarget(o, 2, &t, &why)) return Usage(why);
  std::string file = WideToUtf8(o.positional[1]);
  if (!o.force && std::ifstream(file).good() && !Confirm("File " + file + " already exists. Overwrite")) {
    std::cout << "The operation was cancelled.\n";
    return kCancelled;
  }
  std::u16string text = RegFileHeader();
  std::string error;
  LONG status = ExportKeyText(t.root, t.longName, t.sub, &text, &error);
  if (status != ERROR_SUCCESS) return Fail(status, error);
  std::string bytes = EncodeRegFile(text);
  errno = 0;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
    return Fail(FileError(file), "Cannot write " + file + ".");
  }
  std::cout << "The operation completed successfully.\n";
  return kSuccess;
}

int Import(const Options& o) {
  if (o.positional.size() != 1) return Usage("Wrong number of arguments.");
  std::string file = WideToUtf8(o.positional[0]);
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(FileError(file), "Cannot open " + file + ".");
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string error;
  std::u16string text;
  if (!DecodeRegFile(bytes.str(), &text, &error)) return Fail(ERROR_INVALID_DATA, file + ", " + error + ".");
  LONG status = ImportRegText(text, &error);
  if (status != ERROR_SUCCESS) return Fail(status, file + ", " + error + ".");
  std::cout << "The operation completed successfully.\n";
  return kSuccess;
}

void PrintUsage() {
  std::cout << "REG QUERY  <key> [/v name | /ve] [/s]\n"
               "REG ADD    <key> [/v name | /ve] [/t type] [/d data] [/f]\n"
               "REG DELETE <key> [/v name | /ve | /va] [/f]\n"
               "REG EXPORT <key> <file> [/y]\n"
               "REG IMPORT <file>\n"
               "  <key>: HKLM | HKCU | HKCR | HKU (or their long names) followed by \\subkey\n"
               "  type:  REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ (items separated by \\0), REG_DWORD, REG_QWORD,\n"
               "         REG_BINARY, REG_NONE (hex digits)\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage();
    return kUsage;
  }
  std::u16string command;
  std::string error;
  if (!Argument(argv[1], &command, &error)) return Usage(error);
  command = Upper(command);
  if (command == u"/?" || command == u"-?" || command == u"/H") {
    PrintUsage();
    return kSuccess;
  }
  Options o;
  if (!ParseOptions(argc, argv, &o)) return Usage(o.error);
  try {
    if (command == u"QUERY") return Query(o);
    if (command == u"ADD") return Add(o);
    if (command == u"DELETE") return Delete(o);
    if (command == u"EXPORT") return Export(o);
    if (command == u"IMPORT") return Import(o);
  } catch (const std::exception& e) {
    std::cerr << "ERROR: " << e.what() << "\n";
    return kFailure;
  }
  return Usage("Unknown operation " + std::string(argv[1]) + ".");
}
