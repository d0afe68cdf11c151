// The repository as the listener of its section's events: the names of documents and folders stay unique in their
// folder, new unnamed ones filed into a folder get a free default name, and moves into a folder holding the name
// are refused; other classes, properties and links pass. On a real section, the repository bound to it.
#include "repository/CKSDocumentRepository.h"
#include "EdmModelTest.h"
#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"

#include <objsrv/KsomErrors.h>

#include <gtest/gtest.h>

namespace {

constexpr HRESULT kTaken = KSEDM_E_FSOBJECTALREADYEXISTS;

class EdmRepositoryEventsTest : public EdmModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmModelTest::SetUp());
    // The classes stand for the model's folders and documents, as their wrappers' class IDs say.
    ASSERT_EQ(S_OK, folderClass_->put_ProgID(BStr(u"{87CB6C04-B4AD-11D0-A75C-002018345407}"))) << Text();
    ASSERT_EQ(S_OK, documentClass_->put_ProgID(BStr(u"{87CB6C03-B4AD-11D0-A75C-002018345407}"))) << Text();
    ASSERT_EQ(S_OK, metaStore_->AddClass(BStr(u"KSWorkList"), &otherClass_)) << Text();
    ASSERT_EQ(S_OK, otherClass_->put_ProgID(BStr(u"{87CB6C13-B4AD-11D0-A75C-002018345407}"))) << Text();
    folder_ = NewFolder(u"Plans");
    alpha_ = NewDocument(u"Alpha");
    beta_ = NewDocument(u"Beta");
    sub_ = NewFolder(u"Sub");
    ASSERT_EQ(S_OK, folder_->AddRelation(nullptr, alpha_.Get(), kKsDocumentContainmentLink, 0)) << Text();
    ASSERT_EQ(S_OK, folder_->AddRelation(nullptr, beta_.Get(), kKsDocumentContainmentLink, 0)) << Text();
    ASSERT_EQ(S_OK, folder_->AddRelation(nullptr, sub_.Get(), kKsFolderContainmentLink, 0)) << Text();
    repository_.Attach(new CKSDocumentRepository(nullptr));
    ComPtr<IPersistKSSection> persist;
    ASSERT_EQ(S_OK, repository_->QueryInterface(IID_IPersistKSSection, reinterpret_cast<void**>(&persist)));
    ASSERT_EQ(S_OK, persist->InitializeSection(section_.Get()));
    ASSERT_EQ(S_OK, repository_->QueryInterface(IID_IKSSectionEventSinkHost, reinterpret_cast<void**>(&sink_)));
  }
  void TearDown() override {
    sink_.Reset();
    repository_.Reset();
    alpha_.Reset();
    beta_.Reset();
    sub_.Reset();
    folder_.Reset();
    otherClass_.Reset();
    EdmModelTest::TearDown();
  }
  HRESULT SetName(IKSObject* object, const char16_t* property, const VARIANT& value) {
    return sink_->BeforeSetAttribute(object, 1, property, const_cast<VARIANT*>(&value));
  }
  ComPtr<IKSClass> otherClass_;
  ComPtr<IKSObject> folder_, alpha_, beta_, sub_;
  ComPtr<CKSDocumentRepository> repository_;
  ComPtr<IKSSectionEventSinkHost> sink_;
};

TEST_F(EdmRepositoryEventsTest, ADisplayNameMustBeFreeAmongTheDocumentsAndFoldersOfItsFolder) {
  const struct Case {
    const char* what;
    const char16_t* property;
    VariantValue value;
    HRESULT expected;
  } cases[] = {
      {"another document's name", u"CommonPropertySet._DISPLAYNAME", VariantValue(u"Beta"), kTaken},
      {"the property named in other case", u"commonpropertyset._displayname", VariantValue(u"beta"), kTaken},
      {"a sub-folder's name", u"CommonPropertySet._DISPLAYNAME", VariantValue(u"Sub"), kTaken},
      {"a free name", u"CommonPropertySet._DISPLAYNAME", VariantValue(u"Gamma"), S_OK},
      {"another property", u"CommonPropertySet._COMMENT", VariantValue(u"Beta"), S_OK},
      {"a value that is no text", u"CommonPropertySet._DISPLAYNAME", VariantValue(LONG{7}), S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, SetName(alpha_.Get(), c.property, c.value.Get())) << Text();
  }
  // The clash names the folder and the name.
  ASSERT_EQ(kTaken, SetName(alpha_.Get(), u"CommonPropertySet._DISPLAYNAME", VariantValue(u"Beta").Get()));
  const std::u16string text = EdmDescription(repository_->Error());
  EXPECT_NE(std::u16string::npos, text.find(u"Plans")) << WideToUtf8(text);
  EXPECT_NE(std::u16string::npos, text.find(u"<Beta>")) << WideToUtf8(text);
}

