// The parameters of one data store on a database server, of the server kind (CKSMSSQLParameters) and of the Oracle
// kind (CKSOracleParameters), over the registry of a temporary state root: the faces each identifier gives, the
// values of a new data store and their defaults, written values seen in the registry, and the reserved slots.
#include "CKSMSSQLParameters.h"
#include "CKSOracleParameters.h"
#include "KsDataStoreRegistry.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr IID kOracleFirstFace = {0x77CB6B1D, 0xB4AD, 0x21D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};

class DatabaseServerStoreParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
    CKSError error;
    ASSERT_EQ(S_OK, KsRegisterNewDataStore(error, u"Docs", u"R:\\Streams"));
    for (const auto& [value, text] : std::vector<std::pair<const char16_t*, const char16_t*>>{
             {u"DllName", u"qs5sql.dll"}, {u"DataPath", u"D:\\Data"}, {u"IndexPath", u"I:\\Index"},
             {u"LogPath", u"L:\\Log"}, {u"Servername", u"db1"}, {u"InstanceName", u"ORCL"},
             {u"Schemaname", u"DOCS"}}) {
      KsTestWriteString(HKEY_LOCAL_MACHINE, Service(), value, text);
    }
    sql_.Attach(new CKSMSSQLParameters(u"Docs", u"MS-SQL 5"));
    oracle_.Attach(new CKSOracleParameters(u"Docs", u"Oracle 5"));
  }

  static std::u16string Service() { return KsDataStoreKeyPath(u"Docs") + u"\\CompoundItemService"; }
  static DWORD Number(const char16_t* name) {
    HKEY key = nullptr;
    DWORD data = 0, type = REG_NONE, size = sizeof data;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Service().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0xFFFFFFFF;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD) {
      data = 0xFFFFFFFF;
    }
    RegCloseKey(key);
    return data;
  }
  static std::u16string Read(const std::function<HRESULT(BSTR*)>& get) {
    BStr text;
    EXPECT_EQ(S_OK, get(&text)) << WideToUtf8(KsTestThreadErrorText());
    return text.Get() ? std::u16string(text.View()) : u"<null>";
  }
  // The interface pointer the identifier gives, or null.
  static void* FaceOf(IUnknown* object, REFIID iid) {
    ComPtr<IUnknown> face;
    if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&face)))) return nullptr;
    return face.Get();
  }

  CvTempStateRoot root_;
  ComPtr<CKSMSSQLParameters> sql_;
  ComPtr<CKSOracleParameters> oracle_;
};

TEST_F(DatabaseServerStoreParameters, EachIdentifierGivesItsFace) {
  IUnknown* sql = static_cast<IKSMSSQLIIParameters*>(sql_.Get());
  IUnknown* oracle = static_cast<IKSOracleParameters2*>(oracle_.Get());
  const struct Case {
    const char* what;
    IUnknown* object;
    std::vector<const IID*> same;
  } cases[] = {
      {"server kind: dispatch face", sql, {&IID_IUnknown, &IID_IKSGenericParameters, &IID_IKSMSSQLIIParameters}},
      {"server kind: first face", sql, {&IID_IKSMSSQLParameters}},
      {"server kind: generic chain", sql,
       {&IID_IKSGenericParameters2, &IID_IKSGenericParameters3, &IID_IKSGenericParameters4}},
      {"Oracle kind: dispatch face", oracle,
       {&IID_IUnknown, &IID_IKSGenericParameters, &kOracleFirstFace, &IID_IKSOracleParameters2}},
      {"Oracle kind: generic chain", oracle,
       {&IID_IKSGenericParameters2, &IID_IKSGenericParameters3, &IID_IKSGenericParameters4}},
  };
  std::vector<void*> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* first = FaceOf(c.object, *c.same.front());
    ASSERT_NE(nullptr, first);
    for (const IID* iid : c.same) EXPECT_EQ(first, FaceOf(c.object, *iid));
    for (void* other : seen) EXPECT_NE(other, first);  // each face is a pointer of its own
    seen.push_back(first);
  }
  EXPECT_EQ(nullptr, FaceOf(sql, IID_IKSOracleParameters2));
  EXPECT_EQ(nullptr, FaceOf(oracle, IID_IKSMSSQLParameters));
}

