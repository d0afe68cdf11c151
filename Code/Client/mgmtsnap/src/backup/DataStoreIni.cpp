#include "DataStoreIni.h"

#include "SnapinStrings.h"

#include <Base/LocalMemory.h>
#include <Files/Profile.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr char16_t kFileName[] = u"DataStore.ini";
constexpr DWORD kValueLimit = 260;
constexpr char16_t kEngineSection[] = u"CompoundItemService";

constexpr UINT kIdsUnknown = 755, kIdsSameAsServer = 759;
constexpr UINT kTemplateSingleFile = 756, kTemplateSqlServer = 757, kTemplateOther = 758, kTemplateOracle = 789;

struct Library {
  const char16_t* file;
  int kind;
  UINT engineText;
  UINT description;
};

const Library kLibraries[] = {
    {u"Quorvel.dll", DataStoreIni::kQuarrystore, 784, kTemplateSingleFile},
    {u"quorvelSQL.dll", DataStoreIni::kSqlServer, 724, kTemplateSqlServer},
    {u"quorvelORA.dll", DataStoreIni::kOracle, 785, kTemplateOracle},
    {u"qs3.dll", DataStoreIni::kQuarrystore3, 818, kTemplateSingleFile},
    {u"qs3sql.dll", DataStoreIni::kSqlServer3, 969, kTemplateSqlServer},
    {u"qs3ora.dll", DataStoreIni::kOracle3, 970, kTemplateOracle},
    {u"qs5.dll", DataStoreIni::kQuarrystore5, 1600, kTemplateSingleFile},
    {u"qs5sql.dll", DataStoreIni::kSqlServer5, 1601, kTemplateSqlServer},
    {u"qs5ora.dll", DataStoreIni::kOracle5, 1602, kTemplateOracle},
};

const Library* LibraryOfKind(int kind) {
  for (const Library& library : kLibraries)
    if (library.kind == kind) return &library;
  return nullptr;
}

bool IsDataStoreIni(const CString& path) {
  const int length = static_cast<int>(std::char_traits<char16_t>::length(kFileName));
  return path.GetLength() >= length && path.Right(length).CompareNoCase(kFileName) == 0;
}

CString ReadRaw(const CString& path, const char16_t* section, const char16_t* key, const CString& fallback) {
  char16_t value[kValueLimit + 1] = {};
  GetPrivateProfileStringW(section, key, fallback.GetString(), value, kValueLimit + 1, path.GetString());
  return CString(value);
}

// The texts of a description: %1 name, %2 streams, %3 engine, %4 database, %5 server or instance, %6-%8 paths.
CString Format(UINT templateId, const CString (&inserts)[8]) {
  return FormatSnapinString(templateId, {inserts[0].GetString(), inserts[1].GetString(), inserts[2].GetString(),
                                         inserts[3].GetString(), inserts[4].GetString(), inserts[5].GetString(),
                                         inserts[6].GetString(), inserts[7].GetString()});
}

LPWSTR LocalText(const CString& text) {
  if (text.IsEmpty()) return nullptr;
  const size_t bytes = (static_cast<size_t>(text.GetLength()) + 1) * sizeof(char16_t);
  auto* out = static_cast<LPWSTR>(LocalAlloc(0, bytes));
  if (out) std::memcpy(out, text.GetString(), bytes);
  return out;
}

}  // namespace

int DataStoreIni::EngineLibraryKind(const CString& library) {
  const int slash = std::max(library.ReverseFind(u'\\'), library.ReverseFind(u'/'));
  const CString file = library.Mid(slash + 1);
  for (const Library& known : kLibraries)
    if (file.CompareNoCase(known.file) == 0) return known.kind;
  return kOther;
}

CString DataStoreIni::ReadValue(const CString& path, const char16_t* section, const char16_t* key,
                                const CString& fallback) {
  CString value = ReadRaw(path, section, key, fallback);
  if (value.GetLength() >= 2 && (value[0] == u'S' || value[0] == u'D') && value[1] == u'_') value = value.Mid(2);
  return value;
}

CString DataStoreIni::Name(const CString& path) {
  if (!IsDataStoreIni(path)) return CString();
  return ReadRaw(path, u"DataStore", u"Name", CString());
}

CString DataStoreIni::Describe(const CString& path) {
  const CString name = Name(path);
  if (name.IsEmpty()) return CString();
  const CString unknown = LoadSnapinString(kIdsUnknown);
  CString inserts[8] = {name, unknown, unknown, unknown, unknown, unknown, unknown, unknown};
  inserts[1] = ReadValue(path, u"StreamService", u"RootPath", unknown);
  const CString library = ReadValue(path, kEngineSection, u"DllName", u"Quorvel.dll");
  const int kind = EngineLibraryKind(library);
  const Library* known = LibraryOfKind(kind);
  inserts[2] = known ? LoadSnapinString(known->engineText) : library;
  const UINT description = known ? known->description : kTemplateOther;
  if (description == kTemplateSingleFile) inserts[3] = ReadValue(path, kEngineSection, u"Databasename", unknown);
  if (description == kTemplateSqlServer || description == kTemplateOracle) {
    inserts[3] = ReadValue(path, kEngineSection, u"Datastorename", unknown);
    inserts[4] = description == kTemplateSqlServer
                     ? ReadValue(path, kEngineSection, u"Servername", LoadSnapinString(kIdsSameAsServer))
                     : ReadValue(path, kEngineSection, u"InstanceName", CString());
    inserts[5] = ReadValue(path, kEngineSection, u"Datapath", unknown);
    // An index or log path that reads as empty is the data path.
    for (int index : {6, 7}) {
      inserts[index] = ReadValue(path, kEngineSection, index == 6 ? u"Indexpath" : u"Logpath", inserts[5]);
      if (inserts[index].IsEmpty()) inserts[index] = inserts[5];
    }
  }
  return Format(description, inserts);
}

LPWSTR KsGetDataStoreIniName(const char16_t* path) { return path ? LocalText(DataStoreIni::Name(path)) : nullptr; }

LPWSTR KsDescribeDataStoreIni(const char16_t* path) {
  return path ? LocalText(DataStoreIni::Describe(path)) : nullptr;
}

int KsEngineLibraryKind(const char16_t* library) { return DataStoreIni::EngineLibraryKind(CString(library)); }
