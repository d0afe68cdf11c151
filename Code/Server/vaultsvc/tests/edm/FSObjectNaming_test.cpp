// The naming rules of the folder tree on a vault with the document model's schema: renames through a document's
// file-system part (trimming, the name rules, names unique among the folders and documents of one folder, the
// present name), the names of copies, the folders an object may be moved or copied into, paths, and the clock
// every stamp comes from.
#include "document/CKSDocument.h"
#include "document/CKSFSObject.h"
#include "DocumentTestModel.h"
#include "edm/KsEdmCodes.h"
#include "document/KsFSObjectNames.h"
#include "edm/KsNowAsDate.h"

#include <objsrv/KsomErrors.h>

#include <string>
#include <vector>

namespace {

using edm::CKSDocument;

class FSObjectNaming : public DocumentModelTest {
 protected:
  ComPtr<IKSDocument> Wrap(IKSObject* object) {
    ComPtr<IKSDocument> document;
    EXPECT_EQ(S_OK, CKSDocument::CreateInstance(nullptr, object, &document)) << Text();
    return document;
  }
  // A model object to raise the naming helpers' errors on.
  ComPtr<EdmTestModel> Model() {
    ComPtr<EdmTestModel> model(new EdmTestModel());
    model->Release();
    EXPECT_EQ(S_OK, model->InitPersist(section_.Get(), rootFolder_.Get()));
    return model;
  }
};

TEST(FSObjectTrimName, TrimsBlanksAndTabsThenOneTrailingPeriod) {
  struct Case {
    const char16_t* name;
    const char16_t* trimmed;
  } cases[] = {
      {u" Spec. ", u"Spec"},   {u"\tSpec\t", u"Spec"}, {u"Spec..", u"Spec."}, {u" . ", u""},
      {u"A. B", u"A. B"},      {u"", u""},             {nullptr, u""},       {u"Spec .", u"Spec "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? WideToUtf8(c.name) : "null");
    EXPECT_EQ(std::u16string(c.trimmed), edm::KsTrimName(c.name));
  }
}

TEST_F(FSObjectNaming, RenameTrimsChecksTheRulesAndKeepsNamesUniqueInTheFolder) {
  ComPtr<IKSObject> folder = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSObject> spec = DocumentIn(folder.Get(), u"Spec");
  DocumentIn(folder.Get(), u"Other");
  FolderIn(folder.Get(), u"Drawings");
  ComPtr<IKSDocument> document = Wrap(spec.Get());
  ASSERT_TRUE(document);
  struct Case {
    const char16_t* name;
    HRESULT expected;
    const char16_t* stored;
  } cases[] = {
      {u" Plan. ", S_OK, u"Plan"},
      {u" . ", E_INVALIDARG, u"Plan"},
      {u"", E_INVALIDARG, u"Plan"},
      {u"a:b", KSEDM_E_INVALIDDOCNAME, u"Plan"},
      {u"Other", KSEDM_E_FSOBJECTALREADYEXISTS, u"Plan"},
      // A folder and a document may not share a name in one folder.
      {u"Drawings", KSEDM_E_FSOBJECTALREADYEXISTS, u"Plan"},
      // The present name of an existing object is checked and stored again.
      {u"Plan", S_OK, u"Plan"},
      {u"plan", S_OK, u"plan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name));
    EXPECT_EQ(c.expected, document->put_DisplayName(BStr(c.name))) << Text();
    EXPECT_EQ(std::u16string(c.stored), DisplayName(spec.Get()));
  }
  // The clash message names the folder's path and the name.
  EXPECT_EQ(KSEDM_E_FSOBJECTALREADYEXISTS, document->put_DisplayName(BStr(u"Other")));
  const std::string message = Text();
  EXPECT_NE(std::string::npos, message.find("\\A")) << message;
  EXPECT_NE(std::string::npos, message.find("Other")) << message;
}

TEST_F(FSObjectNaming, ANewObjectRenamedToItsPresentNameAnswersSFalse) {
  ComPtr<IKSObject> spec = DocumentIn(rootFolder_.Get(), u"Spec");
  ComPtr<IKSDocument> document = Wrap(spec.Get());
  auto* part = static_cast<CKSDocument*>(static_cast<IKSDocument17*>(document.Get()))->FileSystemPart();
  ASSERT_TRUE(part);
  EXPECT_EQ(S_OK, part->SetUniqueName(false, u"Spec"));
  EXPECT_EQ(S_FALSE, part->SetUniqueName(true, u"Spec"));
  EXPECT_EQ(S_OK, part->SetUniqueName(true, u"Spec2"));
  EXPECT_EQ(u"Spec", DisplayName(spec.Get()));  // the checks store nothing
}

TEST_F(FSObjectNaming, CopiesOfATakenNameAreNamedCopyOfThenNumbered) {
  ComPtr<IKSObject> folder = FolderIn(rootFolder_.Get(), u"A");
  DocumentIn(folder.Get(), u"Spec");
  ComPtr<EdmTestModel> model = Model();
  const std::u16string longName(248, u'x');
  struct Case {
    const char16_t* name;
    bool renameAllowed;
    const char16_t* addAfter;  // a document of the result's name is filed before the next case
    HRESULT expected;
    const char16_t* result;
    bool changed;
    std::vector<std::u16string> chosen = {};  // names other objects of the same move or copy take there
  } cases[] = {
      {u"Free", false, nullptr, S_OK, u"Free", false},
      {u"Free", false, nullptr, KSEDM_E_FSOBJECTALREADYEXISTS, nullptr, false, {u"free"}},
      {u"Spec", false, nullptr, KSEDM_E_FSOBJECTALREADYEXISTS, nullptr, false},
      {u"Spec", true, u"Copy of Spec", S_OK, u"Copy of Spec", true},
      {u"Spec", true, u"Copy (1) of Spec", S_OK, u"Copy (1) of Spec", true},
      {u"Spec", true, nullptr, S_OK, u"Copy (3) of Spec", true, {u"Copy (2) of Spec"}},
      {u"Spec", true, nullptr, S_OK, u"Copy (2) of Spec", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.name) + (c.renameAllowed ? " renamed" : ""));
    BStr result;
    bool changed = false;
    EXPECT_EQ(c.expected, edm::KsMakeUniqueCopyName(*model, c.name, kKsDocumentContainmentLink, folder.Get(),
                                                    c.renameAllowed, &result, &changed, nullptr,
                                                    c.chosen.empty() ? nullptr : &c.chosen));
    if (c.result) { EXPECT_EQ(std::u16string(c.result), Str(result)); }
    EXPECT_EQ(c.changed, changed);
    if (c.addAfter) DocumentIn(folder.Get(), c.addAfter);
  }
  // "Copy of " and a name that together reach 255 characters.
  DocumentIn(folder.Get(), longName.c_str());
  BStr result;
  bool changed = false;
  EXPECT_EQ(E_OUTOFMEMORY, edm::KsMakeUniqueCopyName(*model, longName.c_str(), kKsDocumentContainmentLink,
                                                     folder.Get(), true, &result, &changed, nullptr));
  // Without a target the name is taken as it is.
  EXPECT_EQ(S_OK, edm::KsMakeUniqueCopyName(*model, u"Spec", kKsDocumentContainmentLink, nullptr, false, &result,
                                            &changed, nullptr));
  EXPECT_EQ(u"Spec", Str(result));
}

TEST_F(FSObjectNaming, ATargetFolderMustNotBeTheObjectsOwnFolderItselfOrBelowIt) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSObject> b = FolderIn(a.Get(), u"B");
  ComPtr<IKSObject> c = FolderIn(b.Get(), u"C");
  ComPtr<IKSObject> other = FolderIn(rootFolder_.Get(), u"Other");
  ComPtr<IKSObject> loose = NewDocument(u"Loose");
  ComPtr<EdmTestModel> model = Model();
  struct Case {
    const char* name;
    IKSObject* object;
    bool isFolder;
    IKSObject* target;
    HRESULT expected;
    bool sameFolder;
  } cases[] = {
      {"its own folder", b.Get(), true, a.Get(), E_FAIL, true},
      {"itself", b.Get(), true, b.Get(), E_FAIL, true},
      {"a folder below it", a.Get(), true, c.Get(), E_FAIL, false},
      {"another folder", b.Get(), true, other.Get(), S_OK, false},
      {"a document in no folder", loose.Get(), false, other.Get(), S_OK, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    bool same = false;
    const GUID& link = t.isFolder ? kKsFolderContainmentLink : kKsDocumentContainmentLink;
    EXPECT_EQ(t.expected, edm::KsCheckTargetFolder(*model, t.object, link, t.isFolder, t.target, &same));
    EXPECT_EQ(t.sameFolder, same);
  }
}

TEST_F(FSObjectNaming, PathsNameTheFoldersBelowTheRootFolder) {
  ComPtr<IKSObject> a = FolderIn(rootFolder_.Get(), u"A");
  ComPtr<IKSDocument> filed = Wrap(DocumentIn(a.Get(), u"Spec").Get());
  ComPtr<IKSDocument> loose = Wrap(NewDocument(u"Loose").Get());
  ComPtr<EdmTestModel> model = Model();
  BStr path;
  EXPECT_EQ(S_OK, filed->get_Path(&path)) << Text();
  EXPECT_EQ(u"\\A\\Spec", Str(path));
  EXPECT_EQ(S_OK, loose->get_Path(&path)) << Text();
  EXPECT_EQ(u"Loose", Str(path));
  EXPECT_EQ(S_OK, edm::KsPathOfNames(*model, rootFolder_.Get(), kKsFolderContainmentLink, &path));
  EXPECT_EQ(u"\\", Str(path));
  EXPECT_EQ(E_INVALIDARG, filed->get_Path(nullptr));
}

TEST(FSObjectClock, SuccessiveStampsStrictlyIncreaseAndFollowTheClock) {
  DATE previous = edm::KsNowAsDate();
  for (int i = 0; i < 10000; ++i) {
    const DATE next = edm::KsNowAsDate();
    ASSERT_GT(next, previous);
    previous = next;
  }
  // Today, as an OLE date (days since 1899-12-30): after 2020-01-01 (43831).
  EXPECT_GT(previous, 43831.0);
}

}  // namespace

