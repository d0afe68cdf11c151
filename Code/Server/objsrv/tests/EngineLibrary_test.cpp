// The engine library table: every row by id, by library file name and by display name, and the mapping of the
// first-generation engines in a native 64-bit process.
#include "KsEngineLibrary.h"

#include <gtest/gtest.h>

#include <Base/SystemInfo.h>
#include <Base/Utf.h>
#include <Com/OleAuto.h>
#include <Modules/Modules.h>

#include <string>

namespace {

struct Row {
  int32_t id;
  const char16_t* library;
  const char16_t* name;
};

const Row kRows[] = {
    {1, u"Quorvel.dll", u"Quarrystore"},  {2, u"QuorvelSQL.dll", u"MS-SQL"}, {3, u"QuorvelORA.dll", u"Oracle"},
    {7, u"qs3.dll", u"Quarrystore 3"},    {8, u"qs3sql.dll", u"MS-SQL 3"},    {9, u"qs3ora.dll", u"Oracle 3"},
    {10, u"qs5.dll", u"Quarrystore 5"},   {11, u"qs5sql.dll", u"MS-SQL 5"},   {12, u"qs5ora.dll", u"Oracle 5"},
    {0, u"Quorvel.dll", u"Quarrystore"},
};

std::string Utf8(const OLECHAR* text) { return text ? WideToUtf8(text) : std::string("<null>"); }

TEST(EngineLibraryTest, TableHoldsEveryRowInOrder) {
  uint32_t count = 0;
  const KsEngineLibrary* table = KsGetEngineLibraryTable(&count);
  ASSERT_EQ(count, std::size(kRows));
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table[i].engineId, kRows[i].id);
    EXPECT_EQ(Utf8(table[i].libraryName), Utf8(kRows[i].library));
    EXPECT_EQ(Utf8(table[i].displayName), Utf8(kRows[i].name));
  }
}

TEST(EngineLibraryTest, LookupsFindTheFirstMatchingRow) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(Utf8(row.library));
    // The closing row repeats the first library and name, so lookups by text find id 1.
    const int32_t firstId = row.id == 0 ? 1 : row.id;
    EXPECT_EQ(Utf8(KsGetEngineName(row.id)), Utf8(row.name));
    EXPECT_EQ(Utf8(KsGetEngineLibraryName(row.id)), Utf8(row.library));
    EXPECT_EQ(KsGetEngineIdByName(row.name), firstId);
    EXPECT_EQ(KsGetEngineLibraryType((std::u16string(u"C:\\Program Files\\Engine\\") + row.library).c_str()), firstId);
    EXPECT_EQ(KsGetEngineLibraryType((std::u16string(u"/opt/engine/") + row.library).c_str()), firstId);
  }
  EXPECT_EQ(KsGetEngineIdByName(u"quarrystore"), 1);
  EXPECT_EQ(KsGetEngineLibraryType(u"D:\\x\\QS5SQL.DLL"), 11);
  EXPECT_EQ(KsGetEngineIdByName(u"Quarrystore 4"), 0);
  EXPECT_EQ(KsGetEngineIdByName(nullptr), 0);
  EXPECT_EQ(KsGetEngineName(4), nullptr);
  EXPECT_EQ(KsGetEngineLibraryName(13), nullptr);
  // Unknown names of files without a version resource (or without a file at all) are of no engine.
  EXPECT_EQ(KsGetEngineLibraryType(u"/nonexistent/folder/other.dll"), 0);
  EXPECT_EQ(KsGetEngineLibraryType(Utf8ToWide(CV_OBJSRV_MODULE).c_str()), 0);
  EXPECT_EQ(KsGetOriginalFileName(u"/nonexistent/folder/other.dll"), nullptr);
  EXPECT_EQ(KsGetEngineLibraryType(nullptr), 0);
}

