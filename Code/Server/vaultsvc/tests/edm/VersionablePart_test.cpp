// The versionable part of a document on a real vault: how it is reached through its document, how an unbound part
// answers, the revision number as users read it, the stamps it keeps and the table of the document's revisions.
#include "VersionableTestModel.h"

#include "edm/KsEdmCodes.h"
#include "KsModelIds.h"
#include "versionable/KsVersionableNames.h"

#include <objsrv/KsomTableView.h>

#include <ComRuntime/TypeLibRegistry.h>

#include <filesystem>
#include <functional>

namespace {

using edm::CKSVersionable;

TEST_F(VersionableTest, EveryIdOfTheChainsIsAnsweredByThePartAndAnythingElseByItsDocument) {
  ComPtr<VersionableTestDocument> document;
  document.Attach(new VersionableTestDocument());
  CKSVersionable* part = document->Part();
  ComPtr<IUnknown> chain;
  ASSERT_EQ(S_OK, part->QueryInterface(IID_IKSVersionable, reinterpret_cast<void**>(&chain)));
  for (const IID* iid : {&IID_IKSVersionable2, &IID_IKSVersionable3, &IID_IKSVersionable4, &IID_IKSVersionable5,
                         &IID_IKSVersionable6, &IID_IKSVersionable7, &IID_IKSVersionable8, &IID_IKSVersionable9,
                         &IID_IDispatch}) {
    ComPtr<IUnknown> same;
    ASSERT_EQ(S_OK, part->QueryInterface(*iid, reinterpret_cast<void**>(&same)));
    EXPECT_EQ(chain.Get(), same.Get());
  }
  ComPtr<IUnknown> aware, aware2;
  ASSERT_EQ(S_OK, part->QueryInterface(IID_IKSContextAwareObject, reinterpret_cast<void**>(&aware)));
  ASSERT_EQ(S_OK, part->QueryInterface(IID_IKSContextAwareObject2, reinterpret_cast<void**>(&aware2)));
  EXPECT_EQ(aware.Get(), aware2.Get());
  ComPtr<IUnknown> owners;
  ASSERT_EQ(S_OK, part->QueryInterface(kTestDocumentOnlyIid, reinterpret_cast<void**>(&owners)));
  EXPECT_EQ(document->Self(), owners.Get());
  // The part's references are its document's: the document lives while only the part is held.
  ComPtr<IKSVersionable9> held;
  ASSERT_EQ(S_OK, part->QueryInterface(IID_IKSVersionable9, reinterpret_cast<void**>(&held)));
  chain.Reset();
  aware.Reset();
  aware2.Reset();
  owners.Reset();
  document.Reset();
  BStr name;
  EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, held->get_WorkAreaName(&name));
}

TEST_F(VersionableTest, TheDispatchFaceNamesTheChainsOperations) {
  // The model's type library beside the test program, registered as the vault server registers it.
  const std::string folder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  ComPtr<ITypeLib> library;
  ASSERT_EQ(S_OK, LoadTypeLib(Utf8ToWide(folder + "/ksedm.tlb").c_str(), &library));
  ASSERT_EQ(S_OK, RegisterTypeLib(library.Get(), Utf8ToWide(folder + "/ksedm.tlb").c_str(), nullptr));
  ComPtr<VersionableTestDocument> document;
  document.Attach(new VersionableTestDocument());
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(S_OK, document->Part()->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
  for (auto [name, id] : {std::pair<const char16_t*, DISPID>{u"VersionNr", 1}, {u"WorkAreaPath", 28},
                          {u"RevisionsWithColumns", 44}}) {
    SCOPED_TRACE(WideToUtf8(name));
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID found = 0;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &found));
    EXPECT_EQ(id, found);
  }
}

