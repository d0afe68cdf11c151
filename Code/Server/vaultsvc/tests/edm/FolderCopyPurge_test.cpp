// Copies of folders and the purge of deleted children over a vault with the document model's schema: empty copies
// named as asked, unique on demand and refused on a taken name without leaving anything; copies of a folder with
// its tree, every folder and document below the copy made anew and the source untouched, refused into the folder
// itself or below it and on a taken name; a deleted document or
// folder tree purged for good with its progress, in walk order; and what is not this folder's to purge (a live
// object, another folder's deleted child, a tree another folder still shares) left untouched.
#include "document/CKSDocument.h"
#include "folder/CKSFolder.h"
#include "DocumentTestModel.h"
#include "EdmTestClassObjects.h"
#include "workflow/KsDocumentWorkFlowNames.h"
#include "edm/KsEdmCodes.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <Engine/EngineServer.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocumentWorkflow.h>

#include <algorithm>
#include <atomic>
#include <utility>
#include <string>
#include <vector>

namespace {

using edm::CKSDocument;
using edm::CKSFolder;

// A progress sink that records what it is told.
class RecordingProgress final : public IKSProgress {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSProgress) {
      *out = static_cast<IKSProgress*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override { return --count_; }  // lives on the test's stack
  HRESULT GetTypeInfoCount(UINT* count) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
  HRESULT SetTotal(LONG total) override {
    totals.push_back(total);
    return S_OK;
  }
  HRESULT SetPosition(LONG position) override {
    positions.push_back(position);
    return S_OK;
  }

  std::vector<LONG> totals;
  std::vector<LONG> positions;

 private:
  std::atomic<ULONG> count_{1};
};

class FolderCopyPurge : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    Register(&CKSDocument::CreateClassInstance, kKsDocumentClassId);
    Register(&CKSFolder::CreateClassInstance, kKsFolderClassId);
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    DocumentModelTest::TearDown();
  }
  void Register(CvCreateFunction create, REFCLSID clsid) { EdmTestServeClass(create, clsid, cookies_); }
  ComPtr<IKSFolder> Wrap(IKSObject* object) {
    ComPtr<IKSFolder> folder;
    EXPECT_EQ(S_OK, CKSFolder::WrapObject(nullptr, object, &folder)) << Text();
    return folder;
  }
  // The model object of a stored document or folder.
  static ComPtr<IKSFSObject> Model(IKSObject* object) {
    ComPtr<IDispatch> typed;
    EXPECT_EQ(S_OK, object->GetTypedObject(&typed)) << Text();
    ComPtr<IKSFSObject> model;
    if (typed) typed->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&model));
    return model;
  }
  static BStr IdOf(IKSObject* object) {
    BStr id;
    EXPECT_EQ(S_OK, object->GetIDText(&id));
    return id;
  }
  static GUID GuidOf(IKSObject* object) {
    GUID id{};
    EXPECT_EQ(S_OK, object->GetID(&id));
    return id;
  }
  bool Exists(REFGUID id) {
    ComPtr<IKSObject> object;
    return SUCCEEDED(section_->OpenObject(id, &object));
  }
  static LONG Children(IKSObject* parent, REFGUID link) {
    LONG count = -1;
    EXPECT_EQ(S_OK, parent->GetChildCount(link, &count)) << Text();
    return count;
  }

  std::vector<DWORD> cookies_;
};

TEST_F(FolderCopyPurge, EmptyCopiesAreNamedAsAskedAndATakenNameLeavesNothing) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  FolderIn(a.Get(), u"Inside");
  DocumentIn(a.Get(), u"Spec");
  ComPtr<IKSObject> target = FolderIn(rootFolder_.Get(), u"Target");
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  ComPtr<IKSFolder> target_ = Wrap(target.Get());
  const struct {
    const char16_t* name;
    VARIANT_BOOL unique;
    HRESULT result;
    const char16_t* expected;  // the copy's name, or the start of it (made unique)
    LONG children;             // the target's sub-folders afterwards
  } cases[] = {{u"", VARIANT_FALSE, S_OK, u"A", 1},
               {nullptr, VARIANT_FALSE, KSEDM_E_FSOBJECTALREADYEXISTS, nullptr, 1},
               {nullptr, VARIANT_TRUE, S_OK, u"A", 2},
               {u"Plans", VARIANT_TRUE, S_OK, u"Plans", 3}};
  std::vector<std::u16string> names;
  for (const auto& c : cases) {
    ComPtr<IKSFolder> copy;
    EXPECT_EQ(c.result, folder->MakeCopy(target_.Get(), c.name ? BStr(c.name).Get() : nullptr, c.unique,
                                         VARIANT_FALSE, &copy))
        << Text();
    EXPECT_EQ(c.children, Children(target.Get(), kKsFolderContainmentLink));
    if (c.result != S_OK) {
      EXPECT_FALSE(copy);
      continue;
    }
    ASSERT_TRUE(copy);
    BStr name;
    EXPECT_EQ(S_OK, copy->get_DisplayName(&name)) << Text();
    names.push_back(Str(name));
    EXPECT_EQ(0u, Str(name).find(c.expected)) << WideToUtf8(Str(name));
    LONG folders = -1, documents = -1;
    EXPECT_EQ(S_OK, copy->GetFolderCount(0, &folders));
    EXPECT_EQ(S_OK, copy->GetDocumentCount(0, &documents));
    EXPECT_EQ(0, folders);
    EXPECT_EQ(0, documents);
  }
  ASSERT_EQ(3u, names.size());
  EXPECT_NE(names[0], names[1]);  // made unique against the first copy
  ComPtr<IKSFolder> copy;
  EXPECT_EQ(E_INVALIDARG, folder->MakeCopy(nullptr, nullptr, VARIANT_FALSE, VARIANT_FALSE, &copy));
  EXPECT_EQ(E_POINTER, folder->MakeCopy(target_.Get(), nullptr, VARIANT_FALSE, VARIANT_FALSE, nullptr));
  // The refused copy left no object behind: the work commits.
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

