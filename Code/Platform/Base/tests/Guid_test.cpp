#include <Base/Errors.h>
#include <Base/Guid.h>

#include <gtest/gtest.h>

#include <unordered_set>

TEST(Guid, GroupsRoundTripAndOrder) {
  GUID g{0x67CB6C82, 0xB4AD, 0x11D0, {0xA7, 0x5C, 0x00, 0x20, 0x18, 0x34, 0x54, 0x07}};
  auto groups = GuidToGroups(g);
  EXPECT_EQ(groups[0], 0x67CB6C82u);
  EXPECT_EQ(groups[1], 0xB4AD11D0u);
  EXPECT_EQ(groups[2], 0xA75C0020u);
  EXPECT_EQ(groups[3], 0x18345407u);
  EXPECT_EQ(GuidFromGroups(groups), g);
  std::unordered_set<GUID> set{g, GUID_NULL, g};
  EXPECT_EQ(set.size(), 2u);
}

TEST(HResult, MacrosMatchThePlatform) {
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
  EXPECT_EQ(HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), CV_HR(0x800706BA));
  EXPECT_EQ(HRESULT_FROM_WIN32(static_cast<DWORD>(E_FAIL)), E_FAIL);  // an HRESULT passes unchanged
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_EQ(HRESULT_CODE(E_INVALIDARG), 87);
  EXPECT_EQ(HRESULT_FACILITY(E_INVALIDARG), 7);
  EXPECT_EQ(MAKE_HRESULT(1, FACILITY_ITF, 0x1000), CV_HR(0x80041000));
  EXPECT_TRUE(FAILED(E_FAIL));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_EQ(HRESULT_FROM_NT(0xC0000005), CV_HR(0xD0000005));
}
