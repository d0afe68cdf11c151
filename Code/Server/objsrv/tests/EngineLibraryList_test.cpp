// The process-wide list of engine libraries: reports of the engine recorded once per library and data store,
// refused reports that record nothing, and the statistics of libraries that are or are not loaded. Library names
// are unique per test because the list lives as long as the process.
#include "KsEngineLibraryList.h"
#include "ObjsrvTestSupport.h"

#include <Base/Utf.h>
#include <Base/WideString.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <Modules/Modules.h>

#include <gtest/gtest.h>

namespace {

const KsEngineLibraryEntry* Find(const std::vector<KsEngineLibraryEntry>& list, const char16_t* library) {
  for (const KsEngineLibraryEntry& entry : list) {
    if (_wcsicmp(entry.libraryName.c_str(), library) == 0) return &entry;
  }
  return nullptr;
}

TEST(EngineLibraryList, ReportsAreKeptOncePerLibraryAndDataStoreNewestFirst) {
  const char16_t* root = u"Software\\Pellam\\X\\CurrentVersion\\Installed DataStores\\";
  ASSERT_EQ(S_OK, KsRecordEngineLibraryLoaded((std::u16string(root) + u"A").c_str(), 10, u"list-one.dll"));
  ASSERT_EQ(S_OK, KsRecordEngineLibraryLoaded((std::u16string(root) + u"B\\CompoundItemService").c_str(), 10,
                                              u"LIST-ONE.DLL"));
  ASSERT_EQ(S_OK, KsRecordEngineLibraryLoaded((std::u16string(root) + u"a").c_str(), 11, u"list-one.dll"));
  ASSERT_EQ(S_OK, KsRecordEngineLibraryLoaded((std::u16string(root) + u"C").c_str(), 2, u"list-two.dll"));
  const std::vector<KsEngineLibraryEntry> list = KsEngineLibraryListSnapshot();
  const KsEngineLibraryEntry* one = Find(list, u"list-one.dll");
  ASSERT_NE(nullptr, one);
  EXPECT_EQ(10, one->engineType);  // the first report's type stays
  EXPECT_EQ((std::vector<std::u16string>{u"B", u"A"}), one->dataStores);
  const KsEngineLibraryEntry* two = Find(list, u"list-two.dll");
  ASSERT_NE(nullptr, two);
  EXPECT_LT(two, one);  // newer libraries come first
  EXPECT_NE(one->id, two->id);
}

TEST(EngineLibraryList, RefusedReportsRecordNothing) {
  const std::u16string key = u"R\\Installed DataStores\\D";
  const struct Case {
    const char* what;
    const char16_t* keyPath;
    LONG type;
    const char16_t* library;
    HRESULT expected;
  } cases[] = {
      {"type 0", key.c_str(), 0, u"refused.dll", E_INVALIDARG},
      {"type 13", key.c_str(), 13, u"refused.dll", E_INVALIDARG},
      {"null key", nullptr, 1, u"refused.dll", E_POINTER},
      {"null library", key.c_str(), 1, nullptr, E_POINTER},
      {"empty library", key.c_str(), 1, u"", E_INVALIDARG},
      {"no data store", u"R\\Installed DataStores\\", 1, u"refused.dll", E_INVALIDARG},
      {"another key", u"R\\Known DataStores\\D", 1, u"refused.dll", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, KsRecordEngineLibraryLoaded(c.keyPath, c.type, c.library));
  }
  EXPECT_EQ(nullptr, Find(KsEngineLibraryListSnapshot(), u"refused.dll"));
}

TEST(EngineLibraryList, StatisticsNeedALoadedLibraryWithItsExport) {
  VariantValue statistics;
  EXPECT_TRUE(FAILED(KsGetLibraryStatistics(u"never-loaded.dll", 10, statistics.Ptr())));
  EXPECT_EQ(VT_EMPTY, statistics.Type());
  HMODULE resources = LoadLibraryW(Utf8ToWide(CV_RENAMED_ENGINE_MODULE).c_str());
  ASSERT_NE(nullptr, resources);
  const std::u16string path = Utf8ToWide(CV_RENAMED_ENGINE_MODULE);
  EXPECT_EQ(CO_E_DLLNOTFOUND, KsGetLibraryStatistics(path.c_str(), 10, statistics.Ptr()));
  FreeLibrary(resources);
}

}  // namespace