TEST_F(VersionableTest, AnUnboundPartFailsAsAnUninitializedDocumentAndAMissingOutPointerIsRefused) {
  ComPtr<VersionableTestDocument> document;
  document.Attach(new VersionableTestDocument());
  CKSVersionable* part = document->Part();
  BStr text;
  VARIANT_BOOL flag = VARIANT_FALSE;
  DATE date = 0;
  ComPtr<IDispatch> object;
  VARIANT missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  const std::pair<const char*, std::function<HRESULT()>> calls[] = {
      {"VersionNr", [&] { return part->get_VersionNr(&text); }},
      {"VersionNr put", [&] { return part->put_VersionNr(BStr(u"1").Get()); }},
      {"VersionName", [&] { return part->get_VersionName(&text); }},
      {"VersionName put", [&] { return part->put_VersionName(BStr(u"x").Get()); }},
      {"VersionDate", [&] { return part->get_VersionDate(&date); }},
      {"ObjectIdText", [&] { return part->get_ObjectIdText(&text); }},
      {"IsUnderRevisionByMe", [&] { return part->get_IsUnderRevisionByMe(&flag); }},
      {"IsInCurrentWorkArea", [&] { return part->get_IsInCurrentWorkArea(&flag); }},
      {"IsInSubContext", [&] { return part->get_IsInSubContext(&flag); }},
      {"WorkAreaName", [&] { return part->get_WorkAreaName(&text); }},
      {"WorkArea", [&] { return part->get_WorkArea(&object); }},
      {"SubmitDateTime", [&] { return part->get_SubmitDateTime(&date); }},
      {"CurrentContextPath", [&] { return part->CurrentContextPath(&text); }},
      {"Revisions", [&] { return part->Revisions(&object); }},
      {"RevisionsWithDefaultColumns", [&] { return part->RevisionsWithDefaultColumns(&object); }},
      {"RevisionsWithColumns", [&] { return part->RevisionsWithColumns(missing, 0, &object); }},
      {"CreateWorkingCopy", [&] { return part->CreateWorkingCopy(nullptr); }},
      {"ContextChanged", [&] { return part->ContextChanged(); }},
      {"WorkingCopyCreated", [&] { return part->WorkingCopyCreated(1, 0, nullptr); }},
      {"InitializeNewDocument", [&] { return part->InitializeNewDocument(16, 0); }},
      {"SetUnderRevisionBy", [&] { return part->SetUnderRevisionBy(u"someone"); }},
  };
  for (const auto& [what, call] : calls) {
    SCOPED_TRACE(what);
    EXPECT_EQ(KSEDM_E_DOCUMENTNOTINITIALIZED, call());
    EXPECT_EQ(u"Document not initialized.", EdmDescription(part->Error()));
  }
  EXPECT_EQ(E_INVALIDARG, part->get_VersionNr(nullptr));
  EXPECT_EQ(E_INVALIDARG, part->get_IsInWorkArea(nullptr));
  EXPECT_EQ(E_INVALIDARG, part->get_SubmitReleaseDateTime(nullptr));
  EXPECT_EQ(E_POINTER, part->RevisionsWithDefaultColumns(nullptr));
}

