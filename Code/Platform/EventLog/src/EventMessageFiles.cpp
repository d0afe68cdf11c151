#include "EventMessageFiles.h"

#include <Base/Errors.h>
#include <Base/LocalMemory.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>
#include <Resources/FormatMessage.h>

namespace {

constexpr size_t kMaxInserts = 99;

std::u16string Trimmed(std::u16string_view text) {
  size_t begin = text.find_first_not_of(u" \t");
  if (begin == std::u16string_view::npos) return {};
  size_t end = text.find_last_not_of(u" \t");
  return std::u16string(text.substr(begin, end - begin + 1));
}

std::u16string Decimal(DWORD value) {
  std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Inserts past the caller's strings render as their own sequence ("%7"), so a message that expects more
// strings than were reported never reads past the array.
std::vector<std::u16string> InsertTexts(const std::vector<std::u16string>& strings) {
  std::vector<std::u16string> texts(strings.begin(), strings.begin() + std::min(strings.size(), kMaxInserts));
  for (size_t i = texts.size(); i < kMaxInserts; ++i) texts.push_back(u"%" + Decimal(static_cast<DWORD>(i + 1)));
  return texts;
}

// The module stays loaded only while its message is formatted.
class DataModule {
 public:
  explicit DataModule(const std::u16string& path)
      : module_(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
  ~DataModule() {
    if (module_) FreeLibrary(module_);
  }
  DataModule(const DataModule&) = delete;
  DataModule& operator=(const DataModule&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

}  // namespace

const char16_t EventMessageFiles::kApplicationKey[] = u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";

std::u16string EventMessageFiles::Render(const std::u16string& source, DWORD eventId,
                                         const std::vector<std::u16string>& strings) {
  DWORD savedError = GetLastError();
  std::u16string text;
  bool found = false;
  for (const std::u16string& path : Paths(source)) {
    if ((found = FromFile(path, eventId, strings, &text))) break;
  }
  SetLastError(savedError);
  if (found) return text;
  text = u"Event " + Decimal(eventId) + u" of " + source + u": ";
  for (size_t i = 0; i < strings.size(); ++i) text += (i ? u"; " : u"") + strings[i];
  return text;
}

std::vector<std::u16string> EventMessageFiles::Paths(const std::u16string& source) {
  std::u16string key = std::u16string(kApplicationKey) + u"\\" + source;
  // RRF_RT_REG_SZ takes REG_EXPAND_SZ too, expanded.
  constexpr DWORD kFlags = RRF_RT_REG_SZ;
  // The expanded text may be longer than the size a query without a buffer reports: grow until it fits.
  std::u16string value(64, u'\0');
  LSTATUS status = ERROR_MORE_DATA;
  for (int attempt = 0; status == ERROR_MORE_DATA && attempt < 8; ++attempt) {
    DWORD bytes = static_cast<DWORD>(value.size() * sizeof(char16_t));
    status = RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), u"EventMessageFile", kFlags, nullptr, value.data(),
                          &bytes);
    if (status == ERROR_MORE_DATA) value.assign(std::max<size_t>(bytes / sizeof(char16_t), value.size() * 2), u'\0');
  }
  if (status != ERROR_SUCCESS) return {};
  value.resize(std::u16string_view(value.c_str()).size());
  std::vector<std::u16string> paths;
  for (size_t start = 0; start <= value.size();) {
    size_t end = std::min(value.find(u';', start), value.size());
    std::u16string path = Trimmed(std::u16string_view(value).substr(start, end - start));
    if (!path.empty()) paths.push_back(path);
    start = end + 1;
  }
  return paths;
}

bool EventMessageFiles::FromFile(const std::u16string& path, DWORD eventId,
                                 const std::vector<std::u16string>& strings, std::u16string* text) {
  DataModule module(path);
  if (!module.get()) return false;
  std::vector<std::u16string> inserts = InsertTexts(strings);
  std::vector<DWORD_PTR> args;
  for (const std::u16string& insert : inserts) args.push_back(reinterpret_cast<DWORD_PTR>(insert.c_str()));
  LPWSTR buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER, module.get(),
      eventId, 0, reinterpret_cast<LPWSTR>(&buffer), 0, reinterpret_cast<va_list*>(args.data()));
  if (length == 0 || !buffer) {
    if (buffer) LocalFree(buffer);
    return false;
  }
  text->assign(buffer, length);
  LocalFree(buffer);
  return true;
}
