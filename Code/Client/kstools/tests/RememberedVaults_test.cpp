// The remembered vault choices of the user: order after each new or repeated choice, the limit of ten, damaged
// slots, and what a picker shows.
#include <KsTools/KsToolsRememberedVaults.h>
#include <KsTools/KsToolsUtilities.h>

#include <Base/Errors.h>
#include <Base/StateRoot.h>
#include <Base/Utf.h>
#include <Com/OleAuto.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Take(BSTR text) {
  std::u16string copy = text ? std::u16string(text, SysStringLen(text)) : u"(null)";
  SysFreeString(text);
  return copy;
}

// The data stores of the remembered choices, newest first.
std::vector<std::u16string> Stores() {
  std::vector<std::u16string> stores;
  BSTR store = nullptr;
  for (DWORD i = 0; KsGetRememberedVault(i, nullptr, &store, nullptr, nullptr, nullptr) == S_OK; ++i) {
    stores.push_back(Take(store));
  }
  return stores;
}

HKEY Choices() {
  HKEY key = nullptr;
  EXPECT_EQ(S_OK, KsToolsOpenProductKeyUnderRoot(HKEY_CURRENT_USER, FALSE, u"Administrator", &key));
  return key;
}

bool HasValue(const char16_t* name) {
  HKEY key = Choices();
  const bool has = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return has;
}

void Remember(const std::u16string& store) {
  ASSERT_EQ(S_OK, KsRememberVaultChoice(u"SRV1", store.c_str(), store.c_str(), (store + u" vault").c_str()));
}

using List = std::vector<std::u16string>;

TEST(RememberedVaultsTest, ARepeatedChoiceMovesToTheFrontAndTheOldestDropsOut) {
  CvTempStateRoot root;
  EXPECT_EQ(List{}, Stores());
  const struct Step {
    const char16_t* store;
    List expected;
  } steps[] = {
      {u"A", {u"A"}},
      {u"B", {u"B", u"A"}},
      {u"C", {u"C", u"B", u"A"}},
      {u"D", {u"D", u"C", u"B", u"A"}},
      {u"B", {u"B", u"D", u"C", u"A"}},
      {u"E", {u"E", u"B", u"D", u"C", u"A"}},
      {u"F", {u"F", u"E", u"B", u"D", u"C", u"A"}},
      {u"G", {u"G", u"F", u"E", u"B", u"D", u"C", u"A"}},
      {u"H", {u"H", u"G", u"F", u"E", u"B", u"D", u"C", u"A"}},
      {u"I", {u"I", u"H", u"G", u"F", u"E", u"B", u"D", u"C", u"A"}},
      {u"J", {u"J", u"I", u"H", u"G", u"F", u"E", u"B", u"D", u"C", u"A"}},
      {u"K", {u"K", u"J", u"I", u"H", u"G", u"F", u"E", u"B", u"D", u"C"}},
      {u"C", {u"C", u"K", u"J", u"I", u"H", u"G", u"F", u"E", u"B", u"D"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(WideToUtf8(s.store));
    ASSERT_NO_FATAL_FAILURE(Remember(s.store));
    EXPECT_EQ(s.expected, Stores());
  }
}

TEST(RememberedVaultsTest, TheSameChoiceIgnoresCaseAndNullPartsAndTheFirstIsNotWrittenAgain) {
  CvTempStateRoot root;
  ASSERT_EQ(S_OK, KsRememberVaultChoice(nullptr, nullptr, nullptr, u""));  // all empty: nothing
  HKEY key = nullptr;
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
            KsToolsOpenProductKeyUnderRoot(HKEY_CURRENT_USER, TRUE, u"Administrator", &key));
  ASSERT_EQ(S_OK, KsRememberVaultChoice(u"", u"Projects", u"Plans", u"Plans of 2024"));
  ASSERT_EQ(S_OK, KsRememberVaultChoice(u"SRV1", u"Other", u"Other", u"Other"));
  // Another display name in other case, and the vault left open: the same choice, its display name kept.
  ASSERT_EQ(S_OK, KsRememberVaultChoice(u"", u"PROJECTS", nullptr, u"plans OF 2024"));
  EXPECT_EQ((List{u"PROJECTS", u"Other"}), Stores());
  BSTR computer = nullptr, vault = nullptr, shown = nullptr;
  ASSERT_EQ(S_OK, KsGetRememberedVault(0, &computer, nullptr, &vault, nullptr, &shown));
  EXPECT_EQ(u"", Take(computer));
  EXPECT_EQ(u"Plans", Take(vault));
  EXPECT_EQ(u"PROJECTS", Take(shown));  // no computer: the data store alone
  ASSERT_EQ(S_OK, KsGetRememberedVault(1, nullptr, nullptr, nullptr, nullptr, &shown));
  EXPECT_EQ(u"SRV1\\Other", Take(shown));
  EXPECT_EQ(S_FALSE, KsGetRememberedVault(2, nullptr, nullptr, nullptr, nullptr, &shown));
  EXPECT_EQ(nullptr, shown);

  // A damaged slot beyond the list stays while the first choice is chosen again, and goes with the next write.
  key = Choices();
  const DWORD number = 1;
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"LastComputer5", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4));
  RegCloseKey(key);
  ASSERT_EQ(S_OK, KsRememberVaultChoice(u"", u"projects", u"plans", u"Plans of 2024"));
  EXPECT_TRUE(HasValue(u"LastComputer5"));
  ASSERT_EQ(S_OK, KsRememberVaultChoice(u"", u"Third", u"Third", u"Third"));
  EXPECT_FALSE(HasValue(u"LastComputer5"));
  EXPECT_EQ((List{u"Third", u"PROJECTS", u"Other"}), Stores());
}

TEST(RememberedVaultsTest, DamagedSlotsAreSkippedAndLongTextsCut) {
  CvTempStateRoot root;
  ASSERT_NO_FATAL_FAILURE(Remember(u"A"));
  ASSERT_NO_FATAL_FAILURE(Remember(u"B"));
  ASSERT_NO_FATAL_FAILURE(Remember(u"C"));
  HKEY key = Choices();
  const std::u16string tooLong(100, u'x');  // 202 bytes with its terminator
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"LastVault1", 0, REG_SZ, reinterpret_cast<const BYTE*>(tooLong.c_str()),
                                          static_cast<DWORD>((tooLong.size() + 1) * 2)));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"LastVaultDisplayName2", 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(u""), 0));
  RegCloseKey(key);
  EXPECT_EQ(List{u"C"}, Stores());
  const std::u16string longName(120, u'n');
  ASSERT_EQ(S_OK, KsRememberVaultChoice(u"SRV1", longName.c_str(), u"V", u"V"));
  BSTR store = nullptr;
  ASSERT_EQ(S_OK, KsGetRememberedVault(0, nullptr, &store, nullptr, nullptr, nullptr));
  EXPECT_EQ(longName.substr(0, 99), Take(store));
  EXPECT_EQ((List{longName.substr(0, 99), u"C"}), Stores());
}

}  // namespace
