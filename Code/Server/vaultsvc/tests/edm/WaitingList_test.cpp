// Waiting lists: the list keeps its documents in order and each listed document's priority and the owner's count
// follow every change (add, take, remove, move); documents that are not released or created cannot wait; a
// document deleted from its folder leaves its list; a made list is the document's one list; and an account that
// may only view the owner reads the list but cannot change it.
#include "environment/CKSEDMEnvironment.h"
#include "folder/CKSFolder.h"
#include "waitinglist/CKSWaitingList.h"
#include "DocRefTestModel.h"
#include "EdmAccountsTest.h"
#include "edm/KsNowAsDate.h"
#include "selection/KsSelectionClasses.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomRoleSecurity.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsEnvironment.h>
#include <vaultsvc/KsedmRepository.h>
#include <vaultsvc/KsFolder.h>
#include <vaultsvc/KsWaitingList.h>

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

class WaitingListModelTest : public DocRefModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocRefModelTest::SetUp());
    Register(&edm::CKSWaitingList::CreateClassInstance, kKsWaitingListClassId);
    Register(&edm::CKSEDMEnvironment::CreateInstance, CLSID_KSEDMEnvironment);
    edm::KsRegisterSelectionClasses(cookies_);  // the list's column set, made by the registration
  }

  // The owner's waiting list, made when missing.
  ComPtr<IKSWaitingList> ListOf(IKSDocument* owner) {
    ComPtr<IDispatch> made;
    EXPECT_EQ(S_OK, owner->CreateWaitingList(&made)) << Text();
    ComPtr<IKSWaitingList> list;
    if (made) made->QueryInterface(IID_IKSWaitingList, reinterpret_cast<void**>(&list));
    return list;
  }
  static LONG Priority(IKSDocument* document) {
    LONG priority = -2;
    EXPECT_EQ(S_OK, document->get_WaitingPCPriority(&priority));
    return priority;
  }
  // The owner's stored count of waiting documents (-1 while unset).
  static LONG WaitingCount(IKSDocument* owner) {
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, owner->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    ComPtr<IKSExtendedObject> object;
    EXPECT_EQ(S_OK, bound->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&object)));
    VariantValue count;
    EXPECT_EQ(S_OK, object->GetAttribute(BStr(u"KSDocumentPropertySet._NUMOFWAITINGPCS"), count.Ptr())) << Text();
    return count.Type() == VT_I4 ? count.Get().lVal : -1;
  }
  // The display names of the listed documents, in the list's order.
  static std::vector<std::u16string> Listed(IKSWaitingList* list) {
    ComPtr<IDispatch> documents;
    EXPECT_EQ(S_OK, list->get_Documents(&documents)) << Text();
    return documents ? Names(documents.Get()) : std::vector<std::u16string>{};
  }
  static HRESULT Add(IKSWaitingList* list, IKSDocument* document) {
    ComPtr<IDispatch> face;
    document->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&face));
    return list->Add(face.Get());
  }
  static VariantValue Key(IKSDocument* document) { return VariantValue(IdOf(document).c_str()); }
  // Makes the work so far durable (a section commits when it ends) and goes on in a new section with the root
  // folder: a list is made in a section of its own, which sees only what was committed.
  void Reopen() {
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    rootFolder_.Reset();
    ASSERT_NO_FATAL_FAILURE(Open());
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ASSERT_EQ(S_OK, root->GetUniqueChild(kKsRootFolderLink, &rootFolder_)) << Text();
  }
  // The document with that ID in the current section, as its model object.
  ComPtr<IKSDocument> Reopened(const GUID& id) {
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    ComPtr<IKSDocument> document;
    if (object) { EXPECT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object.Get(), &document)) << Text(); }
    return document;
  }
  static GUID GuidOf(IKSDocument* document) {
    ComPtr<IPersistKSObject> persist;
    EXPECT_EQ(S_OK, document->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object)));
    GUID id{};
    EXPECT_EQ(S_OK, object->GetID(&id));
    return id;
  }
};

