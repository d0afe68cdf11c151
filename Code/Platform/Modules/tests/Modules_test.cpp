#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Modules/Modules.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern "C" __attribute__((visibility("default"))) int CvModulesTestHostExport() { return 7; }

namespace {

std::string ProgramFolder() {
  char path[PATH_MAX];
  std::string exe = realpath("/proc/self/exe", path);
  return exe.substr(0, exe.rfind('/'));
}

std::string FileName(HMODULE module) {
  WCHAR buffer[1024];
  DWORD n = GetModuleFileNameW(module, buffer, 1024);
  return WideToUtf8(std::u16string(buffer, n));
}

bool IsLoadedBySystem(const std::string& file) {
  void* dl = dlopen((ProgramFolder() + "/" + file).c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (dl) dlclose(dl);
  return dl != nullptr;
}

// Each test gets a fresh log file the test modules write to (see tests/modules/TestModule.cpp).
class ModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = root_.path() + "/modtest.log";
    setenv("CV_MODTEST_LOG", log_.c_str(), 1);
  }
  void TearDown() override { unsetenv("CV_MODTEST_LOG"); }
  std::string Log() {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  CvTempStateRoot root_;
  std::string log_;
};

TEST_F(ModulesTest, NamesMapToSharedObjects) {
  std::u16string folder = Utf8ToWide(ProgramFolder());
  std::u16string backslashed = folder + u"\\CvModTest.dll";
  for (char16_t& c : backslashed) c = c == u'/' ? u'\\' : c;
  struct Case {
    std::u16string name;
    DWORD error;  // 0: loads CvModTest.so
  } cases[] = {
      {u"CvModTest.dll", 0},           {u"CVMODTEST.DLL", 0}, {u"cvmodtest.so", 0},
      {folder + u"/cvModTest.DLL", 0}, {backslashed, 0},      {u"NoSuchModule.dll", ERROR_MOD_NOT_FOUND},
      {folder + u"/NoSuch.dll", ERROR_MOD_NOT_FOUND},         {u"", ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    SetLastError(0);
    HMODULE module = LoadLibraryW(c.name.c_str());
    if (c.error) {
      EXPECT_EQ(module, nullptr);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(FileName(module), ProgramFolder() + "/CvModTest.so");
    EXPECT_EQ(GetModuleHandleW(c.name.c_str()), module);
    EXPECT_TRUE(FreeLibrary(module));
  }
  EXPECT_FALSE(IsLoadedBySystem("CvModTest.so"));
}

TEST_F(ModulesTest, GetProcAddressFindsOnlyTheModulesOwnExports) {
  HMODULE module = LoadLibraryW(u"CvModTest.dll");
  ASSERT_NE(module, nullptr);
  auto answer = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "CvModTestAnswer")));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  for (const char* missing : {"NoSuchFunction", "malloc"}) {  // malloc: defined by a dependency only
    SCOPED_TRACE(missing);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, missing), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  EXPECT_TRUE(FreeLibrary(module));
}

TEST_F(ModulesTest, EntryPointSeesAttachOnceAndDetachAtLastFree) {
  HMODULE first = LoadLibraryW(u"CvModTest.dll");
  HMODULE second = LoadLibraryW(u"cvmodtest.dll");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(Log(), "C1");
  CvNotifyThreadAttach();
  CvNotifyThreadDetach();
  EXPECT_EQ(Log(), "C123");
  EXPECT_TRUE(DisableThreadLibraryCalls(first));
  CvNotifyThreadAttach();
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(Log(), "C123");
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(Log(), "C1230");
  EXPECT_FALSE(IsLoadedBySystem("CvModTest.so"));
}

TEST_F(ModulesTest, EntryPointReturningFalseFailsTheLoadAndUnloads) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"CvModTestRefuse.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_DLL_INIT_FAILED);
  EXPECT_EQ(Log(), "C1");
  EXPECT_FALSE(IsLoadedBySystem("CvModTestRefuse.so"));
}