TEST_F(EdmRepositoryEventsTest, ObjectsOfOtherClassesKeepAnyName) {
  ComPtr<IKSObject> list = NewObject(otherClass_.Get(), u"Beta");
  ASSERT_EQ(S_OK, folder_->AddRelation(nullptr, list.Get(), kKsDocumentContainmentLink, 0)) << Text();
  EXPECT_EQ(S_OK, SetName(list.Get(), u"CommonPropertySet._DISPLAYNAME", VariantValue(u"Alpha").Get()));
}

TEST_F(EdmRepositoryEventsTest, NewUnnamedObjectsFiledIntoAFolderGetAFreeDefaultName) {
  ComPtr<IKSObject> document = NewDocument(nullptr);
  ComPtr<IKSObject> folder = NewFolder(nullptr);
  EXPECT_EQ(S_OK, sink_->BeforeAddRelationByID(folder_.Get(), GUID{}, IdOf(document.Get()),
                                               kKsDocumentContainmentLink, 0)) << Text();
  EXPECT_EQ(u"New Document", DisplayName(document.Get()));
  EXPECT_EQ(S_OK, sink_->BeforeAddRelationByID(folder_.Get(), GUID{}, IdOf(folder.Get()), kKsFolderContainmentLink,
                                               0)) << Text();
  EXPECT_EQ(u"New Folder", DisplayName(folder.Get()));
}

TEST_F(EdmRepositoryEventsTest, FilingANamedObjectNeedsItsNameFreeInTheNewFolder) {
  ComPtr<IKSObject> clash = NewFolder(u"Beta");
  ComPtr<IKSObject> free = NewDocument(u"Delta");
  EXPECT_EQ(kTaken, sink_->BeforeAddRelationByID(folder_.Get(), GUID{}, IdOf(clash.Get()), kKsFolderContainmentLink,
                                                 0));
  EXPECT_EQ(S_OK, sink_->BeforeAddRelationByID(folder_.Get(), GUID{}, IdOf(free.Get()), kKsDocumentContainmentLink,
                                               0)) << Text();
  // Another kind of link is accepted without even opening the child.
  EXPECT_EQ(S_OK, sink_->BeforeAddRelationByID(folder_.Get(), GUID{}, GUID{1, 2, 3, {4}}, kKsSubContextLink, 0));
}

// The objects of the section count with the repository bound to it: its counter becomes the section's parent
// counter, and a second repository bound to the same section leaves the first one's in place.
TEST_F(EdmRepositoryEventsTest, TheSectionCountsItsObjectsWithTheFirstRepositoryBoundToIt) {
  ComPtr<IKSObjectCounter> counter, parent, again;
  ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSObjectCounter, reinterpret_cast<void**>(&counter)));
  ASSERT_EQ(S_OK, counter->GetParentCounter(&parent));
  ComPtr<CKSDocumentRepository> second;
  second.Attach(new CKSDocumentRepository(nullptr));
  ASSERT_EQ(S_OK, second->InitializeSection(section_.Get()));
  ASSERT_EQ(S_OK, counter->GetParentCounter(&again));
  EXPECT_EQ(parent.Get(), again.Get());
  ComPtr<IUnknown> identity;
  ASSERT_EQ(S_OK, parent->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  EXPECT_EQ(static_cast<IUnknown*>(parent.Get()), identity.Get());
}