// Three documents wait on an owner: O owns the list, A, B and C wait in that order.
class WaitingList : public WaitingListModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WaitingListModelTest::SetUp());
    std::vector<GUID> ids;
    for (const char16_t* name : {u"O", u"A", u"B", u"C"}) ids.push_back(GuidOf(Doc(name).Get()));
    ASSERT_NO_FATAL_FAILURE(Reopen());
    owner_ = Reopened(ids[0]);
    for (size_t i = 1; i < ids.size(); ++i) waiting_.push_back(Reopened(ids[i]));
    list_ = ListOf(owner_.Get());
    ASSERT_TRUE(list_);
    ASSERT_NO_FATAL_FAILURE(Refill());
  }
  // Empties the list and lists A, B and C again.
  void Refill() {
    LONG count = 0;
    ASSERT_EQ(S_OK, list_->get_Count(&count));
    VariantValue first(LONG{0});
    for (; count > 0; --count) ASSERT_EQ(S_OK, list_->Remove(first.Get())) << Text();
    for (auto& document : waiting_) ASSERT_EQ(S_OK, Add(list_.Get(), document.Get())) << Text();
  }
  void TearDown() override {
    list_.Reset();
    waiting_.clear();
    owner_.Reset();
    WaitingListModelTest::TearDown();
  }
  std::vector<LONG> Priorities() {
    std::vector<LONG> priorities;
    for (auto& document : waiting_) priorities.push_back(Priority(document.Get()));
    return priorities;
  }

  ComPtr<IKSDocument> owner_;
  std::vector<ComPtr<IKSDocument>> waiting_;
  ComPtr<IKSWaitingList> list_;
};

TEST_F(WaitingList, AddedDocumentsArePrioritisedInOrderAndCountedOnTheOwner) {
  EXPECT_EQ((std::vector<std::u16string>{u"A", u"B", u"C"}), Listed(list_.Get()));
  EXPECT_EQ((std::vector<LONG>{1, 2, 3}), Priorities());
  EXPECT_EQ(3, WaitingCount(owner_.Get()));
  LONG count = 0;
  EXPECT_EQ(S_OK, list_->get_Count(&count));
  EXPECT_EQ(3, count);
  LONG position = 0;
  VariantValue b = Key(waiting_[1].Get());
  EXPECT_EQ(S_OK, list_->PositionOf(b.Get(), &position)) << Text();
  EXPECT_EQ(2, position);
  ComPtr<IDispatch> owner;
  ASSERT_EQ(S_OK, list_->get_Owner(&owner)) << Text();
  ComPtr<IKSDocument> typed;
  ASSERT_EQ(S_OK, owner->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&typed)));
  EXPECT_EQ(IdOf(owner_.Get()), IdOf(typed.Get()));
}

TEST_F(WaitingList, TakingTheFirstRenumbersTheRestAndClearsItsPriority) {
  ComPtr<IDispatch> taken;
  ASSERT_EQ(S_OK, list_->TakeFirst(&taken)) << Text();
  ComPtr<IKSDocument> typed;
  ASSERT_EQ(S_OK, taken->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&typed)));
  EXPECT_EQ(IdOf(waiting_[0].Get()), IdOf(typed.Get()));
  EXPECT_EQ((std::vector<LONG>{-1, 1, 2}), Priorities());
  EXPECT_EQ(2, WaitingCount(owner_.Get()));
  EXPECT_EQ((std::vector<std::u16string>{u"B", u"C"}), Listed(list_.Get()));
}

// Each change by key: the documents that stay carry 1..n in list order, the owner n.
TEST_F(WaitingList, RemovingAndMovingByKeyRenumbers) {
  struct Case {
    const char* what;
    int document;  // the key names this document (by ID text) or, below 0, the position -document - 1
    bool move;
    ULONG to;
    std::vector<std::u16string> listed;
    std::vector<LONG> priorities;
  };
  const Case cases[] = {
      {"remove the middle by ID", 1, false, 0, {u"A", u"C"}, {1, -1, 2}},
      {"remove the last by position", -3, false, 0, {u"A", u"B"}, {1, 2, -1}},
      {"move the last to the front", 2, true, 0, {u"C", u"A", u"B"}, {2, 3, 1}},
      {"move the first to the end", -1, true, 2, {u"B", u"C", u"A"}, {3, 1, 2}},
      {"move onto its own place", 1, true, 1, {u"A", u"B", u"C"}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Refill());
    VariantValue key = c.document >= 0 ? Key(waiting_[c.document].Get()) : VariantValue(LONG{-c.document - 1});
    HRESULT hr = c.move ? list_->Move(key.Get(), c.to) : list_->Remove(key.Get());
    ASSERT_EQ(S_OK, hr) << Text();
    EXPECT_EQ(c.listed, Listed(list_.Get()));
    EXPECT_EQ(c.priorities, Priorities());
    EXPECT_EQ(static_cast<LONG>(c.listed.size()), WaitingCount(owner_.Get()));
  }
}

