// The process-wide list of generated wire tables: for an IID, the most recently registered table that carries
// it answers (its first entry for the IID); when a table goes, whatever the order, the tables still registered
// answer again as if it had never been.
#include <Com/WireAbi.h>

#include <gtest/gtest.h>

namespace {

// IIDs no module registers.
constexpr IID kShared = {0x6a0c4d21, 0x93b1, 0x4f07, {0x8e, 0x25, 0x1d, 0x70, 0xc4, 0x5b, 0x02, 0xa1}};
constexpr IID kOlderOnly = {0x6a0c4d22, 0x93b1, 0x4f07, {0x8e, 0x25, 0x1d, 0x70, 0xc4, 0x5b, 0x02, 0xa1}};

// Each stub names itself by its result.
template <HRESULT N>
HRESULT Stub(IUnknown*, unsigned, const VARIANT*, unsigned, CvWxValues*) {
  return N;
}

// The stub CvWxFind gives for iid, by its name; 0 for none.
HRESULT Found(REFIID iid) {
  CvWxEntry entry;
  return CvWxFind(iid, &entry) ? entry.stub(nullptr, 0, nullptr, 0, nullptr) : 0;
}

struct Tables {
  CvWxEntry older[2] = {{&kShared, nullptr, nullptr, Stub<1>}, {&kOlderOnly, nullptr, nullptr, Stub<1>}};
  CvWxEntry newer[2] = {{&kShared, nullptr, nullptr, Stub<2>}, {&kShared, nullptr, nullptr, Stub<3>}};
  CvWxTable olderTable{older, 2, nullptr};
  CvWxTable newerTable{newer, 2, nullptr};
};

}  // namespace

TEST(WireRegistryTest, TheLatestTableAnswersUntilItGoes) {
  Tables t;
  CvWxRegister(&t.olderTable);
  EXPECT_EQ(1, Found(kShared));
  CvWxRegister(&t.newerTable);
  EXPECT_EQ(2, Found(kShared));
  EXPECT_EQ(1, Found(kOlderOnly));
  CvWxUnregister(&t.newerTable);
  EXPECT_EQ(1, Found(kShared));
  CvWxUnregister(&t.olderTable);
  EXPECT_EQ(0, Found(kShared));
  EXPECT_EQ(0, Found(kOlderOnly));
}

TEST(WireRegistryTest, AnEarlierTableGoingLeavesTheLaterOneAnswering) {
  Tables t;
  CvWxRegister(&t.olderTable);
  CvWxRegister(&t.newerTable);
  CvWxUnregister(&t.olderTable);
  EXPECT_EQ(2, Found(kShared));
  EXPECT_EQ(0, Found(kOlderOnly));
  CvWxUnregister(&t.olderTable);  // a table no longer registered: nothing changes
  EXPECT_EQ(2, Found(kShared));
  CvWxUnregister(&t.newerTable);
  EXPECT_EQ(0, Found(kShared));
}
