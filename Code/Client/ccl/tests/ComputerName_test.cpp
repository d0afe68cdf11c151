#include <Ccl/ComputerName.h>

#include <Base/StateRoot.h>
#include <Security/Accounts.h>

#include <gtest/gtest.h>

namespace {

TEST(ComputerName, NamesAndCases) {
  CvTempStateRoot root;
  char16_t netbios[64];
  DWORD size = 64;
  ASSERT_TRUE(GetComputerNameW(netbios, &size));
  EXPECT_EQ(CcGetComputerName(0).str(), netbios);
  CString dns = CcGetComputerName(CC_COMPUTER_DNS);
  EXPECT_FALSE(dns.IsEmpty());
  EXPECT_EQ(CcGetComputerName(CC_COMPUTER_DNS | CC_COMPUTER_LOWER).str(), CString(dns).MakeLower().str());
  EXPECT_EQ(CcGetComputerName(CC_COMPUTER_DNS | CC_COMPUTER_LOWER | CC_COMPUTER_UPPER).str(),
            CString(dns).MakeUpper().str());
}

}  // namespace
