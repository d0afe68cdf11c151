// The extended memory size of the advanced vault settings: derived from block size and count and written back
// as them, in 64 bits.
#include "AdvancedVaultDialog.h"
#include "VaultRecord.h"

#include <gtest/gtest.h>

namespace {

TEST(AdvancedVaultTest, TheExtendedMemorySizeGoesToBlocksRoundedUp) {
  struct Case {
    long blockSize;  // 0: missing
    long long megabytes;
    long enable, storedBlockSize, blocks;
    long long derived;  // what the dialog then shows
  } cases[] = {
      {1024, 3000, 1, 1024, 3000, 3000},
      {3000, 1, 1, 3000, 1, 2},
      {0, 2, 1, 1024, 2, 2},
      {1024, 2147483640, 1, 1024, 2147483640, 2147483640},
      // A count beyond 32 bits stops at the largest one instead of wrapping to a negative number.
      {512, 2147483640, 1, 512, 2147483647, 1073741823},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.megabytes);
    VaultRecord record(nullptr, u"Main", u"Main");
    if (c.blockSize) record.SetNumber(u"ExtendedMemory_BlockSize", c.blockSize);
    AdvancedVaultDialog::SetExtendedMemorySize(record, c.megabytes);
    EXPECT_EQ(c.enable, record.Number(u"ExtendedMemory_EnableCache"));
    EXPECT_EQ(c.storedBlockSize, record.Number(u"ExtendedMemory_BlockSize"));
    EXPECT_EQ(c.blocks, record.Number(u"ExtendedMemory_Blocks"));
    EXPECT_EQ(c.derived, AdvancedVaultDialog::ExtendedMemorySize(record));
  }
}

// The dialog offers no size whose block count a 32-bit parameter cannot hold.
TEST(AdvancedVaultTest, TheLargestSizeFollowsTheBlockSize) {
  VaultRecord record(nullptr, u"Main", u"Main");
  EXPECT_EQ(2147483640, AdvancedVaultDialog::LargestExtendedMemorySize(record));
  record.SetNumber(u"ExtendedMemory_BlockSize", 512);
  EXPECT_EQ(1073741823, AdvancedVaultDialog::LargestExtendedMemorySize(record));
}

TEST(AdvancedVaultTest, SwitchingOffKeepsTheBlocksAndLargeMemoriesDoNotOverflow) {
  VaultRecord record(nullptr, u"Main", u"Main");
  record.SetNumber(u"ExtendedMemory_EnableCache", 1);
  EXPECT_EQ(2048, AdvancedVaultDialog::ExtendedMemorySize(record));  // 1024 KB blocks, 2048 of them
  record.SetNumber(u"ExtendedMemory_BlockSize", 4096);
  record.SetNumber(u"ExtendedMemory_Blocks", 1 << 30);
  EXPECT_EQ(4096LL << 20, AdvancedVaultDialog::ExtendedMemorySize(record));
  AdvancedVaultDialog::SetExtendedMemorySize(record, 0);
  EXPECT_EQ(0, record.Number(u"ExtendedMemory_EnableCache"));
  EXPECT_EQ(4096, record.Number(u"ExtendedMemory_BlockSize"));
  EXPECT_EQ(1 << 30, record.Number(u"ExtendedMemory_Blocks"));
  EXPECT_EQ(0, AdvancedVaultDialog::ExtendedMemorySize(record));
}

}  // namespace