TEST_F(FolderCopyPurge, ADeletedDocumentIsPurgedForGood) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSObject> document = DocumentIn(a.Get(), u"Spec");
  const GUID id = GuidOf(document.Get());
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  ComPtr<IKSFSObject> model = Model(document.Get());
  ASSERT_TRUE(model);
  // A live document is not purged.
  EXPECT_EQ(E_UNEXPECTED, folder->PurgeFSObject(model.Get(), nullptr));
  EXPECT_TRUE(Exists(id));
  ASSERT_EQ(S_OK, folder->DeleteFSObjectWithID(IdOf(document.Get()))) << Text();
  RecordingProgress progress;
  ASSERT_EQ(S_OK, folder->PurgeFSObject(model.Get(), &progress)) << Text();
  EXPECT_EQ(std::vector<LONG>{1}, progress.totals);
  EXPECT_EQ(std::vector<LONG>{1}, progress.positions);
  model.Reset();
  document.Reset();
  EXPECT_FALSE(Exists(id));
  EXPECT_EQ(E_POINTER, folder->PurgeFSObject(nullptr, nullptr));
}

// The deleted items of a folder: the sub-folder and the document deleted from it, folders first, each known by its
// ID; what is still filed there is not among them, nor what another folder lost.
TEST_F(FolderCopyPurge, TheDeletedItemsAreWhatLeftTheFolder) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSObject> b = FolderIn(rootFolder_.Get(), u"B");
  ComPtr<IKSObject> sub = FolderIn(a.Get(), u"Sub");
  ComPtr<IKSObject> spec = DocumentIn(a.Get(), u"Spec");
  ComPtr<IKSObject> kept = DocumentIn(a.Get(), u"Kept");
  ComPtr<IKSObject> elsewhere = DocumentIn(b.Get(), u"Elsewhere");
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, folder->get_DeletedFSObjects(&view)) << Text();
  ComPtr<IKSTableView2> rows;
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableView2, reinterpret_cast<void **>(&rows)));
  ComPtr<IKSTableViewCollectionBase> items;
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void **>(&items)));
  LONG count = -1;
  ASSERT_EQ(S_OK, items->get_Count(&count));
  EXPECT_EQ(0, count);
  ASSERT_EQ(S_OK, folder->DeleteFSObjectWithID(IdOf(spec.Get()))) << Text();
  ASSERT_EQ(S_OK, folder->DeleteFSObjectWithID(IdOf(sub.Get()))) << Text();
  ASSERT_EQ(S_OK, Wrap(b.Get())->DeleteFSObjectWithID(IdOf(elsewhere.Get()))) << Text();
  ASSERT_EQ(S_OK, folder->get_DeletedFSObjects(&view)) << Text();
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableView2, reinterpret_cast<void **>(&rows)));
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void **>(&items)));
  ASSERT_EQ(S_OK, items->get_Count(&count));
  ASSERT_EQ(2, count);
  GUID first{}, second{};
  ASSERT_EQ(S_OK, rows->GetRowId(0, &first)) << Text();
  ASSERT_EQ(S_OK, rows->GetRowId(1, &second)) << Text();
  EXPECT_EQ(GuidOf(sub.Get()), first);
  EXPECT_EQ(GuidOf(spec.Get()), second);
  LONG position = -1;
  EXPECT_EQ(S_OK, items->IndexOf(VariantValue(IdOf(spec.Get()).Get()).Get(), &position)) << Text();
  EXPECT_EQ(1, position);
  EXPECT_EQ(E_INVALIDARG, folder->get_DeletedFSObjects(nullptr));
}

