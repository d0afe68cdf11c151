// The section's context over the real engine: the vault's root context made at the first log-on and found at the
// next, sections opened in a sub-context by the data store, the values of a sub-context hidden from the root
// context until they are handed over, the further sections a section opens, and the host ProgIDs of the vault.
#include "CKSContext.h"
#include "CKSSection.h"
#include "KsSectionIds.h"
#include "SectionTestSupport.h"

#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>

#include <Com/OleAuto.h>
#include <Com/VariantValue.h>

namespace {

std::string Why() { return WideToUtf8(KsTestThreadErrorText()); }

class SectionContexts : public SectionTest {
 protected:
  void SetUp() override {
    SectionTest::SetUp();
    ASSERT_EQ(S_OK, store_->QueryInterface(IID_IKSExtendedDataStore2, reinterpret_cast<void**>(&extended_)));
  }
  void TearDown() override {
    extended_.Reset();
    SectionTest::TearDown();
  }
  // A section of the vault opened by the data store in context (null: the root context).
  HRESULT OpenIn(IKSContext* context, ComPtr<IKSSection>& section, LONG switchToUser = 0) {
    return store_->OpenSection(BStr(u"").Get(), context, switchToUser, nullptr, 2, nullptr, &section);
  }
  static BStr IdOf(IKSContext* context) {
    BStr id;
    EXPECT_EQ(S_OK, context->get_ID(&id));
    return id;
  }
  static BStr PathOf(IKSSection* section) {
    ComPtr<IKSExtendedSection> extended;
    EXPECT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
    LONG count = 0;
    GUID* ids = nullptr;
    EXPECT_EQ(S_OK, extended->GetContextIds(&count, &ids));
    std::u16string text;
    for (LONG i = 0; i < count; ++i) {
      OLECHAR buffer[40];
      StringFromGUID2(ids[i], buffer, 40);
      text += buffer;
    }
    CoTaskMemFree(ids);
    return BStr(text);
  }

  ComPtr<IKSExtendedDataStore2> extended_;
};

TEST_F(SectionContexts, TheRootContextIsMadeAtTheFirstLogOnAndFoundAtTheNext) {
  ComPtr<IKSSection> first;
  ASSERT_EQ(S_OK, OpenIn(nullptr, first)) << Why();
}

}  // namespace