TEST_F(ModulesTest, DataOnlyLoadRunsNoCode) {
  for (DWORD flags : {DONT_RESOLVE_DLL_REFERENCES, LOAD_LIBRARY_AS_DATAFILE}) {
    SCOPED_TRACE(flags);
    HMODULE module = LoadLibraryExW(u"CvModTestRefuse.dll", nullptr, flags);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Log(), "");
    EXPECT_FALSE(IsLoadedBySystem("CvModTestRefuse.so"));
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "CvModTestAnswer"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(FileName(module), ProgramFolder() + "/CvModTestRefuse.so");
    EXPECT_TRUE(FreeLibrary(module));
  }
  std::string text = root_.path() + "/not-elf.dll";
  std::ofstream(root_.path() + "/not-elf.so") << "plain text, no ELF header";
  SetLastError(0);
  EXPECT_EQ(LoadLibraryExW(Utf8ToWide(text).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
}

TEST_F(ModulesTest, ProgramHandleExportsAndFileName) {
  HMODULE program = GetModuleHandleW(nullptr);
  ASSERT_NE(program, nullptr);
  auto host = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(program, "CvModulesTestHostExport")));
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host(), 7);
  EXPECT_EQ(GetProcAddress(program, "GetLastError"), nullptr);  // a library's export, not the program's

  char exe[PATH_MAX];
  std::string path = realpath("/proc/self/exe", exe);
  EXPECT_EQ(FileName(nullptr), path);
  WCHAR small[5] = {u'x', u'x', u'x', u'x', u'x'};
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(small), Utf8ToWide(path.substr(0, 4)));
}

TEST_F(ModulesTest, HandleFromAddress) {
  struct Case {
    const void* address;
    std::string file;  // empty: the program
  } cases[] = {
      {reinterpret_cast<const void*>(&LoadLibraryW), ProgramFolder() + "/libcv_modules.so"},
      {reinterpret_cast<const void*>(&CvModulesTestHostExport), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    HMODULE module = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   static_cast<LPCWSTR>(c.address), &module));
    if (c.file.empty()) {
      EXPECT_EQ(module, GetModuleHandleW(nullptr));
    } else {
      EXPECT_EQ(FileName(module), c.file);
      EXPECT_EQ(GetModuleHandleW(u"libcv_modules.so"), module);
    }
  }
}

INT_PTR FakeValidate() { return 9; }

TEST_F(ModulesTest, PlatformModuleNames) {
  HMODULE kernel = GetModuleHandleW(u"KERNEL32.DLL");
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(LoadLibraryW(u"kernel32.dll"), kernel);
  EXPECT_TRUE(FreeLibrary(kernel));
  EXPECT_EQ(GetModuleHandleW(u"kernel32"), kernel);
  for (const char16_t* name : {u"netapi32.dll", u"ntdll.dll", u"netmsg.dll", u"wininet.dll", u"winhttp.dll",
                               u"oledb32r.dll"}) {
    EXPECT_NE(GetModuleHandleW(name), nullptr) << WideToUtf8(name);
  }
  EXPECT_NE(GetProcAddress(kernel, "TzSpecificLocalTimeToSystemTime"), nullptr);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(kernel, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  ASSERT_TRUE(CvRegisterPlatformExport(u"NETAPI32.DLL", "I_NetNameValidate", &FakeValidate));
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(u"netapi32.dll"), "I_NetNameValidate"), &FakeValidate);
  SetLastError(0);
  EXPECT_FALSE(CvRegisterPlatformExport(u"other.dll", "X", &FakeValidate));
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(ModulesTest, UnknownHandlesAreRefused) {
  int notAModule = 0;
  auto bogus = reinterpret_cast<HMODULE>(&notAModule);
  SetLastError(0);
  EXPECT_FALSE(FreeLibrary(bogus));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddress(bogus, "x"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  WCHAR buffer[8];
  EXPECT_EQ(GetModuleFileNameW(bogus, buffer, 8), 0u);
  EXPECT_EQ(GetModuleHandleW(u"NotLoadedAnywhere.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  HMODULE freed = LoadLibraryExW(u"CvModTest.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(FreeLibrary(freed));
  HMODULE next = LoadLibraryExW(u"CvModTest.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  EXPECT_NE(next, freed);  // a freed handle never comes back for another load
  EXPECT_FALSE(FreeLibrary(freed));
  EXPECT_TRUE(FreeLibrary(next));
}

}  // namespace