namespace {

class FSObjectHybridNaming : public FSObjectNaming {
 protected:
  static void SetKind(IKSObject* object, LONG kind) {
    ComPtr<IKSExtendedObject> extended;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&extended)));
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = kind;
    ASSERT_EQ(S_OK, extended->SetAttribute(1, 2, BStr(u"KSDocumentPropertySet._ISHYBRID"), value)) << Text();
  }
};

TEST_F(FSObjectHybridNaming, APartFollowsItsMainDocumentsNameAndKeepsItsForm) {
  ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
  ComPtr<IKSObject> main = DocumentIn(rootFolder_.Get(), u"Asm.IAM");
  ASSERT_NO_FATAL_FAILURE(SetKind(main.Get(), 1));
  ComPtr<IKSExtendedObject2> mainObject;
  ASSERT_EQ(S_OK, main->QueryInterface(IID_IKSExtendedObject2, reinterpret_cast<void**>(&mainObject)));
  GUID classId{};
  ComPtr<IKSExtendedObject> mainExtended;
  ASSERT_EQ(S_OK, main->QueryInterface(IID_IKSExtendedObject, reinterpret_cast<void**>(&mainExtended)));
  ASSERT_EQ(S_OK, mainExtended->GetClassID(&classId, 0, 0));
  ComPtr<IKSObject2> made;
  ASSERT_EQ(S_OK, mainObject->CreateHybridPart(classId, &made)) << Text();
  ComPtr<IKSObject> part;
  ASSERT_EQ(S_OK, made->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&part)));
  ASSERT_EQ(S_OK, part->PutDisplayName(BStr(u"Asm.IDV"))) << Text();
  ASSERT_NO_FATAL_FAILURE(SetKind(part.Get(), 2));

  ComPtr<IKSDocument> mainDocument = Wrap(main.Get());
  ComPtr<IKSDocument> partDocument = Wrap(part.Get());
  ASSERT_EQ(S_OK, mainDocument->put_DisplayName(BStr(u"Big.IAM"))) << Text();
  EXPECT_EQ(u"Big.IAM", DisplayName(main.Get()));
  EXPECT_EQ(u"Big.IDV", DisplayName(part.Get()));
  // The part keeps the form "<main's base>.IDV": another base is refused, a change of case is taken as it is.
  EXPECT_EQ(KSEDM_E_INVALIDDOCNAME, partDocument->put_DisplayName(BStr(u"Other.IDV")));
  EXPECT_EQ(S_OK, partDocument->put_DisplayName(BStr(u"big.idv"))) << Text();
  EXPECT_EQ(u"Big.IDV", DisplayName(part.Get()));
  // A main document renamed to another extension is renamed alone.
  ASSERT_EQ(S_OK, mainDocument->put_DisplayName(BStr(u"Big.TXT"))) << Text();
  EXPECT_EQ(u"Big.IDV", DisplayName(part.Get()));
}

}  // namespace