TEST_F(WaitingList, KeysTheListDoesNotHoldAreRefused) {
  ComPtr<IKSDocument> outside = Doc(u"Outside");
  VariantValue key = Key(outside.Get());
  EXPECT_EQ(E_INVALIDARG, list_->Remove(key.Get()));
  EXPECT_EQ(E_INVALIDARG, list_->Move(key.Get(), 0));
  VariantValue first(LONG{0});
  EXPECT_EQ(E_INVALIDARG, list_->Move(first.Get(), 3));  // beyond the last place
  EXPECT_EQ((std::vector<std::u16string>{u"A", u"B", u"C"}), Listed(list_.Get()));
  EXPECT_EQ((std::vector<LONG>{1, 2, 3}), Priorities());
  EXPECT_EQ(0, Revoked());  // refused before anything changed
}

TEST_F(WaitingList, OnlyReleasedOrCreatedDocumentsMayWait) {
  struct Case {
    LONG status;
    HRESULT expected;
  };
  for (const Case& c : {Case{2, E_INVALIDARG}, Case{8, E_INVALIDARG}, Case{1024, S_OK}, Case{1, S_OK}}) {
    SCOPED_TRACE(c.status);
    ComPtr<IKSDocument> document = Doc(u"D");
    ComPtr<IPersistKSObject> persist;
    ASSERT_EQ(S_OK, document->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist)));
    ComPtr<IUnknown> bound;
    ASSERT_EQ(S_OK, persist->GetPersistentObject(&bound));
    ComPtr<IKSExtendedObject> object;
    ASSERT_EQ(S_OK, bound->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&object)));
    ASSERT_EQ(S_OK, object->SetAttribute(1, 2, BStr(u"KSDocumentWorkFlowPropertySet._STATUS"),
                                         VariantValue(c.status).Get()))
        << Text();
    LONG before = 0;
    ASSERT_EQ(S_OK, list_->get_Count(&before));
    EXPECT_EQ(c.expected, Add(list_.Get(), document.Get()));
    LONG after = 0;
    ASSERT_EQ(S_OK, list_->get_Count(&after));
    EXPECT_EQ(before + (c.expected == S_OK ? 1 : 0), after);
    EXPECT_EQ(c.expected == S_OK ? after : -1, Priority(document.Get()));
  }
}

TEST_F(WaitingList, ChangesStampTheListAndStampsDefaultToNowAndTheUser) {
  DATE modified = 0;
  ASSERT_EQ(S_OK, list_->get_Modified(&modified));
  EXPECT_GT(modified, 0);
  BStr by;
  ASSERT_EQ(S_OK, list_->get_ModifiedBy(&by));
  EXPECT_EQ(User(), Str(by));
  ASSERT_EQ(S_OK, list_->put_Modified(1000.0));
  ASSERT_EQ(S_OK, list_->put_ModifiedBy(BStr(u"someone")));
  const DATE before = edm::KsNowAsDate();
  ASSERT_EQ(S_OK, list_->put_Modified(0));
  ASSERT_EQ(S_OK, list_->put_ModifiedBy(BStr(u"")));
  ASSERT_EQ(S_OK, list_->get_Modified(&modified));
  EXPECT_GT(modified, before);
  ASSERT_EQ(S_OK, list_->get_ModifiedBy(&by));
  EXPECT_EQ(User(), Str(by));
  BStr createdBy;
  ASSERT_EQ(S_OK, list_->get_CreatedBy(&createdBy));
  EXPECT_EQ(User(), Str(createdBy));
  DATE created = 0;
  ASSERT_EQ(S_OK, list_->get_Created(&created));
  EXPECT_GT(created, 0);
}

