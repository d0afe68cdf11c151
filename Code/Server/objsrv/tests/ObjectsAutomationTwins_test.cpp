// The automation face of an object's link operations through the real section: role texts, object arguments
// and results in automation form, and conversions that fail before anything is changed.
#include "ObjectModelTestSupport.h"

#include <objsrv/KsomAutomation.h>

#include <vector>

namespace {

constexpr OLECHAR kDocumentRole[] = u"{C4800881-716F-11D1-B47B-000000000000}";
constexpr OLECHAR kFolderRole[] = u"{C4800880-716F-11D1-B47B-000000000000}";

class AutomationTwinsTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    if (HasFatalFailure()) return;
    folder_ = NewFolder(u"Folder");
    sub_ = NewFolder(u"Sub");
    document_ = NewDocument(u"Plan");
    ASSERT_TRUE(folder_ && sub_ && document_);
    automation_ = As<DKSObject>(folder_.Get(), IID_DKSObject);
  }
  LONG Count(const OLECHAR* role) {
    LONG count = -1;
    EXPECT_EQ(S_OK, automation_->GetChildCount(BStr(role), &count)) << Text();
    return count;
  }
  // The items an automation enumerator yields, each asked for iid.
  template <class T>
  std::vector<ComPtr<T>> Items(IDispatch* enumerator, REFIID iid) {
    std::vector<ComPtr<T>> items;
    ComPtr<DKSEnumerator> source = As<DKSEnumerator>(enumerator, IID_DKSEnumerator);
    ComPtr<IUnknown> raw;
    EXPECT_EQ(S_OK, source->get_NewEnum(&raw));
    ComPtr<IEnumVARIANT> each = As<IEnumVARIANT>(raw.Get(), IID_IEnumVARIANT);
    VARIANT item;
    VariantInit(&item);
    ULONG got = 0;
    HRESULT hr = S_OK;
    while ((hr = each->Next(1, &item, &got)) == S_OK && got == 1) {
      EXPECT_EQ(VT_DISPATCH, item.vt);
      if (item.vt == VT_DISPATCH) items.push_back(As<T>(item.pdispVal, iid));
      VariantClear(&item);
    }
    EXPECT_EQ(S_FALSE, hr) << Text();
    return items;
  }
  ComPtr<IKSObject> folder_, sub_, document_;
  ComPtr<DKSObject> automation_;
};

TEST_F(AutomationTwinsTest, LinksAreAddedCountedEnumeratedAndRemovedByRoleText) {
  ASSERT_EQ(S_OK, automation_->AddRelation(nullptr, document_.Get(), BStr(kDocumentRole), VARIANT_TRUE)) << Text();
  ASSERT_EQ(S_OK, automation_->AddRelation(nullptr, sub_.Get(), BStr(kFolderRole), VARIANT_TRUE)) << Text();
  EXPECT_EQ(1, Count(kDocumentRole));
  EXPECT_EQ(2, Count(u""));  // the empty text is the null role: every role
  ComPtr<IDispatch> enumerator;
  ASSERT_EQ(S_OK, automation_->EnumChildren(BStr(kDocumentRole), &enumerator)) << Text();
  auto children = Items<DKSObject>(enumerator.Get(), IID_DKSObject);
  ASSERT_EQ(1u, children.size());
  BStr name;
  EXPECT_EQ(S_OK, children[0]->GetDisplayName(&name));
  EXPECT_EQ(u"Plan", name.View());
  ASSERT_EQ(S_OK, automation_->EnumChildLinks(BStr(u""), &enumerator)) << Text();
  EXPECT_EQ(2u, (Items<DKSLinkInfo>(enumerator.Get(), IID_DKSLinkInfo).size()));
  // From the child's side: its parent, as automation object and as link.
  ComPtr<DKSObject> child = As<DKSObject>(document_.Get(), IID_DKSObject);
  ComPtr<IDispatch> parent;
  ASSERT_EQ(S_OK, child->GetUniqueParent(BStr(kDocumentRole), &parent)) << Text();
  EXPECT_EQ(IdOf(folder_.Get()), IdOf(PersistentOf(parent.Get()).Get()));
  ASSERT_EQ(S_OK, child->EnumParentLinks(BStr(kDocumentRole), &enumerator)) << Text();
  auto links = Items<DKSLinkInfo>(enumerator.Get(), IID_DKSLinkInfo);
  ASSERT_EQ(1u, links.size());
  BStr parentId, folderId;
  EXPECT_EQ(S_OK, links[0]->get_ParentID(&parentId));
  EXPECT_EQ(S_OK, folder_->GetIDText(&folderId));
  EXPECT_EQ(folderId.View(), parentId.View());
  ASSERT_EQ(S_OK, automation_->RemoveChild(document_.Get(), BStr(kDocumentRole))) << Text();
  EXPECT_EQ(1, Count(u""));
}

TEST_F(AutomationTwinsTest, ConversionFailuresChangeNothing) {
  struct Case {
    const char* name;
    HRESULT (*call)(DKSObject* automation, IKSObject* child);
    bool anyFailure;  // the section's parse error, whatever its code
    HRESULT expected;
  } cases[] = {
      {"a role text that is no ID",
       [](DKSObject* a, IKSObject* c) { return a->AddRelation(nullptr, c, BStr(u"no id"), VARIANT_TRUE); }, true,
       S_OK},
      {"a null role text",
       [](DKSObject* a, IKSObject* c) { return a->AddRelation(nullptr, c, nullptr, VARIANT_TRUE); }, false,
       E_INVALIDARG},
      {"a null child", [](DKSObject* a, IKSObject*) { return a->AddRelation(nullptr, nullptr, BStr(kDocumentRole),
                                                                            VARIANT_TRUE); },
       false, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HRESULT hr = c.call(automation_.Get(), document_.Get());
    if (c.anyFailure) {
      EXPECT_TRUE(FAILED(hr));
    } else {
      EXPECT_EQ(c.expected, hr);
    }
    EXPECT_EQ(0, Count(u""));
  }
}

TEST_F(AutomationTwinsTest, AnswersComeInAutomationForm) {
  ASSERT_EQ(S_OK, automation_->AddRelation(nullptr, document_.Get(), BStr(kDocumentRole), VARIANT_TRUE)) << Text();
  BStr documentId;
  ASSERT_EQ(S_OK, document_->GetIDText(&documentId));
  VARIANT_BOOL isLink = 1;
  ASSERT_EQ(S_OK, automation_->IsLinkObject(documentId, &isLink)) << Text();
  EXPECT_EQ(VARIANT_FALSE, isLink);
  ComPtr<IDispatch> child;
  ASSERT_EQ(S_OK, automation_->GetUniqueChild(BStr(kDocumentRole), &child)) << Text();
  EXPECT_EQ(IdOf(document_.Get()), IdOf(PersistentOf(child.Get()).Get()));
  EXPECT_EQ(KSOM_E_CANNOTGETUNIQUECHILD, automation_->GetUniqueChild(BStr(kFolderRole), &child));
  ASSERT_EQ(S_OK, automation_->RemoveUniqueChild(BStr(kDocumentRole))) << Text();
  EXPECT_EQ(0, Count(u""));
}

}  // namespace