// The number as the type's separator leaves it: a level still open at the end is not shown.
TEST_F(VersionableTest, TheRevisionNumberIsShownWithoutTrailingSeparatorsOfItsType) {
  ComPtr<IKSSection> section = SectionIn(GUID{}, false);
  ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
  ASSERT_TRUE(document);
  CKSVersionable* part = document->Part();
  // Without a document type nothing is trimmed.
  ASSERT_EQ(S_OK, part->put_VersionNr(BStr(u"3.").Get())) << Text();
  BStr number;
  ASSERT_EQ(S_OK, part->get_VersionNr(&number)) << Text();
  EXPECT_EQ(u"3.", Str(number));
  // The document's class gets a document type.
  ComPtr<IKSMetaStore> metaStore;
  ASSERT_EQ(S_OK, section->get_MetaStore(&metaStore));
  ComPtr<IKSClass> typeClass, documentClass;
  ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocumentType").Get(), &typeClass)) << Text();
  ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument").Get(), &documentClass)) << Text();
  ComPtr<IUnknown> typeClassObject, documentClassObject;
  ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, typeClass.Get(), &typeClassObject));
  ASSERT_EQ(S_OK, KsGetPersistentObjectOf(nullptr, documentClass.Get(), &documentClassObject));
  ComPtr<IKSObject> typeClassFace, documentClassFace;
  ASSERT_EQ(S_OK, typeClassObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&typeClassFace)));
  ASSERT_EQ(S_OK, documentClassObject->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&documentClassFace)));
  GUID typeClassId{};
  ASSERT_EQ(S_OK, typeClassFace->GetID(&typeClassId));
  ComPtr<IKSExtendedSection> extended;
  ASSERT_EQ(S_OK, section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)));
  ComPtr<IKSObject> type;
  ASSERT_EQ(S_OK, extended->CreateObjectEx(typeClassId, 0, &type)) << Text();
  ASSERT_EQ(S_OK, type->AddRelation(nullptr, documentClassFace.Get(), kKsDocumentClassLink, 1)) << Text();
  ComPtr<IKSExtendedObject> typeValues;
  ASSERT_EQ(S_OK, type->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&typeValues)));

  struct Case {
    const char16_t* stored;
    const char16_t* separator;
    const char16_t* shown;
  } cases[] = {
      {u"3.", u".", u"3"},    {u"A..", u".", u"A"},  {u".", u".", u"."},   {u"3.", u"", u"3."},
      {u"3-", u".", u"3-"},   {u"B--", u"-", u"B"},  {u"", u".", u""},     {u"1.2", u".", u"1.2"},
  };
  // The type is read once for the life of a part: a new part over the same object sees it.
  ComPtr<IUnknown> persistent;
  ASSERT_EQ(S_OK, part->GetPersistentObject(&persistent));
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, persistent->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object)));
  document = Bind(section.Get(), object.Get());
  part = document->Part();
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.stored) + " / " + WideToUtf8(c.separator));
    ASSERT_EQ(S_OK, typeValues->SetAttribute(1, 2, BStr(u"KSDocumentTypePropertySet._VERSIONSEPARATOR").Get(),
                                             VariantValue(c.separator).Get()))
        << Text();
    ASSERT_EQ(S_OK, part->put_VersionNr(BStr(c.stored).Get())) << Text();
    ASSERT_EQ(S_OK, part->get_VersionNr(&number)) << Text();
    EXPECT_EQ(c.shown, Str(number));
  }
  ComPtr<IUnknown> found;
  ASSERT_EQ(S_OK, part->GetDocumentType(&found));
  EXPECT_EQ(IdOfObject(type.Get()), IdOfObject(found.Get()));
  // A number stored as another type is shown as text; a null one is refused.
  VARIANT value;
  value.vt = VT_I4;
  value.lVal = 7;
  ASSERT_EQ(S_OK, part->PutProperty(edm::kIdsVersionNumber, &value)) << Text();
  ASSERT_EQ(S_OK, part->get_VersionNr(&number)) << Text();
  EXPECT_EQ(u"7", Str(number));
  EXPECT_EQ(E_INVALIDARG, part->put_VersionNr(nullptr));
}

TEST_F(VersionableTest, TheNameAndTheStampsReadAsTextAndDatesAndNullAsEmpty) {
  ComPtr<IKSSection> section = SectionIn(GUID{}, false);
  ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
  ASSERT_TRUE(document);
  CKSVersionable* part = document->Part();
  BStr text;
  DATE date = -1;
  ASSERT_EQ(S_OK, part->get_VersionName(&text)) << Text();
  EXPECT_EQ(u"", Str(text));
  ASSERT_EQ(S_OK, part->get_SubmitDateTime(&date)) << Text();
  EXPECT_EQ(0, date);
  ASSERT_EQ(S_OK, part->put_VersionName(nullptr)) << Text();
  ASSERT_EQ(S_OK, part->get_VersionName(&text));
  EXPECT_EQ(u"", Str(text));
  ASSERT_EQ(S_OK, part->put_VersionName(BStr(u"Draft for review").Get())) << Text();
  ASSERT_EQ(S_OK, part->get_VersionName(&text));
  EXPECT_EQ(u"Draft for review", Str(text));
  ASSERT_EQ(S_OK, part->PutPropertyDate(edm::kIdsSubmitReleaseDateTime, 45000.5)) << Text();
  ASSERT_EQ(S_OK, part->get_SubmitReleaseDateTime(&date)) << Text();
  EXPECT_EQ(45000.5, date);
  ASSERT_EQ(S_OK, part->PutPropertyString(edm::kIdsSubmittedFromToDoListOf, u"carol")) << Text();
  ASSERT_EQ(S_OK, part->get_SubmittedFromToDoListOf(&text));
  EXPECT_EQ(u"carol", Str(text));
  // The item the object shows, in the section's ID text form.
  ASSERT_EQ(S_OK, part->get_ObjectIdText(&text)) << Text();
  EXPECT_EQ(38u, text.Length());
  // A work-area name that is no text is refused.
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 3;
  ASSERT_EQ(S_OK, part->PutProperty(edm::kIdsWorkPackage, &number)) << Text();
  EXPECT_EQ(E_FAIL, part->get_WorkAreaName(&text));
}

