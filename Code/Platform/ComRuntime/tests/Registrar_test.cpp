#include <ComRuntime/Registrar.h>

#include <Base/StateRoot.h>
#include <Registry/Registry.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool KeyExists(const char16_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// The value's type and bytes; type REG_NONE with no bytes when absent.
std::pair<DWORD, std::vector<BYTE>> Value(const char16_t* path, const char16_t* name) {
  DWORD type = REG_NONE, size = 0;
  std::vector<BYTE> data(512);
  size = static_cast<DWORD>(data.size());
  if (RegGetValueW(HKEY_CLASSES_ROOT, path, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size) !=
      ERROR_SUCCESS)
    return {REG_NONE, {}};
  data.resize(size);
  return {type, data};
}

std::u16string Text(const char16_t* path, const char16_t* name = nullptr) {
  auto [type, data] = Value(path, name);
  if (type != REG_SZ) return u"<none>";
  return std::u16string(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2 - 1);
}

const char16_t kScript[] = uR"(
HKCR
{
    Test.Thing.1 = s 'Thing class'
    {
        CLSID = s '%CLSID%'
    }
    NoRemove CLSID
    {
        ForceRemove %CLSID% = s 'It''s a thing'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
            val Count = d '0x10'
            val Blob = b '0A0bFF'
            'Quoted Name'
        }
    }
    Delete Test.Obsolete
}
)";

class RegistrarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(S_OK, registrar_.AddReplacement(u"CLSID", u"{11111111-2222-3333-4444-555555555555}"));
    ASSERT_EQ(S_OK, registrar_.AddReplacement(u"module", u"/opt/thing.so"));
  }
  CvTempStateRoot root_;
  CvRegistrar registrar_;
};

TEST_F(RegistrarTest, RegisterWritesKeysValuesAndReplacements) {
  HKEY obsolete = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, u"Test.Obsolete\\Below", &obsolete));
  RegCloseKey(obsolete);
  ASSERT_EQ(S_OK, registrar_.StringRegister(kScript));

  const char16_t* clsidKey = u"CLSID\\{11111111-2222-3333-4444-555555555555}";
  EXPECT_EQ(u"Thing class", Text(u"Test.Thing.1"));
  EXPECT_EQ(u"{11111111-2222-3333-4444-555555555555}", Text(u"Test.Thing.1\\CLSID"));
  EXPECT_EQ(u"It's a thing", Text(clsidKey));
  EXPECT_EQ(u"/opt/thing.so", Text(u"CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32"));
  EXPECT_EQ(u"Apartment",
            Text(u"CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", u"ThreadingModel"));
  EXPECT_EQ((std::pair<DWORD, std::vector<BYTE>>{REG_DWORD, {0x10, 0, 0, 0}}), Value(clsidKey, u"Count"));
  EXPECT_EQ((std::pair<DWORD, std::vector<BYTE>>{REG_BINARY, {0x0A, 0x0B, 0xFF}}), Value(clsidKey, u"Blob"));
  EXPECT_TRUE(KeyExists(u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Quoted Name"));
  EXPECT_FALSE(KeyExists(u"Test.Obsolete"));
}

TEST_F(RegistrarTest, ForceRemoveClearsForeignContentOnRegister) {
  HKEY stale = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyW(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale", &stale));
  RegCloseKey(stale);
  ASSERT_EQ(S_OK, registrar_.StringRegister(kScript));
  EXPECT_FALSE(KeyExists(u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale"));
}

TEST_F(RegistrarTest, UnregisterRemovesWhatTheScriptMadeOnly) {
  HKEY other = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, u"CLSID\\{99999999-2222-3333-4444-555555555555}", &other));
  RegCloseKey(other);
  ASSERT_EQ(S_OK, registrar_.StringRegister(kScript));
  // A key of someone else below a key the script made keeps that key (with the script's values removed).
  HKEY foreign = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyW(HKEY_CLASSES_ROOT, u"Test.Thing.1\\Foreign", &foreign));
  RegCloseKey(foreign);

  ASSERT_EQ(S_OK, registrar_.StringUnregister(kScript));
  EXPECT_FALSE(KeyExists(u"CLSID\\{11111111-2222-3333-4444-555555555555}"));  // ForceRemove: the whole tree
  EXPECT_TRUE(KeyExists(u"CLSID"));                                            // NoRemove
  EXPECT_TRUE(KeyExists(u"CLSID\\{99999999-2222-3333-4444-555555555555}"));
  EXPECT_TRUE(KeyExists(u"Test.Thing.1\\Foreign"));
  EXPECT_FALSE(KeyExists(u"Test.Thing.1\\CLSID"));
  // Unregistering again finds nothing to remove and still succeeds.
  EXPECT_EQ(S_OK, registrar_.StringUnregister(kScript));
}

TEST_F(RegistrarTest, MalformedScriptsWriteNothing) {
  struct Case {
    const char16_t* script;
  } cases[] = {
      {u"HKCR { A = s 'unterminated }"},
      {u"HKXX { A }"},
      {u"HKCR { A = s 'x' "},
      {u"HKCR { A = q 'x' }"},
      {u"HKCR { A = d 'twelve' }"},
      {u"HKCR { A = b 'ABC' }"},
      {u"HKCR { A = s '%UNKNOWN%' }"},
      {u"HKCR { val = s 'x' }"},
      {u"HKCR { A = s 'x' } HKCR { B = s '%open' }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script, c.script + std::char_traits<char16_t>::length(c.script)));
    EXPECT_EQ(DISP_E_EXCEPTION, registrar_.StringRegister(c.script));
    EXPECT_FALSE(KeyExists(u"A"));
  }
  EXPECT_EQ(E_INVALIDARG, registrar_.StringRegister(nullptr));
  EXPECT_EQ(E_INVALIDARG, registrar_.AddReplacement(u"", u"x"));
}

TEST_F(RegistrarTest, PercentEscapeAndReplacementUpdates) {
  ASSERT_EQ(S_OK, registrar_.AddReplacement(u"Module", u"/other.so"));
  ASSERT_EQ(S_OK, registrar_.StringRegister(u"HKCR { P = s '100%% %MODULE%' }"));
  EXPECT_EQ(u"100% /other.so", Text(u"P"));
  ASSERT_EQ(S_OK, registrar_.ClearReplacements());
  EXPECT_EQ(DISP_E_EXCEPTION, registrar_.StringRegister(u"HKCR { P = s '%MODULE%' }"));
}

}  // namespace
