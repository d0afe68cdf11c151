// The workflow log of a document is part of the document: an account that may only view the document can read the
// log but write nothing to it, neither a line nor a comment nor an empty log, nor to any other stream of the
// document or its viewer data; the account that may change the document writes its log as before.
#include "document/CKSDocument.h"
#include "repository/CKSDocumentRepository.h"
#include "folder/CKSFolder.h"
#include "DocumentTestModel.h"
#include "EdmAccountsTest.h"
#include "EdmTestClassObjects.h"

#include <Com/BStr.h>
#include <vaultsvc/KsDocumentWorkflow.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr char16_t kViewOnlyForBob[] = u"O:S-1-22-1-{0}G:SYD:(A;;GA;;;S-1-22-1-{0})(A;;0x2000;;;S-1-22-1-{1})";
constexpr char16_t kAlicesLine[] = u"signed by alice";

class DocumentWorkFlowLogRights : public EdmAccountsTest<DocumentModelTest> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EdmAccountsTest::SetUp());
    Register(&edm::CKSFolder::CreateClassInstance, kKsFolderClassId);
    Register(&edm::CKSDocument::CreateClassInstance, kKsDocumentClassId);
    {
      ComPtr<IKSObject> spec = DocumentIn(rootFolder_.Get(), u"Spec");
      ASSERT_EQ(S_OK, spec->GetIDText(&documentId_));
      ComPtr<IKSMetaStore> metaStore;
      ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
      ComPtr<IKSMetaStore2> switches;
      ASSERT_EQ(S_OK, metaStore->QueryInterface(IID_IKSMetaStore2, reinterpret_cast<void**>(&switches)));
      ASSERT_EQ(S_OK, switches->put_UseRoleBasedSecurity(VARIANT_FALSE)) << Text();
      ComPtr<IKSObject> root;
      ASSERT_EQ(S_OK, section_->get_RootObject(&root)) << Text();
      for (IKSObject* object : {root.Get(), rootFolder_.Get(), spec.Get()}) {
        ASSERT_EQ(S_OK, PutDescriptor(object, kViewOnlyForBob)) << Text();
      }
      ASSERT_EQ(S_OK, section_->Commit()) << Text();
    }
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    ComPtr<IKSSection> section;
    ComPtr<IKSDocumentWorkFlow4> alice = WorkFlowOf(kTestAlice, section);
    ASSERT_TRUE(alice);
    ASSERT_EQ(S_OK, alice->AppendToLog(BStr(kAlicesLine).Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  void TearDown() override {
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    EdmAccountsTest::TearDown();
  }
  void Register(CvCreateFunction create, REFCLSID id) { EdmTestServeClass(create, id, cookies_); }
  // The workflow of the document Spec as the account of uid sees it, in a section of its own.
  ComPtr<IKSDocumentWorkFlow4> WorkFlowOf(uid_t uid, ComPtr<IKSSection>& section) {
    section = SectionOf(uid);
    ComPtr<IKSDocumentWorkFlow4> workflow;
    if (!section) return workflow;
    ComPtr<CKSDocumentRepository> repository;
    repository.Attach(new CKSDocumentRepository(nullptr));
    EXPECT_EQ(S_OK, repository->InitializeSection(section.Get()));
    ComPtr<IDispatch> document;
    EXPECT_EQ(S_OK, repository->GetFSObject(documentId_.Get(), &document)) << Text();
    if (document) document->QueryInterface(IID_IKSDocumentWorkFlow4, reinterpret_cast<void**>(&workflow));
    return workflow;
  }
  std::u16string LogAsAliceSeesIt() {
    ComPtr<IKSSection> section;
    ComPtr<IKSDocumentWorkFlow4> alice = WorkFlowOf(kTestAlice, section);
    BStr log;
    EXPECT_TRUE(alice);
    if (alice) {
      EXPECT_EQ(S_OK, alice->get_Log(&log)) << Text();
    }
    return Str(log);
  }

  std::vector<DWORD> cookies_;
  BStr documentId_;
};

TEST_F(DocumentWorkFlowLogRights, AnAccountThatMayOnlyViewReadsTheLogButWritesNothingToIt) {
  {
    ComPtr<IKSSection> section;
    ComPtr<IKSDocumentWorkFlow4> bob = WorkFlowOf(kTestBob, section);
    ASSERT_TRUE(bob);
    BStr log;
    ASSERT_EQ(S_OK, bob->get_Log(&log)) << Text();
    EXPECT_EQ(kAlicesLine, Str(log));
    BStr forged(u"approved by alice");
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, bob->QueryInterface(IID_IKSDocument, reinterpret_cast<void**>(&document)));
    // A stream of the document's storage opened for writing.
    using StorageOf = HRESULT (IKSDocument::*)(IUnknown**);
    const auto writeStream = [&](StorageOf storageOf) {
      ComPtr<IUnknown> storage, stream;
      HRESULT hr = (document.Get()->*storageOf)(&storage);
      return SUCCEEDED(hr) ? document->GetStream(storage.Get(), 2, &stream) : hr;
    };
    const struct Case {
      const char* what;
      std::function<HRESULT()> call;
    } cases[] = {
        {"a raw line", [&] { return bob->AppendToLog(forged.Get()); }},
        {"a stamped line", [&] { return bob->AddLogEntry(forged.Get()); }},
        {"an empty log", [&] { return bob->ClearLog(); }},
        {"a comment", [&] { return bob->put_Comment(forged.Get()); }},
        {"a logged comment", [&] { return bob->SetComment(forged.Get(), VARIANT_TRUE); }},
        // The document's other streams are the document's as much as its log.
        {"redlines", [&] { return writeStream(&IKSDocument::get_RedlineStorage); }},
        {"thumbnail", [&] { return writeStream(&IKSDocument::get_ThumbnailStorage); }},
        {"rendition", [&] { return writeStream(&IKSDocument::get_RenditionStorage); }},
        {"rendition redlines", [&] { return writeStream(&IKSDocument::get_RenditionRedlinesStorage); }},
        {"a thumbnail version", [&] { return document->BeginNewThumbnailVersion(); }},
        {"a rendition version", [&] { return document->BeginNewRenditionVersion(); }},
        {"viewer data", [&] { return document->put_ViewerData(forged.Get()); }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(E_ACCESSDENIED, c.call()) << Text();
    }
    section->Commit();  // whatever bob's section holds is committed: nothing of the refused writes
  }
  EXPECT_EQ(kAlicesLine, LogAsAliceSeesIt());
}

TEST_F(DocumentWorkFlowLogRights, TheAccountThatMayChangeTheDocumentWritesItsLog) {
  {
    ComPtr<IKSSection> section;
    ComPtr<IKSDocumentWorkFlow4> alice = WorkFlowOf(kTestAlice, section);
    ASSERT_TRUE(alice);
    ASSERT_EQ(S_OK, alice->ClearLog()) << Text();
    ASSERT_EQ(S_OK, alice->AppendToLog(BStr(u"second").Get())) << Text();
    ASSERT_EQ(S_OK, section->Commit()) << Text();
  }
  EXPECT_EQ(u"second", LogAsAliceSeesIt());
}

}  // namespace
