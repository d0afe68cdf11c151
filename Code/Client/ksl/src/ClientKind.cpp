#include <Ksl/ClientKind.h>

#include <Ccl/ProductKey.h>

#include <Modules/Modules.h>

#include <QFileInfo>
#include <QString>

#include <array>
#include <string>

namespace KSL {

namespace {

struct Title {
  const char16_t* prefix;
  DWORD kind;
};

// In the order the names are tried: "OfficeClient2" is found as "OfficeClient".
constexpr Title kTitles[] = {{u"Benchmate", KS_CLIENT_DESKTOP},     {u"OfficeClient", KS_CLIENT_OFFICE},
                             {u"OfflineClient", KS_CLIENT_OFFLINE}, {u"ZUDuveRovo", KS_CLIENT_DESKTOP},
                             {u"Configurator", KS_CLIENT_CONFIGURATOR}, {u"mmc", KS_CLIENT_ADMIN},
                             {u"ksvltcons", KS_CLIENT_ADMIN},       {u"ksstmrec", KS_CLIENT_ADMIN}};

const char16_t* ProgramOf(DWORD kind) {
  switch (kind) {
    case KS_CLIENT_DESKTOP: return u"Benchmate";
    case KS_CLIENT_CONFIGURATOR: return u"Configurator";
    case KS_CLIENT_OFFICE: return u"OfficeClient";
    case KS_CLIENT_OFFICE2: return u"OfficeClient2";
    case KS_CLIENT_OFFLINE: return u"OfflineClient";
    default: return nullptr;
  }
}

QString Q(const CString& text) { return QString::fromUtf16(text.GetString(), text.GetLength()); }
CString C(const QString& text) { return CString(reinterpret_cast<const char16_t*>(text.utf16())); }

}  // namespace

DWORD ClientKindOfTitle(const char16_t* title) {
  const QString name = QString::fromUtf16(title ? title : u"");
  for (const Title& entry : kTitles)
    if (name.startsWith(QString::fromUtf16(entry.prefix), Qt::CaseInsensitive)) return entry.kind;
  return 0;
}

DWORD GetProcessClientKind() {
  std::array<WCHAR, 1024> path{};
  GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  const QString file = QString::fromUtf16(path.data());
  const QString title = QFileInfo(file.section(u'\\', -1)).completeBaseName();
  return ClientKindOfTitle(reinterpret_cast<const char16_t*>(title.utf16()));
}

CString ClientExePathOf(const CString& installPath, DWORD kind, bool check) {
  const QString path = Q(installPath);
  const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')) + 1;
  const QString folder = path.left(cut);
  const QString file = path.mid(cut);
  const qsizetype dot = file.lastIndexOf(u'.');
  const QString title = dot >= 0 ? file.left(dot) : file;
  const QString extension = dot >= 0 ? file.mid(dot) : QString();
  QString result;
  if (kind == 0) {
    result = path;
  } else if (const char16_t* program = ProgramOf(kind)) {
    const bool unicode = title.size() > 1 && title.endsWith(u'U', Qt::CaseInsensitive);
    // The client programs carry the installed program's extension (".exe" where programs have one).
    result = folder + QString::fromUtf16(program) + (unicode ? QStringLiteral("U") : QString()) + extension;
  } else {
    result = folder;
    if (!result.isEmpty() && !result.endsWith(u'\\') && !result.endsWith(u'/')) result += u'\\';
  }
  if (check && !result.isEmpty() && !QFileInfo(result).isFile()) result.clear();
  return C(result);
}

CString GetClientExePath(DWORD kind, bool check) { return ClientExePathOf(CcGetInstallPath(), kind, check); }

HMODULE GetResourceModule() {
  static HMODULE module = [] {
    constexpr const char16_t* kName = u"KSLRes.DLL";
    if (HMODULE found = LoadLibraryExW(kName, nullptr, LOAD_LIBRARY_AS_DATAFILE)) return found;
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&GetResourceModule), &self);
    std::array<WCHAR, 1024> path{};
    if (self && GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size())) > 0) {
      std::u16string folder(path.data());
      folder.resize(folder.find_last_of(u"/\\") + 1);
      if (HMODULE found = LoadLibraryExW((folder + kName).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) return found;
    }
    const CString install = CcGetInstallFolder();
    return install.IsEmpty() ? HMODULE{}
                             : LoadLibraryExW((std::u16string(install.GetString()) + kName).c_str(), nullptr,
                                              LOAD_LIBRARY_AS_DATAFILE);
  }();
  return module;
}

}  // namespace KSL