// An undeletion is refused for a document that lies in a folder now (another one, or still this one) and for one
// whose name is taken here; a document that passes every check is filed here again.
TEST_F(FolderCopyPurge, AnUndeletionIsRefusedForADocumentInAFolderOrWithATakenName) {
  GUID aId{}, specId{}, planId{}, noteId{}, keptId{};
  // Each step commits in a section of its own: nothing may hold the one before.
  const GUID rootId = GuidOf(rootFolder_.Get());
  const auto reopen = [&] {
    rootFolder_.Reset();
    Open();
    EXPECT_EQ(S_OK, section_->OpenObject(rootId, &rootFolder_)) << Text();
  };
  {
    ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
    ComPtr<IKSObject> b = FolderIn(rootFolder_.Get(), u"B");
    ComPtr<IKSObject> spec = DocumentIn(a.Get(), u"Spec");
    ComPtr<IKSObject> plan = DocumentIn(a.Get(), u"Plan");
    ComPtr<IKSObject> note = DocumentIn(a.Get(), u"Note");
    ComPtr<IKSObject> kept = DocumentIn(a.Get(), u"Kept");
    aId = GuidOf(a.Get());
    specId = GuidOf(spec.Get());
    planId = GuidOf(plan.Get());
    noteId = GuidOf(note.Get());
    keptId = GuidOf(kept.Get());
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(reopen());
  {
    ComPtr<IKSObject> a;
    ASSERT_EQ(S_OK, section_->OpenObject(aId, &a)) << Text();
    ComPtr<IKSFolder> folder = Wrap(a.Get());
    for (const GUID &gone : {specId, planId, noteId}) {
      ComPtr<IKSObject> object;
      ASSERT_EQ(S_OK, section_->OpenObject(gone, &object)) << Text();
      ASSERT_EQ(S_OK, folder->DeleteFSObjectWithID(IdOf(object.Get()))) << Text();
    }
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(reopen());
  {
    // Plan is filed in B meanwhile; another "Note" takes Note's name in A.
    ComPtr<IKSObject> a, plan;
    ASSERT_EQ(S_OK, section_->OpenObject(aId, &a)) << Text();
    ASSERT_EQ(S_OK, section_->OpenObject(planId, &plan)) << Text();
    ComPtr<IKSObject> b = FolderIn(rootFolder_.Get(), u"B2");
    ASSERT_TRUE(b);
    ASSERT_EQ(S_OK, b->AddRelation(nullptr, plan.Get(), kKsDocumentContainmentLink, 1)) << Text();
    DocumentIn(a.Get(), u"Note");
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
  }
  ASSERT_NO_FATAL_FAILURE(reopen());
  ComPtr<IKSObject> a;
  ASSERT_EQ(S_OK, section_->OpenObject(aId, &a)) << Text();
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  const auto children = [&] {
    LONG count = -1;
    EXPECT_EQ(S_OK, a->GetChildCount(kKsDocumentContainmentLink, &count)) << Text();
    return count;
  };
  EXPECT_EQ(2, children());
  const struct {
    const char *what;
    GUID id;
    HRESULT expected;
  } cases[] = {{"lies in B", planId, KSEDM_E_ONLYONEPARENTFOLDERALLOWED},
               {"name taken", noteId, KSEDM_E_FSOBJECTALREADYEXISTS},
               {"never left", keptId, KSEDM_E_ONLYONEPARENTFOLDERALLOWED},
               {"deleted", specId, S_OK},
               {"undeleted already", specId, KSEDM_E_ONLYONEPARENTFOLDERALLOWED}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    BStr text;
    ASSERT_EQ(S_OK, section_->IdToString(c.id, &text));
    EXPECT_EQ(c.expected, folder->UnDeleteFSObject(text.Get())) << Text();
  }
  EXPECT_EQ(3, children());
  EXPECT_EQ(E_INVALIDARG, folder->UnDeleteFSObject(nullptr));
  folder.Reset();
  a.Reset();
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(reopen());
  ComPtr<IKSObject> spec, parent;
  ASSERT_EQ(S_OK, section_->OpenObject(specId, &spec)) << Text();
  ASSERT_EQ(S_OK, spec->GetUniqueParent(kKsDocumentContainmentLink, &parent)) << Text();
  EXPECT_EQ(aId, GuidOf(parent.Get()));
}

// A document or folder made and deleted in one transaction is a deleted item like any other: it comes back in that
// transaction, and after the transaction committed, and stays filed once that commits.
TEST_F(FolderCopyPurge, AnItemMadeAndDeletedInOneTransactionComesBack) {
  const GUID rootId = GuidOf(rootFolder_.Get());
  GUID aId = GuidOf(FolderIn(rootFolder_.Get(), u"A").Get());
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  const auto reopen = [&] {
    rootFolder_.Reset();
    Open();
    EXPECT_EQ(S_OK, section_->OpenObject(rootId, &rootFolder_)) << Text();
  };
  const auto object = [&](const GUID &id) {
    ComPtr<IKSObject> found;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &found)) << Text();
    return found;
  };
  const struct {
    const char *what;
    bool folder;
    bool commitBetween;
  } cases[] = {{"a document, in the same transaction", false, false},
               {"a folder, in the same transaction", true, false},
               {"a document, in the next transaction", false, true},
               {"a folder, in the next transaction", true, true}};
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(reopen());
    const std::u16string name = u"Item" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
    ComPtr<IKSObject> a = object(aId);
    const GUID &link = c.folder ? kKsFolderContainmentLink : kKsDocumentContainmentLink;
    const LONG before = Children(a.Get(), link);
    ComPtr<IKSObject> item = c.folder ? FolderIn(a.Get(), name.c_str()) : DocumentIn(a.Get(), name.c_str());
    const GUID itemId = GuidOf(item.Get());
    BStr text = IdOf(item.Get());
    item.Reset();
    ASSERT_EQ(S_OK, Wrap(a.Get())->DeleteFSObjectWithID(text)) << Text();
    EXPECT_EQ(before, Children(a.Get(), link));
    if (c.commitBetween) {
      a.Reset();
      ASSERT_EQ(S_OK, section_->Commit()) << Text();
      ASSERT_NO_FATAL_FAILURE(reopen());
      a = object(aId);
    }
    EXPECT_EQ(S_OK, Wrap(a.Get())->UnDeleteFSObject(text)) << Text();
    a.Reset();
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    ASSERT_NO_FATAL_FAILURE(reopen());
    ComPtr<IKSObject> parent;
    EXPECT_EQ(S_OK, object(itemId)->GetUniqueParent(c.folder ? kKsFolderContainmentLink : kKsDocumentContainmentLink,
                                                    &parent))
        << Text();
    EXPECT_EQ(aId, parent ? GuidOf(parent.Get()) : GUID{});
  }
}

