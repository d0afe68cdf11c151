// The model's operations on links, schema items, single properties and table views, on a real section: owners
// over the owner link, a class's property sets, definitions of a class, new objects' display names, the project
// copy status and workflow project, the user's own context, and views filled from a query.
#include "EdmTestModel.h"
#include "KsModelIds.h"
#include "edm/KsObjectLinks.h"
#include "edm/KsTableViews.h"
#include "EdmModelTest.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <objsrv/KsomObjectQuery.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

class EdmObjectOperationsTest : public EdmObjectModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmObjectModelTest::SetUp());
    EdmTestLoadMessages();
    ASSERT_EQ(S_OK, section_->get_RootObject(&root_));
    model_.Attach(new EdmTestModel());
    ASSERT_EQ(S_OK, model_->InitPersist(section_.Get(), root_.Get()));
  }
  void TearDown() override {
    model_.Reset();
    root_.Reset();
    EdmObjectModelTest::TearDown();
  }
  static void Link(IKSObject* parent, IKSObject* child, REFGUID link) {
    ASSERT_EQ(S_OK, parent->AddRelation(nullptr, child, link, 0)) << Text();
  }
  static GUID IdOf(IKSObject* object) {
    GUID id{};
    EXPECT_EQ(S_OK, object->GetID(&id));
    return id;
  }
  // A model object bound to object.
  ComPtr<EdmTestModel> ModelOf(IKSObject* object) {
    ComPtr<EdmTestModel> model;
    model.Attach(new EdmTestModel());
    EXPECT_EQ(S_OK, model->InitPersist(section_.Get(), object));
    return model;
  }
  static IUnknown* Identity(IUnknown* object) {
    ComPtr<IUnknown> unknown;
    if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown));
    return unknown.Get();
  }

  ComPtr<IKSObject> root_;
  ComPtr<EdmTestModel> model_;
};

