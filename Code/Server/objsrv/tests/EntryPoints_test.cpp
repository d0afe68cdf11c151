// The library's exports and class factory: what each class gives with and without an outer object, the error
// text the caller finds, unloading, and the language library's name and loading.
#include "CClassFactory.h"
#include "CLibrary.h"
#include "KsRegistration.h"
#include "ObjsrvTestSupport.h"

#include <Resources/Resources.h>
#include <objsrv/KsomAutomation.h>

#include <gtest/gtest.h>

namespace {

struct CountingOuter : IUnknown {
  LONG refs = 1;
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
};

IClassFactory* Factory(REFCLSID clsid) {
  IClassFactory* factory = nullptr;
  EXPECT_EQ(S_OK, DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
  return factory;
}

class EntryPoints : public ::testing::Test {
 protected:
  void SetUp() override { KsTestAttach(); }
};

TEST_F(EntryPoints, FactoryAnswersEachClassAsItMayBeMade) {
  const CLSID unknown = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  HRESULT laterServer = KsNewServerObject ? S_OK : CLASS_E_CLASSNOTAVAILABLE;
  HRESULT laterViews = KsNewTableViewCollection ? S_OK : CLASS_E_CLASSNOTAVAILABLE;
  struct Case {
    const char* name;
    const CLSID* clsid;
    bool aggregated;
    HRESULT expected;
    std::u16string text;  // the thread's error text after a failure
  } cases[] = {
      {"unknown class", &unknown, false, CLASS_E_CLASSNOTAVAILABLE, u"Unknown error."},
      {"KSServer alone", &CLSID_KSServer, false, E_INVALIDARG, u"Invalid arguments."},
      {"KSCollection aggregated", &CLSID_KSCollection, true, CLASS_E_NOAGGREGATION, u"Unknown error."},
      {"KSTableViewCollection aggregated", &CLSID_KSTableViewCollection, true, CLASS_E_NOAGGREGATION,
       u"Unknown error."},
      {"KSCollection alone", &CLSID_KSCollection, false, S_OK, u""},
      {"KSServer aggregated", &CLSID_KSServer, true, laterServer, u"Unknown error."},
      {"KSTableViewCollection alone", &CLSID_KSTableViewCollection, false, laterViews, u"Unknown error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IClassFactory* factory = Factory(*c.clsid);
    ASSERT_NE(nullptr, factory);
    CountingOuter outer;
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    SetErrorInfo(0, nullptr);
    HRESULT hr = factory->CreateInstance(c.aggregated ? &outer : nullptr, IID_IUnknown,
                                         reinterpret_cast<void**>(&object));
    EXPECT_EQ(c.expected, hr);
    if (FAILED(hr)) {
      EXPECT_EQ(nullptr, object);
      EXPECT_EQ(c.text, KsTestThreadErrorText());
    } else if (object) {
      object->Release();
    }
    factory->Release();
    EXPECT_EQ(1, outer.refs);
  }
}

TEST_F(EntryPoints, CreatedCollectionWorksThroughItsInterface) {
  IClassFactory* factory = Factory(CLSID_KSCollection);
  IKSCollection* collection = nullptr;
  ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IKSCollection, reinterpret_cast<void**>(&collection)));
  factory->Release();
  LONG count = -1;
  EXPECT_EQ(S_OK, collection->get_Count(&count));
  EXPECT_EQ(0, count);
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());  // the object holds the library
  collection->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST_F(EntryPoints, FactoriesAndLocksKeepTheLibraryLoaded) {
  EXPECT_EQ(S_OK, DllCanUnloadNow());
  IClassFactory* factory = Factory(CLSID_KSCollection);
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  factory->LockServer(TRUE);
  factory->Release();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  IClassFactory* again = Factory(CLSID_KSCollection);
  again->LockServer(FALSE);
  again->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());

  IUnknown* out = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(E_NOINTERFACE, DllGetClassObject(CLSID_KSServer, IID_IDispatch, reinterpret_cast<void**>(&out)));
  EXPECT_EQ(nullptr, out);
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST_F(EntryPoints, DllMainCountsThreadsAndRefusesUnknownReasons) {
  CLibrary* library = KsGetLibrary();
  ASSERT_NE(nullptr, library);
  LONG before = library->ThreadCount();
  struct Case {
    DWORD reason;
    BOOL expected;
    LONG threads;
  } cases[] = {{DLL_THREAD_ATTACH, TRUE, 1}, {DLL_THREAD_ATTACH, TRUE, 2}, {DLL_THREAD_DETACH, TRUE, 1},
               {DLL_PROCESS_ATTACH, TRUE, 1}, {7, FALSE, 1}, {DLL_THREAD_DETACH, TRUE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(c.expected, DllMain(KsGetOwnModule(), c.reason, nullptr));
    EXPECT_EQ(before + c.threads, library->ThreadCount());
  }
  EXPECT_EQ(library, KsGetLibrary());  // a second attach changes nothing
}

TEST(LanguageLibrary, OnlyPlainLanguageTagsNameALibrary) {
  struct Case {
    std::u16string language;
    std::u16string expected;
  } cases[] = {
      {u"DEU", u"DEUKSOM.DLL"},
      {u"en-US", u"en-USKSOM.DLL"},
      {u"", u""},
      {u"..\\..\\evil", u""},
      {u"/tmp/x", u""},
      {u"ABCDEFGHIJKLMNOPQ", u""},  // longer than any language tag
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.expected.size());
    EXPECT_EQ(c.expected, KsLanguageLibraryName(c.language));
  }
}

TEST(LanguageLibrary, LoadsFromTheModuleFolderOrLangResPathAsResources) {
  std::u16string folder = KsModuleFolder();
  struct Case {
    const char* name;
    std::u16string language;
    std::u16string path;
    bool found;
  } cases[] = {
      {"module folder", u"TST", u"", true},
      {"LangResPath", u"TST", folder.substr(0, folder.size() - 1), true},
      {"missing library", u"XYZ", u"", false},
      {"path in the language value", u"../bin/TST", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HMODULE module = KsLoadLanguageLibrary(c.language, c.path);
    EXPECT_EQ(c.found, module != nullptr);
    if (module) {
      OLECHAR text[64] = {};
      EXPECT_GT(LoadStringW(module, 1, text, 64), 0);
      EXPECT_EQ(u"Test-Objektverwaltung", std::u16string(text));
      FreeLibrary(module);
    }
  }
}

}  // namespace