// A folder is deleted once it is empty; undeleted, it brings back what left it and lies nowhere else now.
TEST_F(FolderCopyPurge, AnUndeletedFolderComesBackWithItsContents) {
  GUID subId{}, docId{}, deeperId{}, movedId{}, elsewhereId{};
  const GUID rootId = GuidOf(rootFolder_.Get());
  {
    ComPtr<IKSObject> sub = FolderIn(rootFolder_.Get(), u"Sub");
    ComPtr<IKSObject> deeper = FolderIn(sub.Get(), u"Deeper");
    ComPtr<IKSObject> document = DocumentIn(deeper.Get(), u"Spec");
    ComPtr<IKSObject> moved = DocumentIn(sub.Get(), u"Moved");
    ComPtr<IKSObject> elsewhere = FolderIn(rootFolder_.Get(), u"Elsewhere");
    subId = GuidOf(sub.Get());
    deeperId = GuidOf(deeper.Get());
    docId = GuidOf(document.Get());
    movedId = GuidOf(moved.Get());
    elsewhereId = GuidOf(elsewhere.Get());
  }
  // The items leave in a later transaction: undeletion restores them as they were before they left.
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  rootFolder_.Reset();
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(S_OK, section_->OpenObject(rootId, &rootFolder_)) << Text();
  {
    ComPtr<IKSObject> sub, deeper, document, moved, elsewhere;
    for (auto [id, object] : {std::pair{subId, &sub}, std::pair{deeperId, &deeper}, std::pair{docId, &document},
                              std::pair{movedId, &moved}, std::pair{elsewhereId, &elsewhere}}) {
      ASSERT_EQ(S_OK, section_->OpenObject(id, object)) << Text();
    }
    ASSERT_EQ(S_OK, Wrap(deeper.Get())->DeleteFSObjectWithID(IdOf(document.Get()))) << Text();
    ASSERT_EQ(S_OK, Wrap(sub.Get())->DeleteFSObjectWithID(IdOf(moved.Get()))) << Text();
    ASSERT_EQ(S_OK, elsewhere->AddRelation(nullptr, moved.Get(), kKsDocumentContainmentLink, 1)) << Text();
    ASSERT_EQ(S_OK, Wrap(sub.Get())->DeleteFSObjectWithID(IdOf(deeper.Get()))) << Text();
    ASSERT_EQ(S_OK, Wrap(rootFolder_.Get())->DeleteFSObjectWithID(IdOf(sub.Get()))) << Text();
  }
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  rootFolder_.Reset();
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(S_OK, section_->OpenObject(rootId, &rootFolder_)) << Text();
  BStr text;
  ASSERT_EQ(S_OK, section_->IdToString(subId, &text));
  ASSERT_EQ(S_OK, Wrap(rootFolder_.Get())->UnDeleteFSObject(text.Get())) << Text();
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  rootFolder_.Reset();
  ASSERT_NO_FATAL_FAILURE(Open());
  const struct {
    const char *what;
    GUID child;
    GUID link;
    GUID parent;
  } cases[] = {{"the folder", subId, kKsFolderContainmentLink, rootId},
               {"its sub-folder", deeperId, kKsFolderContainmentLink, subId},
               {"the sub-folder's document", docId, kKsDocumentContainmentLink, deeperId}};
  LONG parents = 0;
  ComPtr<IKSObject> moved;
  ASSERT_EQ(S_OK, section_->OpenObject(movedId, &moved)) << Text();
  ASSERT_EQ(S_OK, moved->GetParentCount(kKsDocumentContainmentLink, &parents)) << Text();
  EXPECT_EQ(1, parents) << "a document filed elsewhere stays there";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSObject> child, parent;
    ASSERT_EQ(S_OK, section_->OpenObject(c.child, &child)) << Text();
    ASSERT_EQ(S_OK, child->GetUniqueParent(c.link, &parent)) << Text();
    EXPECT_EQ(c.parent, GuidOf(parent.Get()));
  }
}

