// Registration of a data store's behaviours: order (dependencies first), the states kept in the registry,
// failures and what they leave behind, and the event-log reports. The behaviours are classes of this process
// registered under ProgIDs in the test registry.
#include "CKSError.h"
#include "KsBehaviorRegistration.h"
#include "KsDataStoreRegistry.h"
#include "KsProductRoot.h"
#include "ObjsrvTestSupport.h"

#include <Com/ClassFactory.h>
#include <Com/ComBase.h>
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>
#include <Base/Utf.h>
#include <EventLog/EventLog.h>
#include <EventLog/EventLogReader.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomSection_NotImpl.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

const std::u16string kLongName = u"Behaviour." + std::u16string(150, u'L');

// What the behaviours did, in order.
struct Journal {
  static inline std::vector<std::u16string> calls;
  static inline std::set<std::u16string> failing;  // these answer E_FAIL
  static inline int flushes = 0;
};

// A behaviour that registers itself under the ProgID it was made for.
struct Behaviour : CvObjectRoot, IKSRegisterBehavior {
  explicit Behaviour(std::u16string name) : name_(std::move(name)) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntryAs<Behaviour, IKSRegisterBehavior>(IID_IKSRegisterBehavior),
                                             CvEntryAs<Behaviour, IKSRegisterBehavior>(IID_IDispatch),
                                             CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT RegisterSystemBehaviors(IDispatch* section) override {
    if (!section) return E_INVALIDARG;
    Journal::calls.push_back(name_);
    return Journal::failing.count(name_) ? E_FAIL : S_OK;
  }
  std::u16string name_;
};

// The ProgIDs of the registered classes, by class number.
std::u16string gNames[5];

template <int N>
HRESULT MakeBehaviour(IUnknown*, REFIID iid, void** out) {
  auto* behaviour = new Behaviour(gNames[N]);
  behaviour->AddRef();
  HRESULT hr = behaviour->QueryInterface(iid, out);
  behaviour->Release();
  return hr;
}
constexpr HRESULT (*kMakers[])(IUnknown*, REFIID, void**) = {&MakeBehaviour<0>, &MakeBehaviour<1>,
                                                              &MakeBehaviour<2>, &MakeBehaviour<3>,
                                                              &MakeBehaviour<4>};

