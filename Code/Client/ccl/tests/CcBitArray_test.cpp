#include <Ccl/CcBitArray.h>
#include <Ccl/CcReg.h>

#include <Base/StateRoot.h>

#include <gtest/gtest.h>

namespace {

TEST(CcBitArray, SizesAndBits) {
  CcBitArray bits(40, true);
  EXPECT_EQ(bits.GetSize(), 40);
  EXPECT_EQ(bits.GetWord(1), 0xFFFFFFFFu);
  // Shrinking clears the bits from the new count up to the old one.
  bits.SetSize(33);
  EXPECT_TRUE(bits.Get(32));
  EXPECT_FALSE(bits.Get(33));
  EXPECT_FALSE(bits.Get(39));
  bits.SetSize(100);
  EXPECT_EQ(bits.GetWord(3), 0u);  // new words start cleared
  bits.Set(-1, false);
  EXPECT_EQ(bits.GetWord(0), 0u);
  bits.Set(65537);
  EXPECT_TRUE(bits.Get(1));
  bits.Set(-5);
  bits.Set(200);  // beyond the words: ignored
  EXPECT_FALSE(bits.Get(200));
  bits.Set(1, false);
  EXPECT_FALSE(bits.Get(1));
  bits.SetSize(0);
  EXPECT_EQ(bits.GetSize(), 0);
  EXPECT_FALSE(bits.Get(0));
}

TEST(CcBitArray, FromHexString) {
  struct Case {
    const char16_t* text;
    int size;
    DWORD word0, word1;
  } cases[] = {
      {u"0000000F", 32, 0xF, 0},
      {u"F", 32, 0xF, 0},
      {u"12345678ABCDEF01", 64, 0xABCDEF01, 0x12345678},
      // Every digit is kept: a ten-digit value fills two words.
      {u"100000000", 64, 0, 1},
      {u"AB00000001", 64, 1, 0xAB},
      // A group without hexadecimal digits ends the loading; earlier words stay.
      {u"zz00000002", 64, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " " << std::hex << c.word0);
    CcBitArray bits(64, true);
    EXPECT_EQ(bits.FromHexString(c.text), c.size);
    EXPECT_EQ(bits.GetWord(0), c.word0);
    EXPECT_EQ(bits.GetWord(1), c.word1);
  }
  CcBitArray kept(8, true);
  EXPECT_EQ(kept.FromHexString(u""), 8);
  EXPECT_TRUE(kept.Get(7));
}

TEST(CcBitArray, FeaturesFromTheRegistry) {
  CvTempStateRoot root;
  CcBitArray features(64);
  CcReg writer(true);
  ASSERT_TRUE(writer.OpenUserKey());
  EXPECT_FALSE(writer.ReadFeatures(&features));
  ASSERT_TRUE(writer.WriteString(u"Features", u"0000000F"));
  CcReg reader;
  ASSERT_TRUE(reader.OpenUserKey());
  EXPECT_TRUE(reader.ReadFeatures(&features));
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(features.Get(i));
  EXPECT_FALSE(features.Get(4));
}

}  // namespace