// A file whose name is in no row is typed by the "OriginalFileName" of its version resource: a module named
// RenamedEngine.so whose version resource says "qs3.dll" is engine 7, under either path separator.
TEST(EngineLibraryTest, UnknownFileNameIsTypedByItsOriginalFileName) {
  const std::u16string path = Utf8ToWide(CV_RENAMED_ENGINE_MODULE);
  BSTR original = KsGetOriginalFileName(path.c_str());
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(Utf8(original), "qs3.dll");
  SysFreeString(original);
  EXPECT_EQ(KsGetEngineLibraryType(path.c_str()), 7);
  // The module's own file name is none of the table's library names.
  const std::u16string fileName = path.substr(path.find_last_of(u'/') + 1);
  EXPECT_EQ(Utf8(fileName.c_str()), "RenamedEngine.so");
  uint32_t count = 0;
  const KsEngineLibrary* table = KsGetEngineLibraryTable(&count);
  for (uint32_t i = 0; i < count; ++i) EXPECT_NE(Utf8(table[i].libraryName), Utf8(fileName.c_str()));
}

template <class Function>
FARPROC AsProc(Function function) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function));
}

// The platform's own system functions, as "kernel32" exports them: a native 64-bit process on a 64-bit
// processor (the fakes below replace them only while their case runs).
TEST(EngineLibraryTest, ANative64BitProcessMapsFirstGenerationEngines) {
  HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  ASSERT_EQ(GetProcAddress(kernel, "GetNativeSystemInfo"), AsProc(&GetNativeSystemInfo));
  ASSERT_EQ(GetProcAddress(kernel, "IsWow64Process"), AsProc(&IsWow64Process));
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  const bool amd64 = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
  for (int32_t id : {1, 2, 3}) EXPECT_EQ(KsMapEngineIdForProcess(id), amd64 ? id + 6 : id);
  for (int32_t id : {0, 7, 10}) EXPECT_EQ(KsMapEngineIdForProcess(id), id);
}

// Fakes of the two system functions, registered as exports of "kernel32.dll".
struct FakeSystem {
  static inline WORD architecture = 9;  // PROCESSOR_ARCHITECTURE_AMD64
  static inline BOOL wow64 = FALSE;
  static void GetNativeSystemInfo(void* info) { *static_cast<WORD*>(info) = architecture; }
  static BOOL IsWow64Process(HANDLE, BOOL* result) {
    *result = wow64;
    return TRUE;
  }
};

// A fake in place of a "kernel32.dll" export for one case: the export in place before comes back at its end, so
// the cases after it (in any order) see the platform's own function.
class ScopedPlatformExport {
 public:
  ScopedPlatformExport(HMODULE kernel, const char* name, FARPROC fake)
      : name_(name), previous_(GetProcAddress(kernel, name)) {
    EXPECT_TRUE(CvRegisterPlatformExport(u"kernel32.dll", name, fake));
  }
  ~ScopedPlatformExport() {
    if (previous_) CvRegisterPlatformExport(u"kernel32.dll", name_, previous_);
  }
  ScopedPlatformExport(const ScopedPlatformExport&) = delete;
  ScopedPlatformExport& operator=(const ScopedPlatformExport&) = delete;

 private:
  const char* name_;
  FARPROC previous_;
};

TEST(EngineLibraryTest, FirstGenerationEnginesMapToTheir64BitSuccessors) {
  HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  if (!GetProcAddress(kernel, "GetNativeSystemInfo") || !GetProcAddress(kernel, "IsWow64Process")) {
    for (int32_t id : {1, 2, 3, 7}) EXPECT_EQ(KsMapEngineIdForProcess(id), id);  // missing functions: unchanged
  }
  const ScopedPlatformExport nativeInfo(kernel, "GetNativeSystemInfo", AsProc(&FakeSystem::GetNativeSystemInfo));
  const ScopedPlatformExport wow64(kernel, "IsWow64Process", AsProc(&FakeSystem::IsWow64Process));
  struct Case {
    WORD architecture;
    BOOL wow64;
    int32_t id;
    int32_t mapped;
  } cases[] = {
      {9, FALSE, 1, 7}, {9, FALSE, 2, 8}, {9, FALSE, 3, 9},  {9, FALSE, 0, 0},
      {9, FALSE, 7, 7}, {9, FALSE, 11, 11}, {9, TRUE, 1, 1}, {0, FALSE, 2, 2},  // 32-bit processor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.architecture << " " << c.wow64 << " " << c.id);
    FakeSystem::architecture = c.architecture;
    FakeSystem::wow64 = c.wow64;
    EXPECT_EQ(KsMapEngineIdForProcess(c.id), c.mapped);
  }
  FakeSystem::architecture = 9;
  FakeSystem::wow64 = FALSE;
}

}  // namespace