// The section: the data store's name, the live-object flush, and its automation face.
class Section final : public IKSInternalSectionNotImpl, public IDispatch {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IKSInternalSection || iid == IID_IKSExtendedSection) {
      *out = static_cast<IKSInternalSection*>(this);
    } else if (iid == kDKSSection) {
      *out = static_cast<IDispatch*>(this);
    } else {
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT get_DataStoreName(BSTR* name) override {
    *name = SysAllocString(u"Vault");
    return S_OK;
  }
  HRESULT FlushObjectCache() override {
    ++Journal::flushes;
    return S_OK;
  }
  static constexpr IID kDKSSection = {0x67CB6C11, 0xB4AD, 0x21D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
};

using Values = std::vector<std::pair<std::u16string, std::u16string>>;

class BehaviorRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KsTestAttach();
    KsReadProductRoot();
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    for (const std::u16string& name : {std::u16string(u"Alpha"), std::u16string(u"Zeta"),
                                       std::u16string(u"IsDoneLater"), kLongName}) {
      RegisterClass(name);
    }
    KsDeleteRegistryTree(KeyPath());
    error_.SetErrorTable(KsGetModuleErrorTable());
    Journal::calls.clear();
    Journal::failing.clear();
    Journal::flushes = 0;
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    CoUninitialize();
  }

  // A class of this process under ProgID name (HKCR\<name>\CLSID).
  void RegisterClass(const std::u16string& name) {
    size_t number = cookies_.size();
    CLSID clsid = {0x5E1A0000u + static_cast<unsigned>(number), 0x1111, 0x4222,
                   {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    gNames[number] = name;
    IUnknown* factory = nullptr;
    ASSERT_EQ(S_OK, CvClassFactory::Make(kMakers[number], IID_IUnknown, reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    factory->Release();
    cookies_.push_back(cookie);
    KsTestWriteString(HKEY_CLASSES_ROOT, name + u"\\CLSID", nullptr, CvGuidToString(clsid));
  }
  std::u16string KeyPath() const { return KsDataStoreKeyPath(u"Vault") + u"\\RegisterBehaviors"; }
  void Write(const Values& values) {
    for (const auto& [name, data] : values) KsTestWriteString(HKEY_LOCAL_MACHINE, KeyPath(), name.c_str(), data);
  }
  std::map<std::u16string, std::u16string> Read() {
    std::map<std::u16string, std::u16string> result;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KeyPath().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return result;
    for (DWORD i = 0;; ++i) {
      char16_t name[512];
      BYTE data[2048];
      DWORD nameLength = 512, size = sizeof(data), type = 0;
      if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
      result[std::u16string(name, nameLength)] = reinterpret_cast<const char16_t*>(data);
    }
    RegCloseKey(key);
    return result;
  }

  CvTempStateRoot root_;
  CKSError error_;
  Section section_;
  std::vector<DWORD> cookies_;
};

TEST_F(BehaviorRegistrationTest, OrderStatesAndFailures) {
  struct Case {
    const char* name;
    Values values;  // empty: no key at all
    BOOL reset;
    std::set<std::u16string> failing;
    HRESULT expected;
    std::vector<std::u16string> calls;
    std::map<std::u16string, std::u16string> after;
    const char16_t* description;  // a part of the error text after a failure
  } cases[] = {
      {"no key: nothing to do", {}, FALSE, {}, S_OK, {}, {}, nullptr},
      {"dependency first, whatever the order",
       {{u"Alpha", u"Zeta"}, {u"Zeta", u""}}, FALSE, {}, S_OK, {u"Zeta", u"Alpha"},
       {{u"Alpha", u"Zeta:IsRegistered"}, {u"Zeta", u":IsRegistered"}}, nullptr},
      {"registered ones are skipped",
       {{u"Alpha", u"IsRegistered"}, {u"Zeta", u"Alpha:IsRegistered"}}, FALSE, {}, S_OK, {},
       {{u"Alpha", u"IsRegistered"}, {u"Zeta", u"Alpha:IsRegistered"}}, nullptr},
      {"reset registers everything again",
       {{u"Alpha", u"isregistered"}, {u"Zeta", u"Alpha:IsRegistered"}}, TRUE, {}, S_OK, {u"Alpha", u"Zeta"},
       {{u"Alpha", u":IsRegistered"}, {u"Zeta", u"Alpha:IsRegistered"}}, nullptr},
      {"a cycle fails and restores the data",
       {{u"Alpha", u"Zeta"}, {u"Zeta", u"Alpha"}}, FALSE, {}, KSOM_E_REGISTERFAILED, {},
       {{u"Alpha", u"Zeta"}, {u"Zeta", u"Alpha"}}, u"Recursive dependency for class 'Alpha'."},
      {"a behaviour naming itself", {{u"Alpha", u"alpha:IsNotYetRegistered"}}, FALSE, {}, KSOM_E_REGISTERFAILED,
       {}, {{u"Alpha", u"alpha:IsNotYetRegistered"}}, u"Recursive dependency for class 'Alpha'."},
      {"a missing dependency names both", {{u"Alpha", u"Nobody"}}, FALSE, {}, KSOM_E_REGISTERFAILED, {},
       {{u"Alpha", u"Nobody"}}, u"Cannot find class dependency 'Nobody' for 'Alpha'."},
      {"a failed run takes back what it registered",
       {{u"Alpha", u""}, {u"Zeta", u"Alpha"}}, FALSE, {u"Zeta"}, KSOM_E_REGISTERFAILED, {u"Alpha", u"Zeta"},
       {{u"Alpha", u":IsNotYetRegistered"}, {u"Zeta", u"Alpha"}}, u"Registering behaviors failed."},
      {"a dependency whose name holds a state word is no state",
       {{u"Alpha", u"IsDoneLater"}, {u"IsDoneLater", u""}}, FALSE, {}, S_OK, {u"IsDoneLater", u"Alpha"},
       {{u"Alpha", u"IsDoneLater:IsRegistered"}, {u"IsDoneLater", u":IsRegistered"}}, nullptr},
      {"long data is reset and read whole",
       {{u"Alpha", kLongName + u":IsRegistered"}, {kLongName, u"IsRegistered"}, {u"Zeta", u":IsRegistered"}},
       TRUE, {}, S_OK, {kLongName, u"Alpha", u"Zeta"},
       {{u"Alpha", kLongName + u":IsRegistered"}, {kLongName, u":IsRegistered"}, {u"Zeta", u":IsRegistered"}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KsDeleteRegistryTree(KeyPath());
    Write(c.values);
    Journal::calls.clear();
    Journal::flushes = 0;
    Journal::failing = c.failing;
    int bootstraps = 0;
    KsBehaviorRegistration run(error_, &section_, [&] { ++bootstraps; return S_OK; });
    EXPECT_EQ(c.expected, run.Run(c.reset));
    EXPECT_EQ(c.calls, Journal::calls);
    EXPECT_EQ(c.after, Read());
    if (c.description) {
      ASSERT_NE(nullptr, error_.Description());
      EXPECT_NE(std::u16string(error_.Description()).find(c.description), std::u16string::npos)
          << WideToUtf8(error_.Description());
      EXPECT_EQ(0, std::u16string(error_.Description()).find(u"Registering behaviors failed."));
    }
    EXPECT_EQ(bootstraps > 0, !c.calls.empty() || FAILED(c.expected));
    int registered = 0;
    for (const std::u16string& call : c.calls) registered += c.failing.count(call) ? 0 : 1;
    EXPECT_EQ(registered, Journal::flushes);  // the live objects are flushed after each registration
  }
}

// Every section's open runs the registration: a run that found everything registered lets the next ones pass
// without work, but only while the key stays as it was. Each write after it (a value added, a value's data
// written) is seen by the next run, and a reset is never passed.
TEST_F(BehaviorRegistrationTest, AKeyFoundRegisteredIsReadAgainOnceItIsWritten) {
  Write({{u"Alpha", u"IsRegistered"}});
  const auto runs = [&](BOOL reset) {
    Journal::calls.clear();
    KsBehaviorRegistration run(error_, &section_, [] { return S_OK; });
    EXPECT_EQ(S_OK, run.Run(reset));
    return Journal::calls;
  };
  const std::vector<std::u16string> none;
  EXPECT_EQ(none, runs(FALSE));
  EXPECT_EQ(none, runs(FALSE));
  Write({{u"Zeta", u"Alpha"}});
  EXPECT_EQ(std::vector<std::u16string>{u"Zeta"}, runs(FALSE)) << "a value added";
  EXPECT_EQ(none, runs(FALSE));
  Write({{u"Alpha", u""}});
  EXPECT_EQ(std::vector<std::u16string>{u"Alpha"}, runs(FALSE)) << "a value written, no longer than before";
  EXPECT_EQ(none, runs(FALSE));
  EXPECT_EQ((std::vector<std::u16string>{u"Alpha", u"Zeta"}), runs(TRUE)) << "a reset";
}

// Both sides of a cycle are reported, each with the description of that moment; a success is reported too.
TEST_F(BehaviorRegistrationTest, EachAttemptIsReported) {
  Write({{u"Alpha", u"Zeta"}, {u"Zeta", u"Alpha"}});
  KsBehaviorRegistration cycle(error_, &section_, [] { return S_OK; });
  EXPECT_EQ(KSOM_E_REGISTERFAILED, cycle.Run(FALSE));
  std::vector<CvEventRecord> records;
  CvEventFilter filter;
  filter.source = u"Kestrane OML";
  filter.newestFirst = false;
  ASSERT_EQ(ERROR_SUCCESS, CvReadEventLog(filter, &records));
  ASSERT_EQ(2u, records.size());
  const char16_t* order[] = {u"Zeta", u"Alpha"};  // the inner attempt ends first
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(0xC0000004u, records[i].eventId);
    EXPECT_EQ(EVENTLOG_ERROR_TYPE, records[i].type);
    ASSERT_EQ(2u, records[i].strings.size());
    EXPECT_EQ(order[i], records[i].strings[0]);
    EXPECT_EQ(u"Recursive dependency for class 'Alpha'.", records[i].strings[1]);
  }

  KsDeleteRegistryTree(KeyPath());
  Write({{u"Zeta", u""}});
  KsBehaviorRegistration good(error_, &section_, [] { return S_OK; });
  EXPECT_EQ(S_OK, good.Run(FALSE));
  filter.eventId = 3;
  ASSERT_EQ(ERROR_SUCCESS, CvReadEventLog(filter, &records));
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(EVENTLOG_SUCCESS, records[0].type);
  EXPECT_EQ(std::vector<std::u16string>{u"Zeta"}, records[0].strings);
}

// A behaviour whose class is not installed here (a client program's, as the defaults of a new data store name one)
// does not break the store: it and what depends on it are skipped with a warning, once, and the run succeeds;
// later runs pass them over without preparing anything, until the class is installed and they are registered.
TEST_F(BehaviorRegistrationTest, ABehaviourNotInstalledIsSkippedWithAWarningUntilItIsInstalled) {
  Write({{u"Alpha", u""}, {u"Later.Behaviour", u"Alpha"}, {u"Zeta", u"Later.Behaviour"}});
  int bootstraps = 0;
  const auto run = [&](std::vector<std::u16string> calls, std::map<std::u16string, std::u16string> after) {
    Journal::calls.clear();
    KsBehaviorRegistration registration(error_, &section_, [&] { ++bootstraps; return S_OK; });
    EXPECT_EQ(S_OK, registration.Run(FALSE));
    EXPECT_EQ(nullptr, error_.Description());
    EXPECT_EQ(calls, Journal::calls);
    EXPECT_EQ(after, Read());
  };
  const auto warnings = [] {
    std::vector<CvEventRecord> records;
    CvEventFilter filter;
    filter.source = u"Kestrane OML";
    filter.eventId = 0x80000004;
    filter.newestFirst = false;
    EXPECT_EQ(ERROR_SUCCESS, CvReadEventLog(filter, &records));
    return records;
  };

  run({u"Alpha"}, {{u"Alpha", u":IsRegistered"},
                   {u"Later.Behaviour", u"Alpha:IsNotInstalled"},
                   {u"Zeta", u"Later.Behaviour:IsNotInstalled"}});
  const std::vector<CvEventRecord> found = warnings();
  ASSERT_EQ(2u, found.size());
  const char16_t* order[] = {u"Later.Behaviour", u"Zeta"};
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(EVENTLOG_WARNING_TYPE, found[i].type);
    ASSERT_EQ(2u, found[i].strings.size());
    EXPECT_EQ(order[i], found[i].strings[0]);
    EXPECT_NE(std::u16string::npos, found[i].strings[1].find(u"Class 'Later.Behaviour' is not properly registered"))
        << WideToUtf8(found[i].strings[1]);
  }

  bootstraps = 0;
  run({}, {{u"Alpha", u":IsRegistered"},
           {u"Later.Behaviour", u"Alpha:IsNotInstalled"},
           {u"Zeta", u"Later.Behaviour:IsNotInstalled"}});
  EXPECT_EQ(0, bootstraps);
  EXPECT_EQ(2u, warnings().size());

  RegisterClass(u"Later.Behaviour");
  run({u"Later.Behaviour", u"Zeta"}, {{u"Alpha", u":IsRegistered"},
                                      {u"Later.Behaviour", u"Alpha:IsRegistered"},
                                      {u"Zeta", u"Later.Behaviour:IsRegistered"}});
  EXPECT_EQ(2u, warnings().size());
}

// The bootstrap check runs before the first behaviour; its failure ends the run with nothing registered.
TEST_F(BehaviorRegistrationTest, BootstrapFailureStopsTheRun) {
  Write({{u"Alpha", u""}, {u"Zeta", u""}});
  KsBehaviorRegistration run(error_, &section_, [this] { return error_.Raise(E_OUTOFMEMORY); });
  EXPECT_EQ(KSOM_E_REGISTERFAILED, run.Run(FALSE));
  EXPECT_TRUE(Journal::calls.empty());
  EXPECT_EQ((std::map<std::u16string, std::u16string>{{u"Alpha", u""}, {u"Zeta", u""}}), Read());
}

}  // namespace