TEST_F(DatabaseServerStoreParameters, ANewDataStoreReadsItsValuesAndDefaultsOnEveryFace) {
  IKSMSSQLParameters* first = sql_.Get();
  IKSMSSQLIIParameters* second = sql_.Get();
  IKSOracleParameters2* oracle = oracle_.Get();
  const struct Case {
    const char* what;
    std::function<HRESULT(BSTR*)> get;
    const char16_t* expected;
  } texts[] = {
      {"index path, first face", [&](BSTR* t) { return first->get_IndexPath(t); }, u"I:\\Index"},
      {"log path, first face", [&](BSTR* t) { return first->get_LogPath(t); }, u"L:\\Log"},
      {"server, first face", [&](BSTR* t) { return first->get_Servername(t); }, u"db1"},
      {"index path, dispatch face", [&](BSTR* t) { return second->get_IndexPath(t); }, u"I:\\Index"},
      {"server, dispatch face", [&](BSTR* t) { return second->get_Servername(t); }, u"db1"},
      {"data path", [&](BSTR* t) { return second->get_DataPath(t); }, u"D:\\Data"},
      {"data store", [&](BSTR* t) { return second->get_DataStoreName(t); }, u"Docs"},
      {"engine", [&](BSTR* t) { return first->get_EngineName(t); }, u"MS-SQL 5"},
      {"Oracle index path", [&](BSTR* t) { return oracle->get_IndexPath(t); }, u"I:\\Index"},
      {"Oracle log path", [&](BSTR* t) { return oracle->get_LogPath(t); }, u"L:\\Log"},
      {"Oracle instance", [&](BSTR* t) { return oracle->get_InstanceName(t); }, u"ORCL"},
      {"Oracle schema", [&](BSTR* t) { return oracle->get_Schemaname(t); }, u"DOCS"},
      {"Oracle engine", [&](BSTR* t) { return oracle->get_EngineName(t); }, u"Oracle 5"},
  };
  for (const Case& c : texts) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, Read(c.get));
  }
  const struct Number {
    const char* what;
    std::function<HRESULT(LONG*)> get;
    LONG expected;
  } numbers[] = {
      {"temp table threshold", [&](LONG* n) { return first->get_TempTableTreshold(n); }, 20},
      {"attributes cache", [&](LONG* n) { return first->get_AttributesCacheSize(n); }, 128},
      {"links cache", [&](LONG* n) { return first->get_LinksCacheSize(n); }, 128},
      {"maximum cache", [&](LONG* n) { return second->get_MaximumCacheSize(n); }, 750},
      {"detach retention", [&](LONG* n) { return second->get_DetachRetention(n); }, 5},
      {"Oracle maximum cache", [&](LONG* n) { return oracle->get_MaximumCacheSize(n); }, 750},
      {"Oracle detach retention", [&](LONG* n) { return oracle->get_DetachRetention(n); }, 5},
  };
  for (const Number& c : numbers) {
    SCOPED_TRACE(c.what);
    LONG read = -1;
    EXPECT_EQ(S_OK, c.get(&read));
    EXPECT_EQ(c.expected, read);
    EXPECT_EQ(E_INVALIDARG, c.get(nullptr));
  }
  VARIANT_BOOL local = VARIANT_TRUE;
  EXPECT_EQ(S_OK, oracle->get_IsLocal(&local));
  EXPECT_EQ(VARIANT_FALSE, local);
  KsTestWriteDword(HKEY_LOCAL_MACHINE, Service(), u"IsLocal", 7);
  EXPECT_EQ(S_OK, oracle->get_IsLocal(&local));
  EXPECT_EQ(VARIANT_TRUE, local);
  EXPECT_EQ(E_INVALIDARG, oracle->get_IsLocal(nullptr));
}

TEST_F(DatabaseServerStoreParameters, WrittenNumbersLandUnderTheirSpelledNames) {
  IKSMSSQLParameters* first = sql_.Get();
  IKSMSSQLIIParameters* second = sql_.Get();
  const struct Case {
    const char16_t* value;
    std::function<HRESULT(LONG)> put;
    std::function<HRESULT(LONG*)> get;
  } cases[] = {
      {u"TempTableTreshold", [&](LONG n) { return first->put_TempTableTreshold(n); },
       [&](LONG* n) { return first->get_TempTableTreshold(n); }},
      {u"AttributesCacheSize", [&](LONG n) { return first->put_AttributesCacheSize(n); },
       [&](LONG* n) { return first->get_AttributesCacheSize(n); }},
      {u"LinksCacheSize", [&](LONG n) { return first->put_LinksCacheSize(n); },
       [&](LONG* n) { return first->get_LinksCacheSize(n); }},
      {u"MaximumCacheSize", [&](LONG n) { return second->put_MaximumCacheSize(n); },
       [&](LONG* n) { return second->get_MaximumCacheSize(n); }},
  };
  LONG next = 41;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.value));
    ASSERT_EQ(S_OK, c.put(++next));
    EXPECT_EQ(static_cast<DWORD>(next), Number(c.value));
    LONG read = 0;
    EXPECT_EQ(S_OK, c.get(&read));
    EXPECT_EQ(next, read);
  }
}

TEST_F(DatabaseServerStoreParameters, ReservedSlotsAreNotImplemented) {
  EXPECT_EQ(E_NOTIMPL, sql_->ReservedMethod1());
  EXPECT_EQ(E_NOTIMPL, sql_->ReservedMethod2());
  EXPECT_EQ(E_NOTIMPL, sql_->ReservedMethod3());
}

}  // namespace
