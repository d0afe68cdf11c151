// Keys of another computer go to the installed remote hooks and nowhere else. The fake remote layer here keeps a
// table of its own handles, each standing for a local key under HKLM\SOFTWARE\Test\Far, so the calls reach a real
// registry and the test sees what each API hands over and what it gives back.
#include "RegistryFixture.h"

#include <Registry/RemoteRegistryHooks.h>

#include <cstdint>
#include <map>

namespace {

struct FakeComputer {
  std::map<uintptr_t, HKEY> keys;  // remote handle -> the local key it stands for
  uintptr_t next = 0x7e570000;
  std::u16string connectedTo;
  int calls = 0;

  HKEY Add(HKEY local) {
    keys[++next] = local;
    return reinterpret_cast<HKEY>(next);
  }
  HKEY Local(HKEY key) { return keys.at(reinterpret_cast<uintptr_t>(key)); }
};

FakeComputer* g_far = nullptr;

LSTATUS FarOpenOrCreate(HKEY key, const char16_t* sub, REGSAM sam, HKEY* out, DWORD* disposition, bool create) {
  ++g_far->calls;
  HKEY local = nullptr;
  LSTATUS status = create ? RegCreateKeyExW(g_far->Local(key), sub, 0, nullptr, 0, sam, nullptr, &local, disposition)
                          : RegOpenKeyExW(g_far->Local(key), sub, 0, sam, &local);
  *out = status == ERROR_SUCCESS ? g_far->Add(local) : nullptr;
  return status;
}

const CvRemoteRegistryHooks kFarHooks = {
    [](const char16_t* machine, HKEY root, HKEY* out) -> LSTATUS {
      g_far->connectedTo = machine;
      if (root != HKEY_LOCAL_MACHINE) return ERROR_ACCESS_DENIED;
      HKEY local = nullptr;
      LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test\\Far", 0, nullptr, 0, KEY_ALL_ACCESS,
                                       nullptr, &local, nullptr);
      *out = status == ERROR_SUCCESS ? g_far->Add(local) : nullptr;
      return status;
    },
    [](HKEY key) { return g_far && g_far->keys.count(reinterpret_cast<uintptr_t>(key)) != 0; },
    [](HKEY key, const char16_t* sub, REGSAM sam, HKEY* out) {
      return FarOpenOrCreate(key, sub, sam, out, nullptr, false);
    },
    [](HKEY key, const char16_t* sub, REGSAM sam, HKEY* out, DWORD* disposition) {
      return FarOpenOrCreate(key, sub, sam, out, disposition, true);
    },
    [](HKEY key, const char16_t* name, DWORD* type, BYTE* data, DWORD* cb) -> LSTATUS {
      ++g_far->calls;
      return RegQueryValueExW(g_far->Local(key), name, nullptr, type, data, cb);
    },
    [](HKEY key, const char16_t* name, DWORD type, const BYTE* data, DWORD cb) -> LSTATUS {
      ++g_far->calls;
      return RegSetValueExW(g_far->Local(key), name, 0, type, data, cb);
    },
    [](HKEY key, const char16_t* name) -> LSTATUS {
      ++g_far->calls;
      return RegDeleteValueW(g_far->Local(key), name);
    },
    [](HKEY key, DWORD index, char16_t* name, DWORD* cch) -> LSTATUS {
      ++g_far->calls;
      return RegEnumKeyExW(g_far->Local(key), index, name, cch, nullptr, nullptr, nullptr, nullptr);
    },
    [](HKEY key, DWORD index, char16_t* name, DWORD* cch, DWORD* type, BYTE* data, DWORD* cb) -> LSTATUS {
      ++g_far->calls;
      return RegEnumValueW(g_far->Local(key), index, name, cch, nullptr, type, data, cb);
    },
    [](HKEY key) -> LSTATUS {
      ++g_far->calls;
      HKEY local = g_far->Local(key);
      g_far->keys.erase(reinterpret_cast<uintptr_t>(key));
      return RegCloseKey(local);
    },
    [](HKEY key, const char16_t* sub) -> LSTATUS {
      ++g_far->calls;
      return RegDeleteKeyW(g_far->Local(key), sub);
    },
};

class RemoteRegistryTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    g_far = &far_;
    CvSetRemoteRegistryHooks(&kFarHooks);
  }
  void TearDown() override {
    CvSetRemoteRegistryHooks(nullptr);
    g_far = nullptr;
    RegistryTest::TearDown();
  }
  FakeComputer far_;
};

}  // namespace

// Connecting to another computer goes to the hooks (with the name as given), and every key call on what they
// hand out goes back to them: values written there are read back there, enumerated there, and deleted there, as
// are keys.
TEST_F(RemoteRegistryTest, KeysOfAnotherComputerGoThroughTheHooks) {
  HKEY far = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegConnectRegistryW(u"\\\\far-computer", HKEY_LOCAL_MACHINE, &far));
  EXPECT_EQ(u"\\\\far-computer", far_.connectedTo);
  HKEY sub = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(far, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition));
  EXPECT_EQ(static_cast<DWORD>(REG_CREATED_NEW_KEY), disposition);
  ASSERT_EQ(ERROR_SUCCESS, SetDword(sub, u"answer", 42));

  // The value landed in the far computer's store (here: the local stand-in), not in a key of this table.
  DWORD value = 0, cb = sizeof value, type = 0;
  EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test\\Far\\Sub", u"answer", RRF_RT_REG_DWORD,
                                        nullptr, &value, &cb));
  EXPECT_EQ(42u, value);
  value = 0;
  cb = sizeof value;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(sub, u"answer", nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb));
  EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
  EXPECT_EQ(42u, value);
  EXPECT_EQ(std::vector<std::u16string>{u"Sub"}, SubKeys(far));
  EXPECT_EQ(std::vector<std::u16string>{u"answer"}, ValueNames(sub));
  HKEY reopened = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(far, u"Sub", 0, KEY_READ, &reopened));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValueW(sub, u"answer"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExW(reopened, u"answer", nullptr, nullptr, nullptr, nullptr));

  for (HKEY key : {reopened, sub}) EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(far, u"Sub"));
  HKEY gone = nullptr;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Test\\Far\\Sub", 0, KEY_READ, &gone));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(far));
  EXPECT_TRUE(far_.keys.empty());
  EXPECT_EQ(14, far_.calls);
}

// The hooks' refusals come back as they are; this computer's names and local keys never reach the hooks.
TEST_F(RemoteRegistryTest, RefusalsPassThroughAndLocalKeysStayLocal) {
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegConnectRegistryW(u"far-computer", HKEY_USERS, &key));
  EXPECT_EQ(nullptr, key);
  EXPECT_EQ(ERROR_INVALID_HANDLE, RegConnectRegistryW(u"far-computer", HKEY_CURRENT_USER, &key));
  far_.connectedTo.clear();
  ASSERT_EQ(ERROR_SUCCESS, RegConnectRegistryW(nullptr, HKEY_LOCAL_MACHINE, &key));
  EXPECT_EQ(ERROR_SUCCESS, SetDword(key_, u"here", 1));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
  EXPECT_TRUE(far_.connectedTo.empty());
  EXPECT_EQ(0, far_.calls);
}