TEST_F(WaitingList, TheSinkAllowsChangesAndAFailedRenumberingFailsTheEvent) {
  ComPtr<IKSEventSinkHost> sink;
  ASSERT_EQ(S_OK, list_->QueryInterface(IID_IKSEventSinkHost, reinterpret_cast<void**>(&sink)));
  VariantValue item(LONG{0});
  VARIANT_BOOL allowed = VARIANT_FALSE;
  EXPECT_EQ(S_OK, sink->BeforeAdd(0, item.Ptr(), &allowed));
  EXPECT_EQ(VARIANT_TRUE, allowed);
  allowed = VARIANT_FALSE;
  EXPECT_EQ(S_OK, sink->BeforeRemove(0, item.Ptr(), &allowed));
  EXPECT_EQ(VARIANT_TRUE, allowed);
  EXPECT_EQ(E_NOTIMPL, sink->AfterAdd(0, item.Ptr(), 0));
  EXPECT_EQ(E_NOTIMPL, sink->AfterRemove(0, item.Ptr()));
  // An added item that is no document cannot be numbered: the event fails, and with it the change.
  ComPtr<IUnknown> folder;
  ASSERT_EQ(S_OK, rootFolder_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&folder)));
  EXPECT_TRUE(FAILED(sink->ItemAdded(0, 0, IID_IUnknown, folder.Get())));
  // A move renumbers from its first changed place; a place below the list fails.
  VariantValue to(LONG{-1});
  EXPECT_EQ(E_INVALIDARG, sink->ItemMoved(0, item.Ptr(), 0, to.Ptr()));
  ASSERT_EQ(S_OK, waiting_[0]->put_WaitingPCPriority(7));
  VariantValue last(LONG{2});
  EXPECT_EQ(S_OK, sink->ItemMoved(0, item.Ptr(), 0, last.Ptr())) << Text();
  EXPECT_EQ((std::vector<LONG>{1, 2, 3}), Priorities());
}

TEST_F(WaitingList, ADeletedDocumentLeavesItsList) {
  ComPtr<IKSFolder> folder;
  ASSERT_EQ(S_OK, edm::CKSFolder::WrapObject(nullptr, rootFolder_.Get(), &folder)) << Text();
  ASSERT_EQ(S_OK, folder->DeleteFSObjectWithID(BStr(IdOf(waiting_[0].Get()).c_str()))) << Text();
  EXPECT_EQ(-1, Priority(waiting_[0].Get()));
  EXPECT_EQ((std::vector<std::u16string>{u"B", u"C"}), Listed(list_.Get()));
  EXPECT_EQ(2, WaitingCount(owner_.Get()));
  // A document on no list is deleted as before.
  ComPtr<IKSDocument> alone = Doc(u"Alone");
  EXPECT_EQ(S_OK, folder->DeleteFSObjectWithID(BStr(IdOf(alone.Get()).c_str()))) << Text();
  EXPECT_EQ(2, WaitingCount(owner_.Get()));
}

TEST_F(WaitingList, ADocumentOwnsOneListAndAWaitingDocumentNone) {
  ComPtr<IKSWaitingList> again = ListOf(owner_.Get());
  ASSERT_TRUE(again);
  BStr first, second;
  ASSERT_EQ(S_OK, list_->get_ID(&first));
  ASSERT_EQ(S_OK, again->get_ID(&second));
  EXPECT_EQ(Str(first), Str(second));
  ComPtr<IDispatch> read;
  ASSERT_EQ(S_OK, owner_->get_WaitingList(&read)) << Text();
  EXPECT_EQ(KSEDM_E_NOWAITINGLIST, waiting_[1]->get_WaitingList(read.ReleaseAndGetAddressOf()));
  EXPECT_EQ(CV_HR(0x8004212E), waiting_[1]->CreateWaitingList(read.ReleaseAndGetAddressOf()));
  BStr name;
  ASSERT_EQ(S_OK, list_->get_Name(&name));
  EXPECT_EQ(0u, Str(name).rfind(u"WaitingList", 0)) << WideToUtf8(Str(name));
  ASSERT_EQ(S_OK, list_->get_DisplayName(&name));
  EXPECT_EQ(u"Waiting List", Str(name));
  EXPECT_EQ(S_FALSE, list_->put_DisplayName(BStr(u"Waiting List")));
}

// The list is made in a transaction of its own, which sees only committed work: a document made in the caller's
// open transaction gets none, and nothing of a list is left behind.
TEST_F(WaitingListModelTest, ADocumentNotYetCommittedGetsNoList) {
  ComPtr<IKSDocument> fresh = Doc(u"Fresh");
  ComPtr<IDispatch> list;
  EXPECT_TRUE(FAILED(fresh->CreateWaitingList(&list)));
  EXPECT_FALSE(list);
  EXPECT_EQ(KSEDM_E_NOWAITINGLIST, fresh->get_WaitingList(&list));
  EXPECT_EQ(0, Revoked());
}

