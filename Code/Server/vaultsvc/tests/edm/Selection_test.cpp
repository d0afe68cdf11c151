// Selections of a work area: each user's own, named within the user's scope, combined with another selection by
// union, difference and intersection, listed with or without columns, made from a table view (a failure keeps
// nothing), and the answers of an unbound selection.
#include "repository/CKSDocumentRepository.h"
#include "selection/CKSSelection.h"
#include "selection/KsSelectionClasses.h"
#include "WorkPackageTestModel.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsSelection.h>
#include <vaultsvc/KsedmRepository.h>

#include <functional>
#include <set>
#include <vector>

namespace {

class SelectionTest : public WorkPackageTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WorkPackageTest::SetUp());
    edm::KsRegisterSelectionClasses(cookies_);
  }
  static ComPtr<IKSSelection> NewSelection(IKSWorkPackage4* workPackage) {
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, workPackage->NewSelection(&made)) << Text();
    ComPtr<IKSSelection> selection;
    if (made) made->QueryInterface(IID_IKSSelection, reinterpret_cast<void**>(&selection));
    return selection;
  }
  static std::u16string DisplayName(IKSSelection* selection) {
    BStr name;
    EXPECT_EQ(S_OK, selection->get_DisplayName(&name)) << Text();
    return std::u16string(name.View());
  }
  static LONG Count(IDispatch* collection) {
    ComPtr<IKSTableViewCollectionBase> items;
    if (collection) collection->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&items));
    LONG count = -1;
    if (items) { EXPECT_EQ(S_OK, items->get_Count(&count)) << Text(); }
    return count;
  }
  static ComPtr<IKSObject> ObjectOf(IUnknown* model) {
    ComPtr<IUnknown> persistent;
    EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, model, &persistent));
    ComPtr<IKSObject> object;
    if (persistent) persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
    return object;
  }
  // The indexes into documents of the members of selection.
  static std::set<int> Members(IKSSelection* selection, const std::vector<ComPtr<IKSObject>>& documents) {
    ComPtr<IKSObject> object = ObjectOf(selection);
    std::set<int> members;
    for (size_t k = 0; k < documents.size(); ++k) {
      LONG linked = 0;
      EXPECT_EQ(S_OK, object->HasChild(documents[k].Get(), kKsSelectionMemberLink, &linked)) << Text();
      if (linked) members.insert(static_cast<int>(k));
    }
    return members;
  }
};

TEST_F(SelectionTest, EachUserHasOwnSelectionsNamedWithinTheirOwnScope) {
  ComPtr<IKSSection> alices = SectionAs(kTestAlice, alphaId_, false);
  ComPtr<IKSWorkPackage4> alice = WorkPackageIn(alices.Get(), alphaId_);
  ASSERT_TRUE(alice);
  ComPtr<IKSSelection> first = NewSelection(alice.Get());
  ComPtr<IKSSelection> second = NewSelection(alice.Get());
  ASSERT_TRUE(first && second);
  EXPECT_NE(DisplayName(first.Get()), DisplayName(second.Get()));
  EXPECT_EQ(0u, DisplayName(first.Get()).find(u"New Collection"));
  EXPECT_EQ(KSEDM_E_SELECTIONALREADYEXISTS, second->put_DisplayName(BStr(DisplayName(first.Get()).c_str())));
  EXPECT_EQ(S_OK, second->put_DisplayName(BStr(u"Pumps"))) << Text();
  BStr id;
  ASSERT_EQ(S_OK, second->get_ID(&id));
  ComPtr<IDispatch> found, listed;
  ASSERT_EQ(S_OK, alice->GetSelection(id, &found)) << Text();
  EXPECT_EQ(ObjectOf(found.Get()).Get(), ObjectOf(second.Get()).Get());
  ASSERT_EQ(S_OK, alice->get_Selections(&listed)) << Text();
  EXPECT_EQ(2, Count(listed.Get()));
  const std::u16string firstName = DisplayName(first.Get());
  first.Reset();
  second.Reset();
  found.Reset();
  listed.Reset();
  alice.Reset();
  ASSERT_EQ(S_OK, alices->Commit()) << Text();
  alices.Reset();

  // Bob's scope is his own: the same generated name is free for him, and he lists only his selection.
  ComPtr<IKSSection> bobs = SectionAs(kTestBob, alphaId_, false);
  ComPtr<IKSWorkPackage4> bob = WorkPackageIn(bobs.Get(), alphaId_);
  ASSERT_TRUE(bob);
  ComPtr<IKSSelection> his = NewSelection(bob.Get());
  ASSERT_TRUE(his);
  EXPECT_EQ(firstName, DisplayName(his.Get()));
  ASSERT_EQ(S_OK, bob->get_Selections(&listed)) << Text();
  EXPECT_EQ(1, Count(listed.Get()));
}

