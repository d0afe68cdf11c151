#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>

#include "ComContract.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr GUID kIid = {0xE44E0001, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

ComPtr<IErrorInfo> MakeError(const char16_t* description) {
  ComPtr<ICreateErrorInfo> create;
  EXPECT_EQ(S_OK, CreateErrorInfo(&create));
  create->SetDescription(const_cast<LPOLESTR>(description));
  return create.As<IErrorInfo>();
}

std::u16string Description(IErrorInfo* info) {
  BStr text;
  EXPECT_EQ(S_OK, info->GetDescription(&text));
  return std::u16string(text.View());
}

class ErrorInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { SetErrorInfo(0, nullptr); }
  void TearDown() override {
    SetErrorInfo(0, nullptr);
    CvExpectNoLiveObjects();  // error objects belong to the runtime, not to a module
  }
};

TEST_F(ErrorInfoTest, ObjectKeepsTheComRulesAndCopiesItsFields) {
  ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(S_OK, CreateErrorInfo(&create));
  CvExpectComContract(create.Get(), {IID_ICreateErrorInfo, IID_IErrorInfo}, {IID_ISupportErrorInfo});
  ComPtr<IErrorInfo> info = create.As<IErrorInfo>();
  std::u16string source = u"Source";
  EXPECT_EQ(S_OK, create->SetGUID(kIid));
  EXPECT_EQ(S_OK, create->SetSource(source.data()));
  EXPECT_EQ(S_OK, create->SetHelpFile(const_cast<LPOLESTR>(u"help.chm")));
  EXPECT_EQ(S_OK, create->SetHelpContext(42));
  source[0] = u'X';  // the object holds its own copy
  GUID guid{};
  DWORD context = 0;
  BStr text, help;
  EXPECT_EQ(S_OK, info->GetGUID(&guid));
  EXPECT_EQ(kIid, guid);
  EXPECT_EQ(S_OK, info->GetSource(&text));
  EXPECT_EQ(u"Source", text.View());
  EXPECT_EQ(S_OK, info->GetHelpFile(&help));
  EXPECT_EQ(u"help.chm", help.View());
  EXPECT_EQ(S_OK, info->GetHelpContext(&context));
  EXPECT_EQ(42u, context);
  EXPECT_EQ(u"", Description(info.Get()));  // never set: empty, not an error
  EXPECT_EQ(E_INVALIDARG, info->GetDescription(nullptr));
}

TEST_F(ErrorInfoTest, SlotIsHandedOverOnceAndReplaced) {
  ComPtr<IErrorInfo> first = MakeError(u"first");
  ComPtr<IErrorInfo> second = MakeError(u"second");
  ULONG firstCount = CvRefCount(first.Get());
  EXPECT_EQ(S_OK, SetErrorInfo(0, first.Get()));
  EXPECT_EQ(firstCount + 1, CvRefCount(first.Get()));
  EXPECT_EQ(S_OK, SetErrorInfo(0, second.Get()));
  EXPECT_EQ(firstCount, CvRefCount(first.Get()));  // replaced: the slot's reference is gone
  ComPtr<IErrorInfo> taken;
  EXPECT_EQ(S_OK, GetErrorInfo(0, &taken));
  EXPECT_EQ(second.Get(), taken.Get());
  EXPECT_EQ(S_FALSE, GetErrorInfo(0, &taken));
  EXPECT_FALSE(taken);
  EXPECT_EQ(S_OK, SetErrorInfo(0, first.Get()));
  EXPECT_EQ(S_OK, SetErrorInfo(0, nullptr));
  EXPECT_EQ(S_FALSE, GetErrorInfo(0, &taken));
  EXPECT_EQ(E_INVALIDARG, GetErrorInfo(0, nullptr));
  EXPECT_EQ(E_INVALIDARG, SetErrorInfo(1, first.Get()));
}

TEST_F(ErrorInfoTest, EachThreadHasItsOwnSlot) {
  ComPtr<IErrorInfo> mine = MakeError(u"main");
  SetErrorInfo(0, mine.Get());
  std::thread([] {
    IErrorInfo* seen = reinterpret_cast<IErrorInfo*>(uintptr_t{1});
    EXPECT_EQ(S_FALSE, GetErrorInfo(0, &seen));
    EXPECT_EQ(nullptr, seen);
    CvSetErrorInfo(E_FAIL, u"Worker", u"left behind");  // released when the thread ends
  }).join();
  ComPtr<IErrorInfo> taken;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &taken));
  EXPECT_EQ(u"main", Description(taken.Get()));
}

TEST_F(ErrorInfoTest, CvSetErrorInfoPublishesAndReturnsTheCode) {
  EXPECT_EQ(E_ACCESSDENIED, CvSetErrorInfo(E_ACCESSDENIED, u"Src", u"Denied", kIid, u"h.hlp", 7));
  ComPtr<IErrorInfo> taken;
  ASSERT_EQ(S_OK, GetErrorInfo(0, &taken));
  GUID guid{};
  taken->GetGUID(&guid);
  EXPECT_EQ(kIid, guid);
  EXPECT_EQ(u"Denied", Description(taken.Get()));
  DWORD context = 0;
  taken->GetHelpContext(&context);
  EXPECT_EQ(7u, context);
}

}  // namespace