TEST_F(WaitingListModelTest, AnUnboundListAnswersNotInitialized) {
  ComPtr<IKSWaitingList> list;
  ASSERT_EQ(S_OK, edm::CKSWaitingList::CreateClassInstance(nullptr, IID_IKSWaitingList,
                                                           reinterpret_cast<void**>(&list)));
  LONG count = 0;
  EXPECT_EQ(KSEDM_E_WAITINGLISTNOTINITIALIZED, list->get_Count(&count));
  EXPECT_EQ(KSEDM_E_WAITINGLISTNOTINITIALIZED, list->put_Modified(0));
  VariantValue key(LONG{0});
  EXPECT_EQ(KSEDM_E_WAITINGLISTNOTINITIALIZED, list->Remove(key.Get()));
  EXPECT_EQ(E_POINTER, list->get_Count(nullptr));
}

}  // namespace

namespace {

// The owner O, with A on its list, in a folder that holds the role assignments of its documents: alice and bob may
// both view and edit the documents, but only alice's role carries the privilege to change a waiting list.
class WaitingListRights : public EdmAccountsTest<WaitingListModelTest> {
 protected:
  static constexpr char16_t kBothEdit[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;GA;;;S-1-22-1-{1})";
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    ComPtr<IKSObject> folder = FolderIn(rootFolder_.Get(), u"Secured");
    for (size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(S_OK, DocumentIn(folder.Get(), std::u16string(1, u"OAB"[i]).c_str())->GetID(&ids_[i])) << Text();
    }
    folder.Reset();
    ASSERT_NO_FATAL_FAILURE(Reopen());
    {
      ComPtr<IKSDocument> owner = Reopened(ids_[0]), a = Reopened(ids_[1]);
      ComPtr<IKSWaitingList> list = ListOf(owner.Get());
      ASSERT_TRUE(list);
      ASSERT_EQ(S_OK, Add(list.Get(), a.Get())) << Text();
    }
    ASSERT_NO_FATAL_FAILURE(Reopen());
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSMetaStore2> switches;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches)));
    ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_TRUE)) << Text();
    ComPtr<IKSClass> folderClass;
    ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSFolder"), &folderClass)) << Text();
    ComPtr<IKSRoleBasedSecuredClass> secured;
    ASSERT_EQ(S_OK, folderClass->QueryInterface(IID_IKSRoleBasedSecuredClass, reinterpret_cast<void**>(&secured)));
    ASSERT_EQ(S_OK, secured->put_IsEnclosure(VARIANT_TRUE)) << Text();
    ComPtr<IKSObject> root;
    ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
    ASSERT_EQ(S_OK, rootFolder_->FindChildByDisplayName(kKsFolderContainmentLink, BStr(u"Secured"), &folder))
        << Text();
    std::vector<ComPtr<IKSObject>> objects{root, rootFolder_, folder};
    for (const GUID& id : ids_) {
      objects.emplace_back();
      ASSERT_EQ(S_OK, section_->OpenObject(id, &objects.back())) << Text();
    }
    ComPtr<IKSObject> list;
    ASSERT_EQ(S_OK, objects[3]->GetUniqueChild(kKsWaitingListOwnerLink, &list)) << Text();
    objects.push_back(list);
    for (auto& object : objects) ASSERT_EQ(S_OK, PutDescriptor(object.Get(), kBothEdit)) << Text();
    ASSERT_NO_FATAL_FAILURE(AssignRoles(metaStore.Get(), folder.Get()));
    ASSERT_EQ(S_OK, section_->Commit()) << Text();
    objects.clear();
    list.Reset();
    root.Reset();
    folder.Reset();
    secured.Reset();
    folderClass.Reset();
    switches.Reset();
    metaStore.Reset();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();  // the work is committed when the section ends
  }
  // A role "Changers" that may change waiting lists for alice and a role "Readers" that lists the folder only for
  // bob.
  void AssignRoles(IKSMetaStore* metaStore, IKSObject* folder) {
    ComPtr<IKSRoleBasedSecurityDefinition> definition;
    ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSRoleBasedSecurityDefinition,
                                              reinterpret_cast<void**>(&definition)));
    ComPtr<IKSObject> store = MetaStoreObject();
    ComPtr<IKSRoleBasedEnclosure> enclosure;
    ASSERT_EQ(S_OK, folder->QueryInterface(IID_IKSRoleBasedEnclosure, reinterpret_cast<void**>(&enclosure)));
    ComPtr<IKSSection> aliceSection = SectionOf(kTestAlice);
    ASSERT_TRUE(aliceSection);
    BStr alice;
    ASSERT_EQ(S_OK, aliceSection->get_User(&alice));
    aliceSection.Reset();
    const std::u16string prefix(alice.View().substr(0, alice.View().find(u'\\') + 1));
    for (auto [role, who, grants] : {std::tuple{u"Changers", u"alice", true}, std::tuple{u"Readers", u"bob", false}}) {
      ComPtr<IKSUserRole> made;
      ASSERT_EQ(S_OK, definition->CreateUserRole(BStr(role), BStr(role), &made)) << Text();
      ComPtr<IPersistKSObject> rolePersist;
      ASSERT_EQ(S_OK, made->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&rolePersist)));
      ComPtr<IUnknown> roleBound;
      ASSERT_EQ(S_OK, rolePersist->GetPersistentObject(&roleBound));
      ComPtr<IKSObject> roleObject;
      ASSERT_EQ(S_OK, roleBound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&roleObject)));
      for (const char16_t* name : {u"_ENCLOSURE_LISTCONTENT", u"_DOCUMENT_CHANGE_WAITING_LIST"}) {
        if (!grants && std::u16string_view(name) != u"_ENCLOSURE_LISTCONTENT") break;
        ComPtr<IKSObject> privilege;
        ASSERT_EQ(S_OK, store->FindChildByInternalName(kKsPrivilegesLink, BStr(name), &privilege)) << Text();
        ASSERT_EQ(S_OK, roleObject->AddRelation(nullptr, privilege.Get(), kKsRoleGrantLink, 0)) << Text();
      }
      ComPtr<IDispatch> roleDispatch, assignment;
      ASSERT_EQ(S_OK, made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&roleDispatch)));
      ASSERT_EQ(S_OK, enclosure->AddAssignment(BStr((prefix + who).c_str()).Get(), roleDispatch.Get(), &assignment))
          << Text();
    }
  }
  struct Opened {
    ComPtr<IKSSection> section;
    ComPtr<IKSDocument> owner, a, b;
    ComPtr<IKSWaitingList> list;  // the owner's, when it has one
  };
  Opened OpenAs(uid_t uid) {
    Opened opened;
    opened.section = SectionOf(uid);
    if (!opened.section) return opened;
    ComPtr<IKSDocument>* faces[] = {std::addressof(opened.owner), std::addressof(opened.a), std::addressof(opened.b)};
    for (size_t i = 0; i < 3; ++i) {
      ComPtr<IKSObject> object;
      EXPECT_EQ(S_OK, opened.section->OpenObject(ids_[i], &object)) << Text();
      if (object) { EXPECT_EQ(S_OK, edm::CKSDocument::CreateInstance(nullptr, object.Get(), &*faces[i])) << Text(); }
    }
    ComPtr<IDispatch> list;
    if (opened.owner && SUCCEEDED(opened.owner->get_WaitingList(&list))) {
      list->QueryInterface(IID_IKSWaitingList, reinterpret_cast<void**>(&opened.list));
    }
    return opened;
  }

  GUID ids_[3]{};
};