// Two documents of one name left a folder before it was deleted: the second cannot come back beside the first, and
// the undeletion fails whole, the folder and the first document staying deleted.
TEST_F(FolderCopyPurge, AnUndeletionThatFailsPartwayLeavesEverythingDeleted) {
  GUID subId{}, firstId{}, secondId{};
  const GUID rootId = GuidOf(rootFolder_.Get());
  {
    ComPtr<IKSObject> sub = FolderIn(rootFolder_.Get(), u"Sub");
    ComPtr<IKSObject> first = DocumentIn(sub.Get(), u"Spec");
    subId = GuidOf(sub.Get());
    firstId = GuidOf(first.Get());
  }
  const auto reopen = [&] {
    rootFolder_.Reset();
    Open();
    EXPECT_EQ(S_OK, section_->OpenObject(rootId, &rootFolder_)) << Text();
  };
  const auto object = [&](const GUID &id) {
    ComPtr<IKSObject> found;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &found)) << Text();
    return found;
  };
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(reopen());
  ASSERT_EQ(S_OK, Wrap(object(subId).Get())->DeleteFSObjectWithID(IdOf(object(firstId).Get()))) << Text();
  secondId = GuidOf(DocumentIn(object(subId).Get(), u"Spec").Get());
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(reopen());
  ASSERT_EQ(S_OK, Wrap(object(subId).Get())->DeleteFSObjectWithID(IdOf(object(secondId).Get()))) << Text();
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(reopen());
  ASSERT_EQ(S_OK, Wrap(rootFolder_.Get())->DeleteFSObjectWithID(IdOf(object(subId).Get()))) << Text();
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  ASSERT_NO_FATAL_FAILURE(reopen());
  BStr text;
  ASSERT_EQ(S_OK, section_->IdToString(subId, &text));
  EXPECT_EQ(KSEDM_E_FSOBJECTALREADYEXISTS, Wrap(rootFolder_.Get())->UnDeleteFSObject(text.Get())) << Text();
  EXPECT_EQ(KSOM_E_REVOKED, section_->Commit());
  ASSERT_NO_FATAL_FAILURE(reopen());
  for (const GUID &id : {subId, firstId, secondId}) {
    LONG folders = -1, documents = -1;
    ComPtr<IKSObject> item = object(id);
    ASSERT_TRUE(item);
    ASSERT_EQ(S_OK, item->GetParentCount(kKsFolderContainmentLink, &folders)) << Text();
    ASSERT_EQ(S_OK, item->GetParentCount(kKsDocumentContainmentLink, &documents)) << Text();
    EXPECT_EQ(0, folders + documents);
  }
}

// Only the folder a child was deleted from purges it.
TEST_F(FolderCopyPurge, AnotherFoldersDeletedChildIsNotPurgedHere) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSObject> b = FolderIn(rootFolder_.Get(), u"B");
  ComPtr<IKSObject> document = DocumentIn(b.Get(), u"Spec");
  const GUID id = GuidOf(document.Get());
  ASSERT_EQ(S_OK, Wrap(b.Get())->DeleteFSObjectWithID(IdOf(document.Get()))) << Text();
  ComPtr<IKSFSObject> model = Model(document.Get());
  EXPECT_EQ(E_INVALIDARG, Wrap(a.Get())->PurgeFSObject(model.Get(), nullptr));
  EXPECT_TRUE(Exists(id));
}

// F holds G (document 1) and documents 2 and 3. The purge reports the tree's count, then each object as it goes:
// G's document, G, F's documents, F.
TEST_F(FolderCopyPurge, ADeletedTreeIsCountedAndPurgedInWalkOrder) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSObject> f = FolderIn(a.Get(), u"F");
  ComPtr<IKSObject> g = FolderIn(f.Get(), u"G");
  std::vector<GUID> ids = {GuidOf(f.Get()), GuidOf(g.Get())};
  ids.push_back(GuidOf(DocumentIn(g.Get(), u"1").Get()));
  ids.push_back(GuidOf(DocumentIn(f.Get(), u"2").Get()));
  ids.push_back(GuidOf(DocumentIn(f.Get(), u"3").Get()));
  // The folder must be empty to be deleted: its link goes by the object layer, as a deletion without the rules.
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  ASSERT_EQ(S_OK, a->RemoveChild(f.Get(), kKsFolderContainmentLink)) << Text();
  ComPtr<IKSFolder> deleted = Wrap(f.Get());
  LONG total = -1, hidden = -1;
  RecordingProgress walk;
  ASSERT_EQ(S_OK, folder->IsSafeToPurgeFolder(deleted.Get(), &total, &hidden, &walk)) << Text();
  EXPECT_EQ(5, total);
  EXPECT_EQ(0, hidden);
  EXPECT_EQ((std::vector<LONG>{0, 1, 2, 3, 4, 5}), walk.positions);
  RecordingProgress purge;
  ComPtr<IKSFSObject> model;
  ASSERT_EQ(S_OK, deleted->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&model)));
  ASSERT_EQ(S_OK, folder->PurgeFSObject(model.Get(), &purge)) << Text();
  EXPECT_EQ(std::vector<LONG>{5}, purge.totals);
  EXPECT_EQ((std::vector<LONG>{1, 2, 3, 4, 5}), purge.positions);
  model.Reset();
  deleted.Reset();
  f.Reset();
  g.Reset();
  for (const GUID& id : ids) EXPECT_FALSE(Exists(id));
}