// Operations of the revision operations that are not in this server answer E_NOTIMPL, never a success.
TEST_F(VersionableTest, RevisionOperationsNotInThisServerAnswerNotImplemented) {
  ComPtr<IKSSection> section = SectionIn(GUID{}, false);
  ComPtr<VersionableTestDocument> document = NewBoundDocument(section.Get());
  ASSERT_TRUE(document);
  CKSVersionable* part = document->Part();
  ComPtr<IDispatch> view;
  VARIANT missing;
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  VARIANT info;
  const std::pair<const char*, std::function<HRESULT()>> calls[] = {
      {"ObjectVersionInfo", [&] { return part->ObjectVersionInfo(missing, &info); }},
      {"Reserved35", [&] { return part->Reserved35(); }},
  };
  for (const auto& [what, call] : calls) {
    SCOPED_TRACE(what);
    EXPECT_EQ(E_NOTIMPL, call());
  }
  // Columns of another kind than names or a view are refused.
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 3;
  EXPECT_EQ(E_INVALIDARG, part->RevisionsWithColumns(number, 0, &view));
}

TEST_F(VersionableTest, TheRevisionTableHasARowPerRevisionTheContextPathSees) {
  GUID id{};
  {
    ComPtr<IKSSection> section = SectionIn(designId_, false);
    ComPtr<IKSObject> object = NewDocument(section.Get(), 0x10);
    ASSERT_TRUE(object);
    id = IdOfObject(object.Get());
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  ComPtr<IKSSection> section = SectionIn(designId_, true);
  ComPtr<IKSObject> object;
  ASSERT_EQ(S_OK, section->OpenObject(id, &object)) << Text();
  ComPtr<VersionableTestDocument> document = Bind(section.Get(), object.Get());
  ComPtr<IDispatch> view;
  ASSERT_EQ(S_OK, document->Part()->Revisions(&view)) << Text();
  ComPtr<IKSTableViewCollectionBase> rows;
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&rows)));
  LONG count = -1;
  ASSERT_EQ(S_OK, rows->get_Count(&count));
  EXPECT_EQ(1, count);
  GUID revision{};
  ASSERT_EQ(S_OK, object->CreateRevision(&revision)) << Text();
  ASSERT_EQ(S_OK, document->Part()->Revisions(&view)) << Text();
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableViewCollectionBase, reinterpret_cast<void**>(&rows)));
  ASSERT_EQ(S_OK, rows->get_Count(&count));
  // One row per revision record the document's context path sees: its first revision as the work area has it
  // and as it was until the working copy replaced it here, and the working copy.
  ComPtr<IInternalKSObject2> internal;
  ASSERT_EQ(S_OK, object->QueryInterface(IID_IInternalKSObject2, reinterpret_cast<void**>(&internal)));
  ComPtr<IEnumKSLINK> links;
  ASSERT_EQ(S_OK, internal->EnumRevisions(&links)) << Text();
  LONG records = 0;
  KSLINK record{};
  ULONG fetched = 0;
  while (SUCCEEDED(links->Next(1, &record, &fetched)) && fetched) ++records;
  EXPECT_EQ(3, records);
  EXPECT_EQ(records, count);
  ComPtr<IKSTableView2> table;
  ASSERT_EQ(S_OK, view->QueryInterface(IID_IKSTableView2, reinterpret_cast<void**>(&table))) << Text();
  for (LONG row = 0; row < count; ++row) {
    GUID rowId{};
    ASSERT_EQ(S_OK, table->GetRowId(row, &rowId)) << Text();
    EXPECT_EQ(id, rowId);
  }
  BStr revisionText;
  ASSERT_EQ(S_OK, section->IdToString(revision, &revisionText));
  LONG position = -1;
  ASSERT_EQ(S_OK, rows->IndexOf(VariantValue(revisionText.Get()).Get(), &position)) << Text();
  EXPECT_EQ(count - 1, position);
}

}  // namespace
