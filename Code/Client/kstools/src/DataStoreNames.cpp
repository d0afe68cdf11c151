// Engine type names and the data store name in value templates.
#include <KsTools/KsToolsParameters.h>

#include <Base/WideString.h>
#include <Com/OleAuto.h>

#include <string>
#include <string_view>

namespace {

struct EngineName {
  const char16_t* name;
  LONG bit;
};

constexpr EngineName kEngines[] = {
    {u"Quarrystore", KSTOOLS_ENGINE_QUARRYSTORE},    {u"MS-SQL", KSTOOLS_ENGINE_MSSQL},
    {u"Oracle", KSTOOLS_ENGINE_ORACLE},              {u"Quarrystore 3", KSTOOLS_ENGINE_QUARRYSTORE3},
    {u"MS-SQL 3", KSTOOLS_ENGINE_MSSQL3},            {u"Oracle 3", KSTOOLS_ENGINE_ORACLE3},
    {u"Quarrystore 5", KSTOOLS_ENGINE_QUARRYSTORE5}, {u"MS-SQL 5", KSTOOLS_ENGINE_MSSQL5},
    {u"Oracle 5", KSTOOLS_ENGINE_ORACLE5},
};

}  // namespace

LONG KsToolsDecodeEngineType(LPCWSTR name) {
  if (!name) return KSTOOLS_ENGINE_QUARRYSTORE;
  for (const EngineName& engine : kEngines) {
    if (CvICompare(name, engine.name) == 0) return engine.bit;
  }
  return 0;
}

BSTR KsSubstituteDataStoreName(LPCWSTR dataStore, LPCWSTR templ) {
  if (!templ) return nullptr;
  std::u16string text = templ;
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, dataStore ? dataStore : u"");
  return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}
