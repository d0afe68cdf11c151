#include <ComRuntime/TypeLibRegistry.h>

#include <ComRtSample/SampleServer.h>

#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

const std::u16string kSample = Utf8ToWide(CV_SAMPLE_SERVER);
const std::u16string kLibKey = u"TypeLib\\" + CvGuidToString(LIBID_SampleServerLib);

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

GUID LibId(ITypeLib* library) {
  TLIBATTR* attr = nullptr;
  EXPECT_EQ(S_OK, library->GetLibAttr(&attr));
  GUID id = attr->guid;
  library->ReleaseTLibAttr(attr);
  return id;
}

class TypeLibRegistryTest : public ::testing::Test {
 protected:
  std::string Folder() const { return root_.path(); }
  // Writes a descriptor file under the state root and returns its path.
  std::u16string Descriptor(const std::string& body) {
    const std::string path = root_.path() + "/sample" + std::to_string(++descriptors_) + ".TLB";
    std::ofstream(path) << body;
    return Utf8ToWide(path);
  }
  CvTempStateRoot root_;
  int descriptors_ = 0;
};

TEST_F(TypeLibRegistryTest, LoadsByModuleAndByDescriptor) {
  const std::string module = CV_SAMPLE_SERVER;
  std::string up;  // from the descriptor's folder (the state root) back to "/"
  for (char c : root_.path()) up += c == '/' ? "../" : "";
  struct Case {
    const char* label;
    std::u16string path;
  } cases[] = {
      {"module path", kSample},
      {"descriptor, relative module", Descriptor("module=" + up + module.substr(1) + "\r\nlibrary=SampleServerLib")},
      {"descriptor, absolute module", Descriptor("# sample\nmodule=" + module + "\nlibrary=SampleServerLib\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ComPtr<ITypeLib> library;
    ASSERT_EQ(S_OK, LoadTypeLib(c.path.c_str(), &library));
    EXPECT_EQ(LIBID_SampleServerLib, LibId(library.Get()));
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(S_OK, library->GetTypeInfoOfGuid(IID_ISample, &info));
  }
  EXPECT_FALSE(KeyExists(kLibKey));  // loading alone registers nothing
}

TEST_F(TypeLibRegistryTest, UnloadablePathsFail) {
  const std::string module = CV_SAMPLE_SERVER;
  const std::u16string withoutTable = Utf8ToWide(module.substr(0, module.rfind('/')) + "/libcv_base.so");
  struct Case {
    const char* label;
    std::u16string path;
  } cases[] = {
      {"missing file", Utf8ToWide(Folder() + "/absent.so")},
      {"module without a type library", withoutTable},
      {"descriptor naming another library", Descriptor("module=" + module + "\nlibrary=NoSuchLib\n")},
      {"descriptor without module", Descriptor("library=SampleServerLib\n")},
      {"missing descriptor", Utf8ToWide(Folder() + "/absent.tlb")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ITypeLib* library = reinterpret_cast<ITypeLib*>(1);
    EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, LoadTypeLib(c.path.c_str(), &library));
    EXPECT_EQ(nullptr, library);
  }
}

TEST_F(TypeLibRegistryTest, RegisterQueryLoadAndUnregister) {
  ComPtr<ITypeLib> library;
  ASSERT_EQ(S_OK, LoadTypeLibEx(kSample.c_str(), REGKIND_REGISTER, &library));

  const std::u16string version = kLibKey + u"\\1.0";
  EXPECT_EQ(u"Corvana sample server", Text(version));
  EXPECT_EQ(kSample, Text(version + u"\\0\\win64"));
  EXPECT_EQ(u"0", Text(version + u"\\FLAGS"));
  EXPECT_EQ(kSample.substr(0, kSample.rfind(u'/')), Text(version + u"\\HELPDIR"));
  for (const IID* iid : {&IID_ISample, &IID_ISampleEvents}) {
    const std::u16string key = u"Interface\\" + CvGuidToString(*iid);
    EXPECT_EQ(CvGuidToString(LIBID_SampleServerLib), Text(key + u"\\TypeLib"));
    EXPECT_EQ(u"1.0", Text(key + u"\\TypeLib", u"Version"));
    EXPECT_EQ(u"{00020424-0000-0000-C000-000000000046}", Text(key + u"\\ProxyStubClsid32"));
  }
  EXPECT_EQ(u"ISample", Text(u"Interface\\" + CvGuidToString(IID_ISample)));

  struct Case {
    WORD major, minor;
    LCID lcid;
    HRESULT expected;
  } cases[] = {
      {1, 0, 0, S_OK}, {1, 0, 0x409, S_OK}, {1, 1, 0, TYPE_E_LIBNOTREGISTERED}, {2, 0, 0, TYPE_E_LIBNOTREGISTERED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " lcid " << c.lcid);
    BSTR path = nullptr;
    EXPECT_EQ(c.expected, QueryPathOfRegTypeLib(LIBID_SampleServerLib, c.major, c.minor, c.lcid, &path));
    ComPtr<ITypeLib> loaded;
    EXPECT_EQ(c.expected, LoadRegTypeLib(LIBID_SampleServerLib, c.major, c.minor, c.lcid, &loaded));
    if (c.expected == S_OK) {
      EXPECT_EQ(kSample, std::u16string(path));
      EXPECT_EQ(LIBID_SampleServerLib, LibId(loaded.Get()));
    }
    SysFreeString(path);
  }

  ASSERT_EQ(S_OK, UnRegisterTypeLib(LIBID_SampleServerLib, 1, 0, 0, SYS_WIN64));
  EXPECT_FALSE(KeyExists(kLibKey));
  EXPECT_FALSE(KeyExists(u"Interface\\" + CvGuidToString(IID_ISample)));
  EXPECT_FALSE(KeyExists(u"Interface\\" + CvGuidToString(IID_ISampleEvents)));
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, UnRegisterTypeLib(LIBID_SampleServerLib, 1, 0, 0, SYS_WIN64));
  EXPECT_EQ(TYPE_E_LIBNOTREGISTERED, LoadRegTypeLib(LIBID_SampleServerLib, 1, 0, 0, &library));
}

TEST_F(TypeLibRegistryTest, UnregisterKeepsOtherVersionsAndForeignInterfaceKeys) {
  ComPtr<ITypeLib> library;
  ASSERT_EQ(S_OK, LoadTypeLib(kSample.c_str(), &library));
  ASSERT_EQ(S_OK, RegisterTypeLib(library.Get(), kSample.c_str(), u"/help"));
  EXPECT_EQ(u"/help", Text(kLibKey + u"\\1.0\\HELPDIR"));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, (kLibKey + u"\\2.0\\0\\win64").c_str(), &key));
  RegCloseKey(key);
  // Another library took over ISampleEvents' key: it stays.
  const std::u16string events = u"Interface\\" + CvGuidToString(IID_ISampleEvents) + u"\\TypeLib";
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, events.c_str(), &key));
  const std::u16string other = u"{00000000-1111-2222-3333-444444444444}";
  RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(other.c_str()),
                 static_cast<DWORD>((other.size() + 1) * 2));
  RegCloseKey(key);

  ASSERT_EQ(S_OK, UnRegisterTypeLib(LIBID_SampleServerLib, 1, 0, 0, SYS_WIN64));
  EXPECT_FALSE(KeyExists(kLibKey + u"\\1.0"));
  EXPECT_TRUE(KeyExists(kLibKey + u"\\2.0"));
  EXPECT_EQ(other, Text(events));
  EXPECT_FALSE(KeyExists(u"Interface\\" + CvGuidToString(IID_ISample)));
}

TEST(TypeLibRegistryArgs, NullArguments) {
  ComPtr<ITypeLib> library;
  EXPECT_EQ(E_INVALIDARG, LoadTypeLib(nullptr, &library));
  EXPECT_EQ(E_INVALIDARG, LoadTypeLib(u"x.so", nullptr));
  EXPECT_EQ(E_INVALIDARG, RegisterTypeLib(nullptr, u"x.so", nullptr));
  EXPECT_EQ(E_INVALIDARG, QueryPathOfRegTypeLib(LIBID_SampleServerLib, 1, 0, 0, nullptr));
}

}  // namespace