// A document of the deleted tree that another folder still holds is no part of the tree's to purge: the tree is
// reported unsafe and nothing of it is purged.
TEST_F(FolderCopyPurge, ATreeThatSharesADocumentWithALiveFolderIsNotPurged) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSObject> f = FolderIn(a.Get(), u"F");
  ComPtr<IKSObject> shared = DocumentIn(f.Get(), u"Shared");
  ComPtr<IKSObject> own = DocumentIn(f.Get(), u"Own");
  File(rootFolder_.Get(), shared.Get(), kKsDocumentContainmentLink);
  ASSERT_EQ(S_OK, a->RemoveChild(f.Get(), kKsFolderContainmentLink)) << Text();
  ComPtr<IKSFolder> folder = Wrap(a.Get());
  ComPtr<IKSFolder> deleted = Wrap(f.Get());
  LONG total = -1, hidden = -1;
  EXPECT_EQ(S_FALSE, folder->IsSafeToPurgeFolder(deleted.Get(), &total, &hidden, nullptr)) << Text();
  EXPECT_EQ(3, total);
  EXPECT_EQ(1, hidden);
  ComPtr<IKSFSObject> model;
  ASSERT_EQ(S_OK, deleted->QueryInterface(IID_IKSFSObject, reinterpret_cast<void**>(&model)));
  EXPECT_TRUE(FAILED(folder->PurgeFSObject(model.Get(), nullptr)));
  for (IKSObject* object : {f.Get(), shared.Get(), own.Get()}) EXPECT_TRUE(Exists(GuidOf(object)));
}