TEST_F(SelectionTest, SetOperationsMakeTheMembersTheResult) {
  ComPtr<IKSSection> section = SectionAs(kTestAlice, alphaId_, false);
  ComPtr<IKSWorkPackage4> area = WorkPackageIn(section.Get(), alphaId_);
  ASSERT_TRUE(area);
  std::vector<ComPtr<IKSObject>> documents;
  for (int k = 0; k < 4; ++k) documents.push_back(NewDocument(section.Get()));
  enum Operation { kAdd, kRemove, kIntersect };
  const struct Case {
    const char* what;
    std::set<int> mine, theirs;
    Operation operation;
    bool itself;  // the other selection is this one
    std::set<int> expected;
  } cases[] = {
      {"union", {0, 1, 2}, {1, 2, 3}, kAdd, false, {0, 1, 2, 3}},
      {"union with members only", {0, 1, 2}, {1, 2}, kAdd, false, {0, 1, 2}},
      {"difference", {0, 1, 2}, {1, 2, 3}, kRemove, false, {0}},
      {"difference with itself", {0, 1, 2}, {}, kRemove, true, {}},
      {"intersection", {0, 1, 2}, {1, 2, 3}, kIntersect, false, {1, 2}},
      {"intersection with an empty one", {0, 1, 2}, {}, kIntersect, false, {}},
      {"union into an empty one", {}, {2, 3}, kAdd, false, {2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSSelection> mine = NewSelection(area.Get());
    ComPtr<IKSSelection> theirs = NewSelection(area.Get());
    ASSERT_TRUE(mine && theirs);
    for (int k : c.mine) {
      ASSERT_EQ(S_OK, ObjectOf(mine.Get())->AddRelation(nullptr, documents[k].Get(), kKsSelectionMemberLink, 0));
    }
    for (int k : c.theirs) {
      ASSERT_EQ(S_OK, ObjectOf(theirs.Get())->AddRelation(nullptr, documents[k].Get(), kKsSelectionMemberLink, 0));
    }
    IKSSelection* other = c.itself ? mine.Get() : theirs.Get();
    switch (c.operation) {
      case kAdd: ASSERT_EQ(S_OK, mine->AddItems(other)) << Text(); break;
      case kRemove: ASSERT_EQ(S_OK, mine->RemoveItems(other)) << Text(); break;
      case kIntersect: ASSERT_EQ(S_OK, mine->IntersectItems(other)) << Text(); break;
    }
    EXPECT_EQ(c.expected, Members(mine.Get(), documents));
    // The other selection is left as it was.
    if (!c.itself) { EXPECT_EQ(c.theirs, Members(theirs.Get(), documents)); }
    ComPtr<IKSTableViewCollection> items;
    ASSERT_EQ(S_OK, mine->GetItems(nullptr, -1, &items)) << Text();
    EXPECT_EQ(static_cast<LONG>(c.expected.size()), Count(items.Get()));
  }
  ComPtr<IKSSelection> any = NewSelection(area.Get());
  EXPECT_EQ(E_INVALIDARG, any->AddItems(nullptr));
  EXPECT_EQ(S_OK, section->Commit()) << Text();
}

TEST_F(SelectionTest, MembersAreListedWithColumnsOfTheSupportedForms) {
  ComPtr<IKSSection> section = SectionAs(kTestAlice, alphaId_, false);
  ComPtr<IKSWorkPackage4> area = WorkPackageIn(section.Get(), alphaId_);
  ASSERT_TRUE(area);
  ComPtr<IKSSelection> selection = NewSelection(area.Get());
  ASSERT_TRUE(selection);
  ComPtr<IKSObject> document = NewDocument(section.Get());
  ASSERT_EQ(S_OK, ObjectOf(selection.Get())->AddRelation(nullptr, document.Get(), kKsSelectionMemberLink, 0));
  VariantValue missing;
  missing.Ptr()->vt = VT_ERROR;
  missing.Ptr()->scode = DISP_E_PARAMNOTFOUND;
  ComPtr<IKSTableViewCollection> items;
  ASSERT_EQ(S_OK, selection->GetItemsWithColumns(missing.Get(), 0, -1, &items)) << Text();
  EXPECT_EQ(1, Count(items.Get()));
  items.Reset();
  EXPECT_EQ(E_INVALIDARG, selection->GetItemsWithColumns(VariantValue(LONG{3}).Get(), 0, -1, &items));
  EXPECT_FALSE(items);
}

TEST_F(SelectionTest, MakeSelectionTakesTheRowsOfATableViewAsMembers) {
  ComPtr<IKSSection> section = SectionAs(kTestAlice, alphaId_, false);
  ComPtr<IKSWorkPackage4> area = WorkPackageIn(section.Get(), alphaId_);
  ASSERT_TRUE(area);
  std::vector<ComPtr<IKSObject>> documents;
  for (int k = 0; k < 3; ++k) documents.push_back(NewDocument(section.Get()));
  ComPtr<IKSSelection> source = NewSelection(area.Get());
  ASSERT_TRUE(source);
  for (int k : {0, 2}) {
    ASSERT_EQ(S_OK, ObjectOf(source.Get())->AddRelation(nullptr, documents[k].Get(), kKsSelectionMemberLink, 0));
  }
  ComPtr<IKSTableViewCollection> rows;
  ASSERT_EQ(S_OK, source->GetItems(nullptr, -1, &rows)) << Text();
  ComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, area->MakeSelection(rows.Get(), &made)) << Text();
  ComPtr<IKSSelection> selection;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSSelection, reinterpret_cast<void**>(&selection)));
  EXPECT_EQ((std::set<int>{0, 2}), Members(selection.Get(), documents));
  EXPECT_NE(ObjectOf(selection.Get()).Get(), ObjectOf(source.Get()).Get());
  EXPECT_EQ(S_OK, section->Commit()) << Text();
}