TEST_F(EdmObjectOperationsTest, ParentOverTheOwnerLink) {
  ComPtr<IKSObject> owner = NewFolder(u"Owner");
  ComPtr<IKSObject> owned = NewFolder(u"Owned");
  ComPtr<IKSObject> shared = NewFolder(u"Shared");
  ComPtr<IKSObject> other = NewFolder(u"Other");
  ASSERT_NO_FATAL_FAILURE(Link(owner.Get(), owned.Get(), kKsFieldPathParentLink));
  ASSERT_NO_FATAL_FAILURE(Link(owner.Get(), shared.Get(), kKsFieldPathParentLink));
  ASSERT_NO_FATAL_FAILURE(Link(other.Get(), shared.Get(), kKsFieldPathParentLink));
  // Another link class is no owner.
  ASSERT_NO_FATAL_FAILURE(Link(owner.Get(), other.Get(), kKsFolderContainmentLink));
  ComPtr<EdmTestModel> ownedModel = ModelOf(owned.Get());

  struct Case {
    const char* what;
    IUnknown* object;
    HRESULT expected;
    IKSObject* parent;
  } cases[] = {
      {"owned object", owned.Get(), S_OK, owner.Get()},
      {"its model object", static_cast<IDispatch*>(ownedModel.Get()), S_OK, owner.Get()},
      {"no owner", root_.Get(), S_OK, nullptr},
      {"linked over another class only", other.Get(), S_OK, nullptr},
      {"two owners", shared.Get(), E_KSCI_NOTUNIQUE, nullptr},
      {"no object", nullptr, E_INVALIDARG, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSObject> parent;
    EXPECT_EQ(c.expected, edm::KsGetParentOverLink(model_.Get(), c.object, &parent));
    EXPECT_EQ(Identity(c.parent), Identity(parent.Get()));
  }
  EXPECT_EQ(E_POINTER, edm::KsGetParentOverLink(model_.Get(), owned.Get(), nullptr));
}

TEST_F(EdmObjectOperationsTest, ClassPropertySetIdsAreTheObjectsOwners) {
  ComPtr<IKSObject> first = NewFolder(u"First");
  ComPtr<IKSObject> second = NewFolder(u"Second");
  ComPtr<IKSObject> owned = NewFolder(u"Owned");
  ASSERT_NO_FATAL_FAILURE(Link(first.Get(), owned.Get(), kKsFieldPathParentLink));
  ASSERT_NO_FATAL_FAILURE(Link(second.Get(), owned.Get(), kKsFieldPathParentLink));

  LONG count = -1;
  GUID* ids = nullptr;
  ASSERT_EQ(S_OK, edm::KsGetClassPropertySetIds(model_.Get(), owned.Get(), &count, &ids)) << Text();
  ASSERT_EQ(2, count);
  std::vector<GUID> found(ids, ids + count);
  std::free(ids);
  EXPECT_EQ(2, std::count(found.begin(), found.end(), IdOf(first.Get())) +
                   std::count(found.begin(), found.end(), IdOf(second.Get())));

  // Without owners: no IDs, and still an array the caller frees.
  ids = nullptr;
  ASSERT_EQ(S_OK, edm::KsGetClassPropertySetIds(model_.Get(), first.Get(), &count, &ids));
  EXPECT_EQ(0, count);
  EXPECT_NE(nullptr, ids);
  std::free(ids);

  EXPECT_EQ(E_POINTER, edm::KsGetClassPropertySetIds(model_.Get(), owned.Get(), nullptr, &ids));
  EXPECT_EQ(E_POINTER, edm::KsGetClassPropertySetIds(model_.Get(), owned.Get(), &count, nullptr));
}

TEST_F(EdmObjectOperationsTest, DefinitionsBelongToTheClassesTheirSetIsLinkedTo) {
  ComPtr<IKSPropertySet> set;
  ASSERT_EQ(S_OK, metaStore_->AddPropertySet(BStr(u"EdmTestSet"), &set)) << Text();
  ComPtr<DKSPropertyDef2> def;
  ASSERT_EQ(S_OK, set->CreatePropertyDef(BStr(u"Size"), 1, &def)) << Text();
  ASSERT_NO_FATAL_FAILURE(Link(PersistentOf(folderClass_.Get()).Get(), PersistentOf(set.Get()).Get(),
                               kKsClassPropertySetLink));

  BOOL related = TRUE;
  EXPECT_EQ(S_OK, edm::KsIsRelatedTo(model_.Get(), folderClass_.Get(), def.Get(), &related)) << Text();
  EXPECT_TRUE(related);
  EXPECT_EQ(S_OK, edm::KsIsRelatedTo(model_.Get(), documentClass_.Get(), def.Get(), &related)) << Text();
  EXPECT_FALSE(related);
  EXPECT_EQ(E_POINTER, edm::KsIsRelatedTo(model_.Get(), nullptr, def.Get(), &related));
  EXPECT_EQ(E_POINTER, edm::KsIsRelatedTo(model_.Get(), folderClass_.Get(), def.Get(), nullptr));

  // The definition's data type, which the model maps to a VARIANT type.
  ASSERT_EQ(S_OK, def->put_Type(3)) << Text();
  LONG type = 0;
  EXPECT_EQ(S_OK, edm::KsGetPropertyDefType(model_.Get(), def.Get(), &type));
  EXPECT_EQ(3, type);
  EXPECT_EQ(E_INVALIDARG, edm::KsGetPropertyDefType(model_.Get(), nullptr, &type));
}

TEST_F(EdmObjectOperationsTest, NewObjectsGetANameFreeUnderTheirParent) {
  ComPtr<IKSObject> parent = NewFolder(u"Parent");
  ComPtr<IKSObject> folder = NewFolder(u"report");
  ComPtr<IKSObject> document = NewDocument(u"report.txt");
  ASSERT_NO_FATAL_FAILURE(Link(parent.Get(), folder.Get(), kKsFolderContainmentLink));
  ASSERT_NO_FATAL_FAILURE(Link(parent.Get(), document.Get(), kKsDocumentContainmentLink));
  const edm::KsDisplayNameLinks documentsFirst{kKsDocumentContainmentLink, kKsFolderContainmentLink, 0, 0, 1};
  const edm::KsDisplayNameLinks foldersFirst{kKsDocumentContainmentLink, kKsFolderContainmentLink, 0, 0, 0};

  struct Case {
    const char* what;
    edm::KsDisplayNameLinks links;
    const char16_t* name;
    const char16_t* baseName;
    std::u16string expected;
  } cases[] = {
      // Renumbered from the base: the extension stays.
      {"taken file name", documentsFirst, u"report.txt", u"report", u"report (1).txt"},
      {"free file name", documentsFirst, u"notes.txt", u"notes", u"notes.txt"},
      // Free among the documents but taken among the folders: asked again under the folders.
      {"taken by a folder", documentsFirst, u"report", nullptr, u"report (1)"},
      {"folders first", foldersFirst, u"report.txt", u"report", u"report (1).txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSObject> created = NewDocument(nullptr);
    ASSERT_EQ(S_OK, edm::KsMakeUniqueDisplayName(model_.Get(), created.Get(), parent.Get(), c.links, c.name,
                                                 c.baseName))
        << Text();
    EXPECT_EQ(c.expected, DisplayName(created.Get()));
  }
  // Neither a name nor a default name for the order.
  ComPtr<IKSObject> unnamed = NewDocument(nullptr);
  EXPECT_EQ(E_INVALIDARG,
            edm::KsMakeUniqueDisplayName(model_.Get(), unnamed.Get(), parent.Get(), documentsFirst, nullptr, nullptr));
}

TEST_F(EdmObjectOperationsTest, ProjectCopyStatusAndWorkflowProject) {
  ComPtr<IKSObject> object = NewFolder(u"Copy");
  LONG status = -1;
  EXPECT_EQ(S_OK, model_->GetProjectCopyActiveStatus(object.Get(), &status)) << Text();
  EXPECT_EQ(0, status);  // unset

  const GUID project = IdOf(root_.Get());
  ASSERT_EQ(S_OK, model_->SetWorkflowProject(object.Get(), section_.Get(), project)) << Text();
  BStr projectText;
  ASSERT_EQ(S_OK, section_->IdToString(project, &projectText));
  VariantValue written = Attribute(object.Get(), u"__WORKFLOW_PROJECT");
  ASSERT_EQ(VT_BSTR, written.Type());
  EXPECT_EQ(projectText.View(), std::u16string_view(written.Get().bstrVal));
  // The null ID clears it.
  ASSERT_EQ(S_OK, model_->SetWorkflowProject(object.Get(), section_.Get(), GUID{})) << Text();
  EXPECT_EQ(VT_NULL, Attribute(object.Get(), u"__WORKFLOW_PROJECT").Type());
  EXPECT_EQ(E_POINTER, model_->SetWorkflowProject(nullptr, section_.Get(), project));
}

TEST_F(EdmObjectOperationsTest, TheUsersOwnContextIsNamedAfterTheUser) {
  BStr user;
  ASSERT_EQ(S_OK, section_->get_User(&user)) << Text();
  ASSERT_FALSE(user.Empty());
  ComPtr<IKSContext> current;
  ASSERT_EQ(S_OK, section_->get_Context(&current)) << Text();
  ComPtr<IKSContext> named;
  ASSERT_EQ(S_OK, current->CreateSubContext(BStr(CvToUpper(user.View()).c_str()), 0, nullptr, &named)) << Text();
  ComPtr<IKSContext> other;
  ASSERT_EQ(S_OK, current->CreateSubContext(BStr(u"Other"), 0, nullptr, &other)) << Text();

  struct Case {
    const char* what;
    IKSContext* context;
    LONG expected;
  } cases[] = {
      {"named after the user in another case", named.Get(), 1},
      {"named otherwise", other.Get(), 0},
      {"the section's current context", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LONG same = -1;
    EXPECT_EQ(S_OK, model_->IsSameObject(section_.Get(), c.context, &same)) << Text();
    EXPECT_EQ(c.expected, same);
  }
  LONG same = -1;
  EXPECT_EQ(E_POINTER, model_->IsSameObject(nullptr, nullptr, &same));
}

TEST_F(EdmObjectOperationsTest, ViewsAreFilledFromAQuery) {
  ComPtr<IKSObject> parent = NewFolder(u"Parent");
  for (const char16_t* name : {u"One", u"Two"}) {
    ComPtr<IKSObject> child = NewFolder(name);
    ASSERT_NO_FATAL_FAILURE(Link(parent.Get(), child.Get(), kKsFolderContainmentLink));
  }
  ComPtr<IKSObjectQuery> start;
  ASSERT_EQ(S_OK, parent->GetParentsQuery(&start)) << Text();
  ComPtr<IKSObjectQuery> children;
  ASSERT_EQ(S_OK, start->Navigate1(kKsFolderContainmentLink, 0, &children)) << Text();

  for (LONG contextMode : {0, 1}) {
    SCOPED_TRACE(contextMode);
    ComPtr<IKSTableViewROCollection> view;
    ASSERT_EQ(S_OK, model_->QueryTableView(children.Get(), nullptr, -1, contextMode, &view)) << Text();
    LONG count = 0;
    ASSERT_EQ(S_OK, view->get_Count(&count));
    EXPECT_EQ(2, count);
    ComPtr<IKSContextTableViewCollection> contexts;
    ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSContextTableViewCollection, reinterpret_cast<void**>(&contexts)));
    LONG mode = -1;
    ASSERT_EQ(S_OK, contexts->get_ContextMode(&mode));
    EXPECT_EQ(contextMode, mode);
  }
  // The model's views are read-only: nothing is added to them.
  ComPtr<IKSTableViewROCollection> empty;
  ASSERT_EQ(S_OK, edm::KsGetTableViewCollection(model_.Get(), section_.Get(), &empty)) << Text();
  ComPtr<IKSTableViewCollection> writable;
  if (SUCCEEDED(empty->QueryInterface(IID_IKSTableViewCollection, reinterpret_cast<void**>(&writable)))) {
    VariantValue item;
    item.Ptr()->vt = VT_UNKNOWN;
    item.Ptr()->punkVal = parent.Get();
    parent->AddRef();
    VARIANT missing;
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    EXPECT_TRUE(FAILED(writable->Add(item.Get(), missing, missing, missing)));
  }

  // Without a bound section there is no view.
  ComPtr<EdmTestModel> unbound;
  unbound.Attach(new EdmTestModel());
  ComPtr<IKSTableViewROCollection> none;
  EXPECT_EQ(E_UNEXPECTED, unbound->QueryTableView(children.Get(), nullptr, -1, 0, &none));
  EXPECT_EQ(E_INVALIDARG, edm::KsGetTableViewCollection(model_.Get(), nullptr, &none));
}

}  // namespace