// A tree A { Sub { Drawing }, Spec, Notes } beside an empty Target, copied in a section of the user's own context
// (where copies are made).
class FolderTreeCopy : public FolderCopyPurge {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FolderCopyPurge::SetUp());
    // The vault's root context is nobody's: no work package hosts it.
    ASSERT_EQ(S_OK, section_->put_RootContextHostProgID(BStr(u"").Get())) << Text();
    {
      // Nothing of the first section may be held when the user's section takes over.
      ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
      ComPtr<IKSObject> sub = FolderIn(a.Get(), u"Sub");
      ComPtr<IKSObject> deep = FolderIn(sub.Get(), u"Deep");
      ComPtr<IKSObject> target = FolderIn(rootFolder_.Get(), u"Target");
      aId_ = GuidOf(a.Get());
      subId_ = GuidOf(sub.Get());
      deepId_ = GuidOf(deep.Get());
      targetId_ = GuidOf(target.Get());
    }
    ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
    // The documents are their creator's own, made in the user's context as new documents are, and released.
    for (auto [folder, name] : {std::pair{subId_, u"Drawing"}, std::pair{aId_, u"Spec"}, std::pair{aId_, u"Notes"}}) {
      ComPtr<IKSObject> document = NewRevisable(name);
      ASSERT_TRUE(document);
      ASSERT_NO_FATAL_FAILURE(File(Object(folder).Get(), document.Get(), kKsDocumentContainmentLink));
      ComPtr<IKSExtendedObject> extended;
      ASSERT_EQ(S_OK, document->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
      ASSERT_EQ(S_OK, extended->SetAttribute(0, 4, BStr(u"KSDocumentWorkFlowPropertySet._STATUS"),
                                             VariantValue(LONG{1}).Get()))
          << Text();
    }
    ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
  }
  // A new revisable document, as the user's context makes one.
  ComPtr<IKSObject> NewRevisable(const char16_t* name) {
    ComPtr<IKSMetaStore> metaStore;
    EXPECT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSClass> cls;
    EXPECT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &cls)) << Text();
    ComPtr<IUnknown> classObject;
    EXPECT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, cls.Get(), &classObject));
    ComPtr<IKSObject> classFace;
    EXPECT_EQ(S_OK, classObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&classFace)));
    GUID classId{};
    EXPECT_EQ(S_OK, classFace->GetID(&classId));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, extended_->CreateObjectEx(classId, 0x10, &object)) << Text();
    if (object) { EXPECT_EQ(S_OK, object->PutDisplayName(BStr(name))) << Text(); }
    return object;
  }
  ComPtr<IKSObject> Object(const GUID& id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    return object;
  }
  ComPtr<IKSFSObject> ModelOf(const GUID& id) { return Model(Object(id).Get()); }
  // The objects filed below folder, depth first, as "name" for a document and "name\" for a folder, each
  // folder's sub-folders before its documents.
  void Walk(IKSObject* folder, const std::u16string& prefix, std::vector<std::u16string>* names,
            std::vector<ComPtr<IKSObject>>* folders, std::vector<ComPtr<IKSObject>>* documents) {
    for (const GUID* link : {&kKsFolderContainmentLink, &kKsDocumentContainmentLink}) {
      ComPtr<IEnumKSLINK> links;
      ASSERT_EQ(S_OK, folder->EnumChildren(*link, &links)) << Text();
      std::vector<ComPtr<IKSObject>> children;
      KSLINK record{};
      ULONG fetched = 0;
      while (links->Next(1, &record, &fetched) == S_OK && fetched == 1) {
        children.push_back(Object(record.childId));
      }
      std::sort(children.begin(), children.end(),
                [](const auto& x, const auto& y) { return DisplayName(x.Get()) < DisplayName(y.Get()); });
      for (const auto& child : children) {
        const std::u16string name = prefix + DisplayName(child.Get());
        if (link == &kKsFolderContainmentLink) {
          names->push_back(name + u"\\");
          folders->push_back(child);
          Walk(child.Get(), name + u"\\", names, folders, documents);
        } else {
          names->push_back(name);
          documents->push_back(child);
        }
      }
    }
  }
  std::vector<std::u16string> Tree(IKSObject* folder) {
    std::vector<std::u16string> names;
    std::vector<ComPtr<IKSObject>> folders, documents;
    Walk(folder, u"", &names, &folders, &documents);
    return names;
  }
  // The workflow status and comment of a stored document, as its model object reads them.
  static std::pair<LONG, std::u16string> State(IKSObject* document) {
    ComPtr<IKSDocumentWorkFlow> workflow;
    ComPtr<IKSFSObject> model = Model(document);
    EXPECT_EQ(S_OK, model->QueryInterface(IID_IKSDocumentWorkFlow, reinterpret_cast<void**>(&workflow)));
    LONG status = -1;
    BStr comment;
    EXPECT_EQ(S_OK, workflow->get_Status(&status)) << Text();
    EXPECT_EQ(S_OK, workflow->get_Comment(&comment)) << Text();
    return {status, Str(comment)};
  }
  static std::pair<DATE, std::u16string> Creation(IKSObject* object) {
    ComPtr<IKSFSObject> model = Model(object);
    DATE created = -1;
    BStr creator;
    EXPECT_EQ(S_OK, model->get_Created(&created)) << Text();
    EXPECT_EQ(S_OK, model->get_CreatedBy(&creator)) << Text();
    return {created, Str(creator)};
  }

  GUID aId_{}, subId_{}, deepId_{}, targetId_{};
};

TEST_F(FolderTreeCopy, TheCopyHoldsTheTreeMadeAnewAndTheSourceStaysAsItWas) {
  const std::vector<std::u16string> tree{u"Sub\\", u"Sub\\Deep\\", u"Sub\\Drawing", u"Notes", u"Spec"};
  ASSERT_EQ(tree, Tree(Object(aId_).Get()));
  std::vector<std::u16string> names;
  std::vector<ComPtr<IKSObject>> sourceFolders, sourceDocuments;
  ASSERT_NO_FATAL_FAILURE(Walk(Object(aId_).Get(), u"", &names, &sourceFolders, &sourceDocuments));
  sourceFolders.push_back(Object(aId_));
  std::vector<std::pair<LONG, std::u16string>> sourceStates;
  for (const auto& document : sourceDocuments) sourceStates.push_back(State(document.Get()));

  ComPtr<IKSFSObject> copy;
  ASSERT_EQ(S_OK, ModelOf(aId_)->Copy(ModelOf(targetId_).Get(), &copy)) << Text();
  ASSERT_TRUE(copy);
  VARIANT_BOOL isFolder = VARIANT_FALSE;
  EXPECT_EQ(S_OK, copy->get_IsFolder(&isFolder));
  EXPECT_EQ(VARIANT_TRUE, isFolder);
  BStr path, copyId;
  EXPECT_EQ(S_OK, copy->get_Path(&path)) << Text();
  EXPECT_EQ(u"\\Target\\A", Str(path));
  EXPECT_EQ(S_OK, copy->get_ID(&copyId)) << Text();
  EXPECT_NE(Str(IdOf(Object(aId_).Get())), Str(copyId));
  ComPtr<IKSObject> copied;
  ASSERT_EQ(S_OK, Object(targetId_)->GetUniqueChild(kKsFolderContainmentLink, &copied)) << Text();
  std::vector<ComPtr<IKSObject>> folders, documents;
  names.clear();
  ASSERT_NO_FATAL_FAILURE(Walk(copied.Get(), u"", &names, &folders, &documents));
  EXPECT_EQ(tree, names);
  // Every folder of the copy is stamped as made now by the copying user; every document starts as the user's
  // change with the comment of a copy.
  folders.push_back(copied);
  for (const auto& folder : folders) {
    const auto [created, creator] = Creation(folder.Get());
    EXPECT_NE(0.0, created) << WideToUtf8(DisplayName(folder.Get()));
    EXPECT_EQ(User(), creator);
  }
  ASSERT_EQ(3u, documents.size());
  for (const auto& document : documents) {
    const auto [status, comment] = State(document.Get());
    EXPECT_TRUE(status == edm::kWfUnderChange || status == edm::kWfQuickChange) << status;
    EXPECT_EQ(u"Existing document copied", comment);
    EXPECT_EQ(User(), Creation(document.Get()).second);
    for (const auto& source : sourceDocuments) EXPECT_NE(GuidOf(source.Get()), GuidOf(document.Get()));
  }
  // The source is where and as it was: its tree, its folders never stamped, its documents' states.
  ASSERT_EQ(S_OK, section_->Commit()) << Text();
  EXPECT_EQ(tree, Tree(Object(aId_).Get()));
  for (const auto& folder : sourceFolders) EXPECT_EQ(0.0, Creation(folder.Get()).first);
  for (size_t i = 0; i < sourceDocuments.size(); ++i) EXPECT_EQ(sourceStates[i], State(sourceDocuments[i].Get()));
}

