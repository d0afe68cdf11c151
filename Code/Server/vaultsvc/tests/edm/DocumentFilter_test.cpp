// The filter base of the classes that select documents, through a class derived from it as those classes derive:
// its property filters and document types over links of the filter's object, and its two switches.
#include "doctype/CKSDocumentFilter.h"
#include "DocumentTestModel.h"
#include "doctype/KsDocTypeIds.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsWorkflowClasses.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsWorkflow.h>

#include <new>
#include <vector>

namespace {

// A stored search query's filter part, as the search query class builds on the base.
class QueryFilter final : public edm::CKSDocumentFilter, public IKSDocumentFilter {
 public:
  QueryFilter() : CKSDocumentFilter(static_cast<LONG>(edm::kIdsStoredSearchQueryPropertySet), nullptr) {
    InitModelClass(IID_IKSDocumentFilter, static_cast<IKSDocumentFilter*>(this));
  }
  KS_FORWARD_TO_CKSBASE
  KS_DOCUMENT_FILTER_METHODS

 protected:
  void* GetInterface(REFIID iid) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSDocumentFilter) {
      return static_cast<IKSDocumentFilter*>(this);
    }
    return CKSDocumentFilter::GetInterface(iid);
  }
};

class DocumentFilterTest : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    edm::KsRegisterWorkflowClasses(cookies_);
    filter_.Attach(new QueryFilter());
    ComPtr<IKSObject> object = NewObject(u"KSSearchQuery", u"Mine");
    ASSERT_TRUE(object);
    ASSERT_EQ(S_OK, filter_->InitPersist(section_.Get(), object.Get())) << Text();
  }
  void TearDown() override {
    filter_.Reset();
    edm::KsRevokeWorkflowClasses(cookies_);
    DocumentModelTest::TearDown();
  }
  static LONG Count(IDispatch* collection) {
    ComPtr<IKSTableViewCollection> view;
    EXPECT_EQ(S_OK, collection->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&view)));
    LONG count = -1;
    if (view) { EXPECT_EQ(S_OK, view->get_Count(&count)); }
    return count;
  }

  ComPtr<QueryFilter> filter_;
  std::vector<DWORD> cookies_;
};

TEST_F(DocumentFilterTest, ANewFilterIsEmptyAndKeepsItsSwitches) {
  ComPtr<IDispatch> filters, types;
  ASSERT_EQ(S_OK, filter_->get_PropertyFilters(&filters)) << Text();
  EXPECT_EQ(0, Count(filters.Get()));
  ASSERT_EQ(S_OK, filter_->get_DocumentTypes(&types)) << Text();
  EXPECT_EQ(0, Count(types.Get()));
  VARIANT_BOOL show = VARIANT_TRUE, logicalOr = VARIANT_TRUE;
  EXPECT_EQ(S_OK, filter_->get_ShowOutOfScopeDocs(&show));
  EXPECT_EQ(VARIANT_FALSE, show);
  EXPECT_EQ(S_OK, filter_->get_LogicalOr(&logicalOr));
  EXPECT_EQ(VARIANT_FALSE, logicalOr);
  ASSERT_EQ(S_OK, filter_->put_ShowOutOfScopeDocs(VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, filter_->put_LogicalOr(VARIANT_TRUE)) << Text();
  EXPECT_EQ(S_OK, filter_->get_ShowOutOfScopeDocs(&show));
  EXPECT_EQ(VARIANT_TRUE, show);
  EXPECT_EQ(S_OK, filter_->get_LogicalOr(&logicalOr));
  EXPECT_EQ(VARIANT_TRUE, logicalOr);
}

TEST_F(DocumentFilterTest, PropertyFiltersAreNamedUniquelyAndOpenedById) {
  ComPtr<IDispatch> made, twin;
  ASSERT_EQ(S_OK, filter_->NewPropertyFilter(BStr(u"Size"), &made)) << Text();
  EXPECT_EQ(KSEDM_E_PROPERTYFILTERALREADYEXISTS, filter_->NewPropertyFilter(BStr(u"Size"), &twin));
  EXPECT_EQ(nullptr, twin.Get());
  ComPtr<IDispatch> filters;
  ASSERT_EQ(S_OK, filter_->get_PropertyFilters(&filters)) << Text();
  EXPECT_EQ(1, Count(filters.Get()));  // the refused one is not linked
  ComPtr<IKSPropertyFilter> typed;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSPropertyFilter, reinterpret_cast<void**>(&typed)));
  BStr id;
  ASSERT_EQ(S_OK, typed->get_ID(&id));
  ComPtr<IDispatch> opened;
  ASSERT_EQ(S_OK, filter_->GetPropertyFilter(id.Get(), &opened)) << Text();
  EXPECT_NE(nullptr, opened.Get());
  ComPtr<IDispatch> missing;
  EXPECT_TRUE(FAILED(filter_->GetPropertyFilter(BStr(u"X00000000000000000000000000000001"), &missing)));
}

TEST_F(DocumentFilterTest, AnUnboundFilterAnswersUnexpected) {
  ComPtr<QueryFilter> unbound;
  unbound.Attach(new QueryFilter());
  ComPtr<IDispatch> out;
  VARIANT_BOOL value = VARIANT_FALSE;
  EXPECT_EQ(E_UNEXPECTED, unbound->get_PropertyFilters(&out));
  EXPECT_EQ(E_UNEXPECTED, unbound->NewPropertyFilter(BStr(u"Size"), &out));
  EXPECT_EQ(E_UNEXPECTED, unbound->get_DocumentTypes(&out));
  EXPECT_EQ(E_UNEXPECTED, unbound->get_LogicalOr(&value));
  EXPECT_EQ(E_UNEXPECTED, unbound->put_ShowOutOfScopeDocs(VARIANT_TRUE));
  EXPECT_EQ(E_INVALIDARG, filter_->get_PropertyFilters(nullptr));
}

}  // namespace