// A selection made from something that is no table view is not kept: the transaction is revoked.
TEST_F(SelectionTest, AFailedMakeSelectionKeepsNothing) {
  ComPtr<IKSSection> section = SectionAs(kTestAlice, alphaId_, false);
  ComPtr<IKSWorkPackage4> area = WorkPackageIn(section.Get(), alphaId_);
  ASSERT_TRUE(area);
  ComPtr<IKSObject> document = NewDocument(section.Get());
  ComPtr<IDispatch> notAView = DocumentIn(section.Get(), IdOfObject(document.Get()));
  ASSERT_TRUE(notAView);
  ComPtr<IDispatch> made;
  EXPECT_TRUE(FAILED(area->MakeSelection(notAView.Get(), &made)));
  EXPECT_FALSE(made);
  EXPECT_EQ(KSOM_E_REVOKED, section->Commit());
}

// The repository's selections are the main area's.
TEST_F(SelectionTest, TheRepositorysSelectionsAreTheMainAreas) {
  ComPtr<IKSSection> section = SectionAs(kTestAlice, GUID{}, false);
  ComPtr<IPersistKSSection> made;
  ASSERT_EQ(S_OK, CKSDocumentRepository::CreateInstance(nullptr, IID_IPersistKSSection,
                                                             reinterpret_cast<void**>(&made)));
  ASSERT_EQ(S_OK, made->InitializeSection(section.Get())) << Text();
  ComPtr<IKSDocumentRepository31> repository;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSDocumentRepository31, reinterpret_cast<void**>(&repository)));
  ComPtr<IDispatch> selection, found, listed;
  ASSERT_EQ(S_OK, repository->NewSelection(&selection)) << Text();
  ComPtr<IKSSelection> typed;
  ASSERT_EQ(S_OK, selection->QueryInterface(IID_IKSSelection, reinterpret_cast<void**>(&typed)));
  BStr id;
  ASSERT_EQ(S_OK, typed->get_ID(&id));
  ASSERT_EQ(S_OK, repository->GetSelection(id, &found)) << Text();
  EXPECT_EQ(ObjectOf(found.Get()).Get(), ObjectOf(selection.Get()).Get());
  ASSERT_EQ(S_OK, repository->get_Selections(&listed)) << Text();
  EXPECT_EQ(1, Count(listed.Get()));
  // The repository's work-package face lists the same.
  ComPtr<IKSWorkPackage4> main;
  ASSERT_EQ(S_OK, repository->QueryInterface(IID_IKSWorkPackage2, reinterpret_cast<void**>(&main)));
  listed.Reset();
  ASSERT_EQ(S_OK, main->get_Selections(&listed)) << Text();
  EXPECT_EQ(1, Count(listed.Get()));
}

TEST_F(SelectionTest, AnUnboundSelectionAnswersNotInitialized) {
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, edm::CKSSelection::CreateInstanceDirect(nullptr, &made));
  ComPtr<IKSSelection> s;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSSelection2, reinterpret_cast<void**>(&s)));
  BStr text;
  ComPtr<IKSTableViewCollection> items;
  const std::vector<std::function<HRESULT()>> calls = {
      [&] { return s->get_Name(&text); },
      [&] { return s->get_DisplayName(&text); },
      [&] { return s->put_DisplayName(BStr(u"X")); },
      [&] { return s->GetItems(nullptr, -1, &items); },
      [&] { return s->AddItems(s.Get()); },
      [&] { return s->RemoveItems(s.Get()); },
      [&] { return s->IntersectItems(s.Get()); },
      [&] { return s->get_ID(&text); },
      [&] { return s->GetItemsWithColumns(VariantValue().Get(), 0, -1, &items); },
  };
  for (size_t k = 0; k < calls.size(); ++k) EXPECT_EQ(KSEDM_E_SELECTIONNOTINITIALIZED, calls[k]()) << k;
}

}  // namespace
