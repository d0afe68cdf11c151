#include <Ccl/ProductKey.h>

#include <Ccl/CcReg.h>
#include <Ccl/Names.h>

#include <Registry/Registry.h>

#include <algorithm>
#include <array>

namespace {

constexpr char16_t kCompanyKey[] = u"Software\\Pellam";
constexpr char16_t kDefaultProduct[] = u"Kestrane Corvana";

// The command's words: blanks and tabs separate them, double quotes group (and are removed).
std::vector<std::u16string> Words(const CString& command) {
  std::vector<std::u16string> words;
  std::u16string word;
  bool quoted = false, inWord = false;
  for (char16_t c : command.str()) {
    if (c == u'"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == u' ' || c == u'\t') && !quoted) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

CString OpenWithCommandText() {
  CString command;
  CcReg reg;
  if (reg.Open(HKEY_CLASSES_ROOT, u"Unknown\\shell\\openas\\command")) reg.ReadString(nullptr, &command, true);
  return command;
}

}  // namespace

CString CcGetProductName(bool display) {
  CString name;
  CcReg reg;
  if (reg.Open(HKEY_LOCAL_MACHINE, kCompanyKey)) reg.ReadString(u"Active Product", &name, false);
  if (!name.IsEmpty() && name.Left(8) != CString(u"Kestrane")) name = CString(u"Kestrane ") + name;
  if (name.IsEmpty()) name = kDefaultProduct;
  if (display) {
    name.Replace(u"Kestrane", u"Halvex");
    name.Replace(u"Corvana", u"Corvana Enterprise");
  }
  return name;
}

CString CcRegProductKeyPath(bool withSoftware, const char16_t* subKey) {
  CString path = withSoftware ? CString(u"Software\\") : CString();
  path += u"Pellam\\";
  path += CcGetProductName(false);
  path += u"\\CurrentVersion";
  if (subKey) path += CString(u"\\") + subKey;
  return path;
}

CString CcRegKeyPath(const char16_t* productKey, const char16_t* section, const char16_t* subKey) {
  CString path(u"Software\\");
  path += productKey ? CString(productKey) : CcRegProductKeyPath(false);
  if (!productKey || *productKey) path += u'\\';
  if (section) path += CString(section) + u'\\';
  if (subKey) path += subKey;
  return path;
}

bool CcRegReadDword(const char16_t* productKey, const char16_t* section, const char16_t* subKey,
                    const char16_t* name, DWORD* value) {
  CcReg reg;
  DWORD read = *value;
  if (!reg.OpenMachineKey(section, productKey, subKey) || !reg.ReadDword(name, &read) || read == *value) return false;
  *value = read;
  return true;
}

bool CcReadUserSetting(const char16_t* component, const char16_t* name, DWORD* value) {
  CcReg reg;
  DWORD read = *value;
  if (!reg.OpenUserSettings(component) || !reg.ReadDword(name, &read) || read == *value) return false;
  *value = read;
  return true;
}

bool CcReadMachineString(const char16_t* section, const char16_t* name, CString* value) {
  CcReg reg;
  std::array<char16_t, 257> buffer{};  // one unit beyond the read, so the text is always terminated
  bool opened = section ? reg.OpenMachineKey(section) : reg.Open(HKEY_LOCAL_MACHINE, CcRegProductKeyPath(true));
  if (!opened || !reg.ReadRaw(name, buffer.data(), 256) || *value == buffer.data()) return false;
  *value = buffer.data();
  return true;
}

bool CcReadUserLanguage(CString* value) {
  CcReg reg;
  std::array<char16_t, 1026> buffer{};
  if (!reg.Open(HKEY_CURRENT_USER, CcRegProductKeyPath(true)) || !reg.ReadRaw(u"Language", buffer.data(), 1025) ||
      *value == buffer.data()) {
    return false;
  }
  *value = buffer.data();
  return true;
}

DWORD CcGetDebugMode() {
  DWORD mode = 0;
  CcReadUserSetting(u"Client", u"DebugMode", &mode);
  return mode;
}

CString CcGetInstallPath() {
  CString path;
  CcReg reg;
  if (reg.Open(HKEY_LOCAL_MACHINE, CcRegProductKeyPath(true))) reg.ReadString(u"PathName", &path, false);
  return path;
}

CString CcGetInstallFolder(CString* fullPath) {
  CString path = CcGetInstallPath();
  if (fullPath) *fullPath = path;
  if (path.IsEmpty()) return path;
  int last = std::max(path.ReverseFind(u'\\'), path.ReverseFind(u'/'));
  return last < 0 ? path + u'\\' : path.Left(last + 1);
}

bool CcGetOpenWithCommand(const char16_t* file, CString* command) {
  CString path(file);
  CString text = OpenWithCommandText();
  if (text.IsEmpty()) {
    *command = path;
    return false;
  }
  CcQuoteIfBlank(path);
  int at = text.Find(u"%1");
  *command = at < 0 ? text + path : text.Left(at) + path + text.Mid(at + 2);
  return true;
}

bool CcGetOpenWithArgv(const char16_t* file, std::vector<std::u16string>* argv) {
  std::u16string path = file ? file : u"";
  std::vector<std::u16string> words = Words(OpenWithCommandText());
  if (words.empty()) {
    *argv = {path};
    return false;
  }
  bool placed = false;
  for (std::u16string& word : words) {
    size_t at = placed ? std::u16string::npos : word.find(u"%1");
    if (at == std::u16string::npos) continue;
    word.replace(at, 2, path);
    placed = true;
  }
  if (!placed) words.push_back(path);
  *argv = std::move(words);
  return true;
}
