// The repository's look-ups on a vault with the document model's schema: paths of IDs and back, the owner of a
// version, documents by global ID, a folder's icon, and the shared workspace above an object or a path. The
// repository is bound to the fixture's section; the model's folders and documents are made by their classes.
#include "document/CKSDocument.h"
#include "repository/CKSDocumentRepository.h"
#include "folder/CKSFolder.h"
#include "DocumentTestModel.h"
#include "EdmTestClassObjects.h"
#include "edm/KsEdmCodes.h"

#include <Com/ClassFactory.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsedmRepository.h>

#include <functional>

namespace {

class RepositoryLookups : public DocumentModelTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    Register(&edm::CKSFolder::CreateClassInstance, kKsFolderClassId);
    Register(&edm::CKSDocument::CreateClassInstance, kKsDocumentClassId);
    a_ = FolderIn(rootFolder_.Get(), u"A");
    report_ = DocumentIn(a_.Get(), u"Report");
    repository_.Attach(new CKSDocumentRepository(nullptr));
    ASSERT_EQ(S_OK, repository_->InitializeSection(section_.Get()));
  }
  void TearDown() override {
    repository_.Reset();
    report_.Reset();
    a_.Reset();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    DocumentModelTest::TearDown();
  }
  void Register(CvCreateFunction create, REFCLSID id) { EdmTestServeClass(create, id, cookies_); }
  static BStr IdOf(IKSObject* object) {
    BStr id;
    EXPECT_EQ(S_OK, object->GetIDText(&id));
    return id;
  }
  static void Put(IKSObject* object, const char16_t* name, const VariantValue& value) {
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 0, BStr(name).Get(), value.Get())) << Text();
  }
  ComPtr<IKSObject> a_, report_;
  ComPtr<CKSDocumentRepository> repository_;
  std::vector<DWORD> cookies_;
};

// A path and the ID of what it names are two spellings of one object, for folders, documents and the root folder.
TEST_F(RepositoryLookups, PathsAndIdsNameTheSameObjects) {
  ComPtr<IKSObject> sub = FolderIn(a_.Get(), u"Sub");
  const struct Case {
    IKSObject* object;
    const char16_t* path;
  } cases[] = {{rootFolder_.Get(), u"\\"}, {a_.Get(), u"\\A"}, {report_.Get(), u"\\A\\Report"},
               {sub.Get(), u"\\A\\Sub"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.path));
    const BStr id = IdOf(c.object);
    BStr path, back;
    ASSERT_EQ(S_OK, repository_->IDToPath(id.Get(), &path)) << Text();
    EXPECT_EQ(std::u16string(c.path), Str(path));
    ASSERT_EQ(S_OK, repository_->PathToID(path.Get(), &back)) << Text();
    EXPECT_EQ(Str(id), Str(back));
  }
  BStr path;
  EXPECT_EQ(E_INVALIDARG, repository_->IDToPath(nullptr, &path));
  EXPECT_EQ(E_INVALIDARG, repository_->IDToPath(IdOf(a_.Get()).Get(), nullptr));
  EXPECT_TRUE(FAILED(repository_->IDToPath(BStr(u"{00000000-0000-0000-0000-0000000000AB}").Get(), &path)));
  EXPECT_FALSE(path.Get());
}

// A version item names the object it belongs to over the version link; an item that is no version names none.
TEST_F(RepositoryLookups, AVersionNamesTheObjectItBelongsTo) {
  GUID reportId{};
  ASSERT_EQ(S_OK, report_->GetID(&reportId));
  ComPtr<IKSCompoundItemService> items;
  ASSERT_EQ(S_OK, extended_->get_CompoundItemService(&items));
  ComPtr<IUnknown> made;
  ASSERT_EQ(S_OK, items->CreateItemSet(1, &reportId, &made));
  ComPtr<IKSEngineQuery> members, versions;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&members)));
  ASSERT_EQ(S_OK, members->GetVersionSet(0, 0, nullptr, &versions)) << Text();
  GUID version{};
  ASSERT_EQ(S_OK, versions->GetAt(0, &version));
  BStr versionText, owner;
  ASSERT_EQ(S_OK, section_->IdToString(version, &versionText));
  ASSERT_EQ(S_OK, repository_->GetFSObjectIDWithVersionID(versionText.Get(), &owner)) << Text();
  EXPECT_EQ(Str(IdOf(report_.Get())), Str(owner));
  EXPECT_EQ(KSEDM_E_FSOBJECTNOTFOUND, repository_->GetFSObjectIDWithVersionID(IdOf(a_.Get()).Get(), &owner));
  EXPECT_FALSE(owner.Get());
  EXPECT_EQ(E_INVALIDARG, repository_->GetFSObjectIDWithVersionID(versionText.Get(), nullptr));
  EXPECT_EQ(E_INVALIDARG, repository_->GetFSObjectIDWithVersionID(nullptr, &owner));
}

