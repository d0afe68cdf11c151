// The sample in-process server end to end, in the test's single-threaded apartment: self-registration,
// creation by CLSID and ProgID, vtable and late-bound calls, error information, events, unregistration, and
// the activation failures a registered class can meet.
#include <ComRuntime/Activation.h>
#include <ComRuntime/Apartments.h>

#include <ComRtSample/SampleServer.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/ObjectRoot.h>
#include <Com/OleAuto.h>
#include <Modules/Modules.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

using EntryPoint = HRESULT (*)();

std::u16string RealPath(const char* path) {
  char buffer[PATH_MAX];
  return Utf8ToWide(realpath(path, buffer) ? buffer : path);
}

const std::u16string kSample = Utf8ToWide(CV_SAMPLE_SERVER);
const std::u16string kClassKey = u"CLSID\\" + CvGuidToString(CLSID_Sample);

std::u16string Text(const std::u16string& path, const char16_t* name = nullptr) {
  char16_t buffer[1024];
  DWORD size = sizeof buffer;
  if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return u"<none>";
  return std::u16string(buffer);
}

bool KeyExists(const std::u16string& path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void WriteText(const std::u16string& path, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, path.c_str(), &key));
  RegSetValueExW(key, name ? name : u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

std::u16string Str(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// Records the events it receives; answers `result`.
class Sink : public CvObjectRoot, public ISampleEvents {
 public:
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<Sink, ISampleEvents>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT Pinged(BSTR text, LONG count) override {
    log += Str(text) + u"#" + Utf8ToWide(std::to_string(count)) + u";";
    return result;
  }
  std::u16string log;
  HRESULT result = S_OK;
};

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    module_ = LoadLibraryW(kSample.c_str());
    ASSERT_NE(nullptr, module_);
    ASSERT_EQ(S_OK, Export("DllRegisterServer")());
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
    CoUninitialize();
  }
  EntryPoint Export(const char* name) {
    return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  ComPtr<ISample> Create() {
    ComPtr<ISample> sample;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_Sample, nullptr, CLSCTX_INPROC_SERVER, IID_ISample,
                                     reinterpret_cast<void**>(&sample)));
    return sample;
  }

  CvTempStateRoot root_;
  HMODULE module_ = nullptr;
};

TEST_F(EndToEndTest, SelfRegistrationWritesAndRemovesItsKeys) {
  EXPECT_EQ(RealPath(CV_SAMPLE_SERVER), RealPath(WideToUtf8(Text(kClassKey + u"\\InprocServer32")).c_str()));
  EXPECT_EQ(u"Apartment", Text(kClassKey + u"\\InprocServer32", u"ThreadingModel"));
  EXPECT_EQ(u"Corvana.Sample.1", Text(kClassKey + u"\\ProgID"));
  EXPECT_EQ(u"Corvana.Sample.1", Text(u"Corvana.Sample\\CurVer"));
  const std::u16string libKey = u"TypeLib\\" + CvGuidToString(LIBID_SampleServerLib);
  EXPECT_TRUE(KeyExists(libKey + u"\\1.0\\0\\win64"));

  ASSERT_EQ(S_OK, Export("DllUnregisterServer")());
  for (const std::u16string& key : {kClassKey, std::u16string(u"Corvana.Sample.1"), std::u16string(u"Corvana.Sample"),
                                    libKey, u"Interface\\" + CvGuidToString(IID_ISample)}) {
    SCOPED_TRACE(WideToUtf8(key));
    EXPECT_FALSE(KeyExists(key));
  }
  ComPtr<ISample> sample;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_Sample, nullptr, CLSCTX_ALL, IID_ISample,
                                                  reinterpret_cast<void**>(&sample)));
}

TEST_F(EndToEndTest, CreatesByClsidAndProgId) {
  LPOLESTR progId = nullptr;
  ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_Sample, &progId));
  EXPECT_EQ(u"Corvana.Sample.1", std::u16string(progId));
  CoTaskMemFree(progId);
  for (const char16_t* text : {u"{3E5B2C20-7A41-4C2D-9F60-2B1D8C4E7A01}", u"Corvana.Sample.1", u"Corvana.Sample"}) {
    SCOPED_TRACE(WideToUtf8(text));
    CLSID clsid = CLSID_NULL;
    ASSERT_EQ(S_OK, CLSIDFromString(text, &clsid));
    EXPECT_EQ(CLSID_Sample, clsid);
    ComPtr<ISample> sample;
    ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_ISample, reinterpret_cast<void**>(&sample)));
    BSTR name = SysAllocString(u"World");
    BSTR text2 = nullptr;
    EXPECT_EQ(S_OK, sample->Greet(name, &text2));
    EXPECT_EQ(u"Hello, World", Str(text2));
    SysFreeString(name);
    SysFreeString(text2);
  }
}