TEST_F(WaitingListRights, AViewerReadsTheListButCannotChangeIt) {
  Opened bob = OpenAs(kTestBob);
  ASSERT_TRUE(bob.list);
  LONG count = 0;
  EXPECT_EQ(S_OK, KsTestCallAs(kTestBob, [&] { return bob.list->get_Count(&count); })) << Text();
  EXPECT_EQ(1, count);
  LONG position = 0;
  VariantValue a = Key(bob.a.Get()), first(LONG{0});
  EXPECT_EQ(S_OK, KsTestCallAs(kTestBob, [&] { return bob.list->PositionOf(a.Get(), &position); })) << Text();
  EXPECT_EQ(1, position);
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] { return Add(bob.list.Get(), bob.b.Get()); }));
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] { return bob.list->Remove(a.Get()); }));
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] { return bob.list->Move(first.Get(), 0); }));
  ComPtr<IDispatch> taken;
  EXPECT_EQ(E_ACCESSDENIED, KsTestCallAs(kTestBob, [&] { return bob.list->TakeFirst(&taken); }));
  bob.section->Commit();
  bob = Opened{};
  Opened alice = OpenAs(kTestAlice);
  ASSERT_TRUE(alice.list);
  EXPECT_EQ((std::vector<std::u16string>{u"A"}), Listed(alice.list.Get()));
  EXPECT_EQ(S_OK, KsTestCallAs(kTestAlice, [&] { return Add(alice.list.Get(), alice.b.Get()); })) << Text();
  EXPECT_EQ(2, Priority(alice.b.Get()));
}

}  // namespace