// A global ID names the one document carrying it; a document without one is known by its own ID.
TEST_F(RepositoryLookups, ADocumentIsFoundByItsGlobalIdOrItsOwnId) {
  ComPtr<IKSObject> plan = DocumentIn(a_.Get(), u"Plan");
  ComPtr<IKSObject> twinA = DocumentIn(a_.Get(), u"TwinA");
  ComPtr<IKSObject> twinB = DocumentIn(a_.Get(), u"TwinB");
  Put(report_.Get(), u"KSDocumentPropertySet._GLOBALID", VariantValue(u"G-1"));
  Put(twinA.Get(), u"KSDocumentPropertySet._GLOBALID", VariantValue(u"G-2"));
  Put(twinB.Get(), u"KSDocumentPropertySet._GLOBALID", VariantValue(u"G-2"));
  const BStr planId = IdOf(plan.Get()), reportId = IdOf(report_.Get());
  const struct Case {
    const char* what;
    BStr given;
    HRESULT expected;
    const BStr* found;
  } cases[] = {
      {"a global ID", BStr(u"G-1"), S_OK, &reportId},
      {"the ID of a document without global ID", planId, S_OK, &planId},
      {"the ID of a folder", IdOf(a_.Get()), KSEDM_E_DOCUMENTNOTFOUNDBYGLOBALID, nullptr},
      {"the ID of nothing", BStr(u"{00000000-0000-0000-0000-0000000000AB}"), KSEDM_E_DOCUMENTNOTFOUNDBYGLOBALID,
       nullptr},
      {"a global ID two documents carry", BStr(u"G-2"), E_UNEXPECTED, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BStr id;
    EXPECT_EQ(c.expected, repository_->GetDocumentIDWithGlobalID(c.given.Get(), &id)) << Text();
    EXPECT_EQ(c.found ? Str(*c.found) : u"", Str(id));
  }
  BStr id;
  EXPECT_TRUE(FAILED(repository_->GetDocumentIDWithGlobalID(BStr(u"G-9").Get(), &id)));  // no ID either
  EXPECT_EQ(E_POINTER, repository_->GetDocumentIDWithGlobalID(nullptr, &id));
  EXPECT_EQ(E_POINTER, repository_->GetDocumentIDWithGlobalID(planId.Get(), nullptr));
}

// A folder's own icon index wins; a folder that stands for no lookup value has none (-1).
TEST_F(RepositoryLookups, AFolderShowsItsOwnIconOrNone) {
  const struct Case {
    const char* what;
    VariantValue icon;
    VariantValue role;
    HRESULT expected;
    LONG index;
  } cases[] = {
      {"an icon of its own", VariantValue(LONG{7}), VariantValue(), S_OK, 7},
      {"neither", VariantValue(), VariantValue(), S_OK, -1},
      {"a lookup role marked as none", VariantValue(), VariantValue(u"*"), S_OK, -1},
      {"an icon that is no number", VariantValue(u"seven"), VariantValue(), E_UNEXPECTED, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<IKSObject> folder = FolderIn(a_.Get(), nullptr);
    if (c.icon.Type() != VT_EMPTY) Put(folder.Get(), u"KSFSOBJECTPROPERTYSET._ICONINDEX", c.icon);
    if (c.role.Type() != VT_EMPTY) Put(folder.Get(), u"__COMPLEXLOOKUPVALUELINKROLE", c.role);
    LONG index = 99;
    EXPECT_EQ(c.expected, repository_->GetFolderIconIndex(IdOf(folder.Get()).Get(), &index)) << Text();
    EXPECT_EQ(c.index, index);
  }
  LONG index = 99;
  EXPECT_EQ(E_INVALIDARG, repository_->GetFolderIconIndex(nullptr, &index));
  EXPECT_EQ(-1, index);
  EXPECT_EQ(E_POINTER, repository_->GetFolderIconIndex(IdOf(a_.Get()).Get(), nullptr));
}

// Folders that are no shared workspace leave an object, and a path below them that does not exist yet, outside
// every workspace: S_OK and nothing handed out.
TEST_F(RepositoryLookups, NoSharedWorkspaceAboveOrdinaryFolders) {
  ComPtr<IDispatch> document, folder;
  ASSERT_EQ(S_OK, repository_->GetFSObject(IdOf(report_.Get()).Get(), &document)) << Text();
  ASSERT_EQ(S_OK, repository_->GetFSObject(IdOf(a_.Get()).Get(), &folder)) << Text();
  const std::function<HRESULT(BSTR*, BSTR*, IDispatch**)> calls[] = {
      [&](BSTR* w, BSTR* r, IDispatch** f) { return repository_->GetSharedFolder(document.Get(), w, r, f); },
      [&](BSTR* w, BSTR* r, IDispatch** f) { return repository_->GetSharedFolder(folder.Get(), w, r, f); },
      [&](BSTR* w, BSTR* r, IDispatch** f) {
        return repository_->GetSharedFolderFromPath(BStr(u"\\A\\New\\Deeper").Get(), w, r, f);
      },
      [&](BSTR* w, BSTR* r, IDispatch** f) {
        return repository_->GetSharedFolderFromPath(BStr(u"/Missing//Deeper/").Get(), w, r, f);
      },
  };
  for (const auto& call : calls) {
    BStr workspace, relative;
    ComPtr<IDispatch> shared;
    EXPECT_EQ(S_OK, call(&workspace, &relative, &shared)) << Text();
    EXPECT_FALSE(workspace.Get());
    EXPECT_FALSE(relative.Get());
    EXPECT_FALSE(shared);
  }
  BStr workspace, relative;
  ComPtr<IDispatch> shared;
  EXPECT_EQ(E_POINTER, repository_->GetSharedFolder(nullptr, &workspace, &relative, &shared));
  EXPECT_EQ(E_POINTER, repository_->GetSharedFolder(document.Get(), &workspace, nullptr, &shared));
  EXPECT_EQ(E_POINTER, repository_->GetSharedFolderFromPath(nullptr, &workspace, &relative, &shared));
}

TEST_F(RepositoryLookups, AClosedRepositoryFindsNothing) {
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  const BStr id = IdOf(a_.Get());
  BStr text, w, r;
  LONG icon = 0;
  ComPtr<IDispatch> f;
  const struct Case {
    const char* name;
    std::function<HRESULT()> call;
  } cases[] = {
      {"IDToPath", [&] { return closed->IDToPath(id.Get(), &text); }},
      {"GetFSObjectIDWithVersionID", [&] { return closed->GetFSObjectIDWithVersionID(id.Get(), &text); }},
      {"GetDocumentIDWithGlobalID", [&] { return closed->GetDocumentIDWithGlobalID(id.Get(), &text); }},
      {"GetFolderIconIndex", [&] { return closed->GetFolderIconIndex(id.Get(), &icon); }},
      {"GetSharedFolderFromPath", [&] { return closed->GetSharedFolderFromPath(BStr(u"\\A").Get(), &w, &r, &f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, c.call());
  }
}

// Entry points refuse what names nothing they work on, with a description, and make nothing.
TEST_F(RepositoryLookups, EntryPointsRefuseWhatNamesNothingTheyWorkOn) {
  ComPtr<IDispatch> made, view;
  ASSERT_EQ(S_OK, repository_->GetFSObject(IdOf(a_.Get()).Get(), &view)) << Text();  // any object for a view
  // A text that is no selection's ID.
  EXPECT_TRUE(FAILED(repository_->RemoveAndPurgeSelection(VariantValue(u"Mine").Get())));
  EXPECT_FALSE(Text().empty());
  ComPtr<CKSDocumentRepository> closed;
  closed.Attach(new CKSDocumentRepository(nullptr));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->GetDeletedObjects(0, 0, &made));
  EXPECT_EQ(KSEDM_E_NOREPOSITORYOPENED, closed->RemoveHistory(0, 0));
  EXPECT_EQ(E_POINTER, closed->NewSearchQuery(nullptr));
  EXPECT_EQ(E_INVALIDARG, repository_->GetNavigationItemsWithSearchArea(view.Get(), VariantValue().Get(), nullptr,
                                                                        0, VARIANT_TRUE, 3, nullptr, &made));
  // An object that is no navigation view has no items.
  EXPECT_EQ(E_INVALIDARG, repository_->GetNavigationItems(view.Get(), VariantValue().Get(), nullptr, 0, &made));
  EXPECT_FALSE(made);
}

}  // namespace