TEST_F(EndToEndTest, VtableCallsAndErrorInformation) {
  ComPtr<ISample> sample = Create();
  ASSERT_TRUE(sample);
  ASSERT_EQ(S_OK, sample->put_Step(3));
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(u"40");
  LONG count = 1, total = 0;
  ASSERT_EQ(S_OK, sample->Bump(&value, &count, &total));
  EXPECT_EQ(VT_I4, value.vt);
  EXPECT_EQ(43, value.lVal);
  EXPECT_EQ(2, count);
  EXPECT_EQ(43, total);

  BSTR why = SysAllocString(u"not today");
  EXPECT_EQ(SAMPLE_E_REFUSED, sample->Refuse(why));
  SysFreeString(why);
  ComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(S_OK, sample.As(&support));
  EXPECT_EQ(S_OK, support->InterfaceSupportsErrorInfo(IID_ISample));
  ComPtr<IErrorInfo> error;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &error));
  BSTR description = nullptr, source = nullptr;
  error->GetDescription(&description);
  error->GetSource(&source);
  EXPECT_EQ(u"not today", Str(description));
  EXPECT_EQ(u"Corvana.Sample", Str(source));
  SysFreeString(description);
  SysFreeString(source);
}

TEST_F(EndToEndTest, LateBoundCallsByName) {
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Sample, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   reinterpret_cast<void**>(&dispatch)));
  DISPID ids[3] = {};
  LPOLESTR names[3] = {const_cast<LPOLESTR>(u"step"), const_cast<LPOLESTR>(u"Bump"), const_cast<LPOLESTR>(u"REFUSE")};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, &names[i], 1, 0, &ids[i]));

  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 5;
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS put = {&arg, &putId, 1, 1};
  ASSERT_EQ(S_OK, dispatch->Invoke(ids[0], IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr));

  VARIANT value, count, args[2], result;
  VariantInit(&value);
  VariantInit(&result);
  value.vt = VT_I2;
  value.iVal = 10;
  VariantInit(&count);
  LONG counter = 7;
  args[1].vt = VT_BYREF | VT_VARIANT;  // arguments arrive last-first
  args[1].pvarVal = &value;
  args[0].vt = VT_BYREF | VT_I4;
  args[0].plVal = &counter;
  DISPPARAMS call = {args, nullptr, 2, 0};
  ASSERT_EQ(S_OK, dispatch->Invoke(ids[1], IID_NULL, 0, DISPATCH_METHOD, &call, &result, nullptr, nullptr));
  EXPECT_EQ(VT_I4, result.vt);
  EXPECT_EQ(15, result.lVal);
  EXPECT_EQ(VT_I4, value.vt);
  EXPECT_EQ(15, value.lVal);
  EXPECT_EQ(8, counter);

  VARIANT why;
  why.vt = VT_BSTR;
  why.bstrVal = SysAllocString(u"late no");
  DISPPARAMS refuse = {&why, nullptr, 1, 0};
  EXCEPINFO info = {};
  EXPECT_EQ(DISP_E_EXCEPTION, dispatch->Invoke(ids[2], IID_NULL, 0, DISPATCH_METHOD, &refuse, nullptr, &info, nullptr));
  EXPECT_EQ(SAMPLE_E_REFUSED, info.scode);
  EXPECT_EQ(u"late no", Str(info.bstrDescription));
  EXPECT_EQ(u"Corvana.Sample", Str(info.bstrSource));
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrHelpFile);
  VariantClear(&why);
}

TEST_F(EndToEndTest, EventsReachConnectedSinks) {
  ComPtr<ISample> sample = Create();
  ASSERT_TRUE(sample);
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, sample.As(&container));
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_ISampleEvents, &point));
  auto* sink = new Sink;
  ComPtr<ISampleEvents> sinkRef;
  ASSERT_EQ(S_OK, CvFinishCreation(sink, IID_ISampleEvents, reinterpret_cast<void**>(&sinkRef)));
  DWORD cookie = 0;
  ASSERT_EQ(S_OK, point->Advise(sinkRef.Get(), &cookie));

  BSTR text = SysAllocString(u"ping");
  EXPECT_EQ(S_OK, sample->Fire(text));
  sink->result = E_ABORT;  // a failing sink's result reaches the firer
  EXPECT_EQ(E_ABORT, sample->Fire(text));
  EXPECT_EQ(u"ping#1;ping#2;", sink->log);
  EXPECT_EQ(S_OK, point->Unadvise(cookie));
  EXPECT_EQ(S_OK, sample->Fire(text));
  EXPECT_EQ(u"ping#1;ping#2;", sink->log);
  SysFreeString(text);
}