// A copy into the folder's own parent is named as a copy; the folder's copy with contents is the same tree.
TEST_F(FolderTreeCopy, CopiesBesideTheFolderAndWithContentsHoldTheTree) {
  ComPtr<IKSFSObject> beside;
  ASSERT_EQ(S_OK, ModelOf(aId_)->Copy(Model(rootFolder_.Get()).Get(), &beside)) << Text();
  BStr name;
  EXPECT_EQ(S_OK, beside->get_DisplayName(&name));
  EXPECT_EQ(u"Copy of A", Str(name));
  ComPtr<IKSFolder> folder = Wrap(Object(aId_).Get()), target = Wrap(Object(targetId_).Get());
  ComPtr<IKSFolder> plans;
  ASSERT_EQ(S_OK, folder->MakeCopy(target.Get(), BStr(u"Plans").Get(), VARIANT_FALSE, VARIANT_TRUE, &plans))
      << Text();
  ComPtr<IKSObject> copied;
  ASSERT_EQ(S_OK, Object(targetId_)->GetUniqueChild(kKsFolderContainmentLink, &copied)) << Text();
  EXPECT_EQ(u"Plans", DisplayName(copied.Get()));
  const std::vector<std::u16string> tree{u"Sub\\", u"Sub\\Deep\\", u"Sub\\Drawing", u"Notes", u"Spec"};
  EXPECT_EQ(tree, Tree(copied.Get()));
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
}

// A copy the target cannot take is refused before anything is made: the copy into the folder itself or a folder
// below it, one onto a taken name (no other name is chosen for a folder), and one outside a user context.
TEST_F(FolderTreeCopy, ACopyTheTargetCannotTakeMakesNothing) {
  ComPtr<IKSObject> a = Object(aId_);
  FolderIn(Object(targetId_).Get(), u"A");
  const struct {
    const char* label;
    GUID target;
    HRESULT result;
  } cases[] = {{"itself", aId_, KSEDM_E_CANNOTCOPYTOSELFCHILD},
               {"its sub-folder", subId_, KSEDM_E_CANNOTCOPYTOSELFCHILD},
               {"a folder further below", deepId_, KSEDM_E_CANNOTCOPYTOSELFCHILD},
               {"a taken name", targetId_, KSEDM_E_FSOBJECTALREADYEXISTS}};
  for (const auto& c : cases) {
    const LONG before = Children(Object(c.target).Get(), kKsFolderContainmentLink);
    ComPtr<IKSFSObject> copy;
    EXPECT_EQ(c.result, ModelOf(aId_)->Copy(ModelOf(c.target).Get(), &copy)) << c.label;
    EXPECT_FALSE(copy) << c.label;
    EXPECT_EQ(before, Children(Object(c.target).Get(), kKsFolderContainmentLink)) << c.label;
  }
  EXPECT_EQ((std::vector<std::u16string>{u"Sub\\", u"Sub\\Deep\\", u"Sub\\Drawing", u"Notes", u"Spec"}),
            Tree(a.Get()));
  EXPECT_EQ(E_INVALIDARG, ModelOf(aId_)->Copy(ModelOf(targetId_).Get(), nullptr));
  // Nothing half-made is held back: the section's work commits.
  EXPECT_EQ(S_OK, section_->Commit()) << Text();
  a.Reset();
  rootFolder_.Reset();
  // Outside a user context no copy is made.
  ASSERT_NO_FATAL_FAILURE(Open());
  ComPtr<IKSFSObject> copy;
  EXPECT_EQ(KSOM_E_NOTINTHISCONTEXT, ModelOf(aId_)->Copy(ModelOf(targetId_).Get(), &copy));
  EXPECT_FALSE(copy);
}

}  // namespace