// A clone opens a section of its own of the same vault, is a main repository (it closes what it opened, where the
// repository bound to another's section may not), and listens to its section's events as an opened one does.
TEST_F(EdmRepositoryEventsTest, ACloneOpensItsOwnSectionAndListensToItsEvents) {
  ComPtr<IDispatch> made;
  ASSERT_EQ(S_OK, repository_->Clone(&made)) << Text();
  ComPtr<IKSDocumentRepository31> clone;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSDocumentRepository31, reinterpret_cast<void**>(&clone)));
  ComPtr<IPersistKSSection> persist;
  VARIANT_BOOL open = VARIANT_FALSE;
  ASSERT_EQ(S_OK, clone->get_IsOpen(&open));
  EXPECT_EQ(VARIANT_TRUE, open);
  BStr original, cloned;
  ASSERT_EQ(S_OK, repository_->get_Name(&original));
  ASSERT_EQ(S_OK, clone->get_Name(&cloned)) << Text();
  EXPECT_EQ(std::u16string(original.View()), std::u16string(cloned.View()));
  // The clone's section has one listener: the clone.
  ComPtr<IKSSection> section = static_cast<CKSDocumentRepository*>(clone.Get())->GetSection();
  ASSERT_NE(section.Get(), section_.Get());
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)));
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IKSSectionEventSinkHost, &point));
  ComPtr<IEnumConnections> connections;
  ASSERT_EQ(S_OK, point->EnumConnections(&connections));
  CONNECTDATA data[2] = {};
  ULONG fetched = 0;
  connections->Next(2, data, &fetched);
  ASSERT_EQ(1u, fetched);
  EXPECT_EQ(static_cast<IUnknown*>(clone.Get()), data[0].pUnk);
  data[0].pUnk->Release();
  connections.Reset();
  point.Reset();
  container.Reset();
  section.Reset();
  EXPECT_EQ(KSEDM_E_NOTMAINREPOSITORY, repository_->CloseRepository(VARIANT_FALSE));
  EXPECT_EQ(S_OK, clone->CloseRepository(VARIANT_FALSE)) << Text();
}

// Paths below the vault's root folder name sub-folders and documents by display name; "/" counts as "\\" and
// empty components are skipped.
TEST_F(EdmRepositoryEventsTest, APathNamesTheDocumentOrFolderBelowTheRootFolder) {
  ComPtr<IKSObject> root, rootFolder = NewFolder(u"Vault");
  ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
  ASSERT_EQ(S_OK, root->AddRelation(nullptr, rootFolder.Get(), kKsRootFolderLink, 0)) << Text();
  ASSERT_EQ(S_OK, rootFolder->AddRelation(nullptr, folder_.Get(), kKsFolderContainmentLink, 0)) << Text();
  const auto idOf = [](IKSObject* object) {
    BStr id;
    EXPECT_EQ(S_OK, object->GetIDText(&id));
    return std::u16string(id.View());
  };
  const struct Case {
    const char16_t* path;
    HRESULT expected;
    IKSObject* object;
  } cases[] = {
      {u"\\", S_OK, rootFolder.Get()},
      {u"\\Plans", S_OK, folder_.Get()},
      {u"/Plans/Alpha", S_OK, alpha_.Get()},
      {u"\\Plans\\\\Sub\\", S_OK, sub_.Get()},
      {u"\\Plans\\Missing", KSOM_E_OBJECTNOTFOUND, nullptr},
      {u"", E_INVALIDARG, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    BStr id;
    EXPECT_EQ(c.expected, repository_->PathToID(BStr(c.path).Get(), &id)) << Text();
    if (c.object) { EXPECT_EQ(idOf(c.object), std::u16string(id.View())); }
  }
}

// The vault's documents are the objects filed as documents in a folder: a document in no folder is not counted.
TEST_F(EdmRepositoryEventsTest, TheDocumentCountIsTheNumberOfDocumentsInFolders) {
  ComPtr<IKSObject> loose = NewDocument(u"Loose");
  LONG count = -1;
  ASSERT_EQ(S_OK, repository_->get_DocumentCount(&count)) << Text();
  EXPECT_EQ(2, count);
  ASSERT_EQ(S_OK, sub_->AddRelation(nullptr, loose.Get(), kKsDocumentContainmentLink, 0)) << Text();
  ASSERT_EQ(S_OK, repository_->get_DocumentCount(&count)) << Text();
  EXPECT_EQ(3, count);
  EXPECT_EQ(E_INVALIDARG, repository_->get_DocumentCount(nullptr));
}

}  // namespace