TEST_F(EndToEndTest, ActivationFailures) {
  const std::string folder = std::string(CV_SAMPLE_SERVER).substr(0, std::string(CV_SAMPLE_SERVER).rfind('/'));
  const CLSID missing = {0x3E5B2CF1, 0x7A41, 0x4C2D, {0x9F, 0x60, 0x2B, 0x1D, 0x8C, 0x4E, 0x7A, 0x01}};
  const CLSID noExport = {0x3E5B2CF2, 0x7A41, 0x4C2D, {0x9F, 0x60, 0x2B, 0x1D, 0x8C, 0x4E, 0x7A, 0x01}};
  const CLSID unregistered = {0x3E5B2CF3, 0x7A41, 0x4C2D, {0x9F, 0x60, 0x2B, 0x1D, 0x8C, 0x4E, 0x7A, 0x01}};
  WriteText(u"CLSID\\" + CvGuidToString(missing) + u"\\InprocServer32", nullptr,
            Utf8ToWide(root_.path() + "/Absent.dll"));
  WriteText(u"CLSID\\" + CvGuidToString(noExport) + u"\\InprocServer32", nullptr,
            Utf8ToWide(folder + "/libcv_base.so"));
  ComPtr<IUnknown> outer;
  ASSERT_EQ(S_OK, CreateErrorInfo(reinterpret_cast<ICreateErrorInfo**>(&outer)));  // any object will do as outer

  struct Case {
    const char* label;
    const CLSID* clsid;
    IUnknown* outer;
    DWORD context;
    const IID* iid;
    HRESULT expected;
  } cases[] = {
      {"unregistered class", &unregistered, nullptr, CLSCTX_ALL, &IID_IUnknown, REGDB_E_CLASSNOTREG},
      {"missing module", &missing, nullptr, CLSCTX_INPROC_SERVER, &IID_IUnknown, CO_E_DLLNOTFOUND},
      {"module without the export", &noExport, nullptr, CLSCTX_INPROC_SERVER, &IID_IUnknown, CO_E_ERRORINDLL},
      {"registered for another context", &CLSID_Sample, nullptr, CLSCTX_LOCAL_SERVER, &IID_IUnknown,
       REGDB_E_CLASSNOTREG},
      {"aggregation refused by the class", &CLSID_Sample, outer.Get(), CLSCTX_INPROC_SERVER, &IID_IUnknown,
       CLASS_E_NOAGGREGATION},
      {"aggregation asking for another interface", &CLSID_Sample, outer.Get(), CLSCTX_INPROC_SERVER, &IID_ISample,
       CLASS_E_NOAGGREGATION},
      {"interface the class lacks", &CLSID_Sample, nullptr, CLSCTX_INPROC_SERVER, &IID_IPersist, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(c.expected, CoCreateInstance(*c.clsid, c.outer, c.context, *c.iid, &object));
    EXPECT_EQ(nullptr, object);
  }
}

// A "Free" class made from this STA would live in the MTA: an aggregating caller is refused before anything
// is made. (Using such an object through its proxy is covered with the cross-apartment tests.)
TEST_F(EndToEndTest, FreeThreadedClassRefusesAggregationFromAnSta) {
  WriteText(kClassKey + u"\\InprocServer32", u"ThreadingModel", u"Free");
  ComPtr<IUnknown> outer;
  ASSERT_EQ(S_OK, CreateErrorInfo(reinterpret_cast<ICreateErrorInfo**>(&outer)));
  ComPtr<IUnknown> inner;
  EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_Sample, outer.Get(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                    reinterpret_cast<void**>(&inner)));
  EXPECT_FALSE(inner);
}

TEST_F(EndToEndTest, FreeUnusedLibrariesKeepsModulesInUse) {
  ComPtr<ISample> sample = Create();
  ASSERT_TRUE(sample);
  CoFreeUnusedLibraries();
  LONG step = 0;
  EXPECT_EQ(S_OK, sample->get_Step(&step));
  EXPECT_EQ(1, step);
  sample.Reset();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(Create());  // loaded again on demand
}

// A class emulated by the sample class (TreatAs): activation makes the sample; removing the emulation ends it.
TEST_F(EndToEndTest, TreatAsClassEmulation) {
  const CLSID old = {0x3E5B2C2F, 0x7A41, 0x4C2D, {0x9F, 0x60, 0x2B, 0x1D, 0x8C, 0x4E, 0x7A, 0x01}};
  CLSID found = CLSID_NULL;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, CoTreatAsClass(old, CLSID_Sample)) << "no key for the old class";
  WriteText(u"CLSID\\" + CvGuidToString(old), nullptr, u"Old class");
  EXPECT_EQ(S_FALSE, CoGetTreatAsClass(old, &found));
  EXPECT_EQ(old, found);
  ASSERT_EQ(S_OK, CoTreatAsClass(old, CLSID_Sample));
  EXPECT_EQ(S_OK, CoGetTreatAsClass(old, &found));
  EXPECT_EQ(CLSID_Sample, found);
  ComPtr<ISample> sample;
  EXPECT_EQ(S_OK, CoCreateInstance(old, nullptr, CLSCTX_INPROC_SERVER, IID_ISample, reinterpret_cast<void**>(&sample)));
  EXPECT_TRUE(sample);
  sample.Reset();
  ASSERT_EQ(S_OK, CoTreatAsClass(old, CLSID_NULL));
  EXPECT_EQ(S_FALSE, CoGetTreatAsClass(old, &found));
  EXPECT_EQ(REGDB_E_CLASSNOTREG,
            CoCreateInstance(old, nullptr, CLSCTX_INPROC_SERVER, IID_ISample, reinterpret_cast<void**>(&sample)));
}

}  // namespace
