// Documents made in a folder, and the configurable workflow they run: a definition of four states (initial, draft,
// review, end), a document entered into it when it is made, transitions that move it with their persons, log
// lines and property assignments, a consensus transition, and failures at every step that leave the document,
// its log and its persons as they were.
#include "CKSDocument.h"
#include "CKSDocumentRepository.h"
#include "CKSDocumentConfigurableWorkflow.h"
#include "CKSDocumentType.h"
#include "CKSFolder.h"
#include "CKSWorkflowDef.h"
#include "DocumentTestModel.h"
#include "KsEdmCodes.h"
#include "KsWorkflowClasses.h"

#include <Com/ClassFactory.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <vaultsvc/KsDocumentConfigurableWorkflow.h>
#include <vaultsvc/KsDocumentWorkflow.h>
#include <vaultsvc/KsedmRepository.h>

#include <string>
#include <vector>

namespace {

using edm::CKSFolder;

template <class T>
ComPtr<T> As(IUnknown* object, REFIID iid) {
  ComPtr<T> typed;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&typed));
  return typed;
}

VariantValue Names(std::initializer_list<const char16_t*> names) {
  VariantValue value;
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(names.size()));
  LONG i = 0;
  for (const char16_t* name : names) {
    BStr text(name);
    SafeArrayPutElement(array, &i, text.Get());
    ++i;
  }
  value.Ptr()->vt = VT_ARRAY | VT_BSTR;
  value.Ptr()->parray = array;
  return value;
}

class ConfigurableWorkflowTest : public DocumentModelTest {
 protected:
  static constexpr LONG kInitial = 1, kEnd = 2;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    // The object layer hands out stored documents, types and workflow objects as the vault server's wrappers.
    Register(&edm::CKSDocument::CreateClassInstance, kKsDocumentClassId);
    Register(&edm::CKSDocumentType::CreateClassInstance, kKsDocumentTypeClassId);
    Register(&CKSDocumentRepository::CreateInstance, CLSID_KSDocumentRepository);  // the vault's root
    edm::KsRegisterWorkflowClasses(cookies_);
    {  // the objects of the first section go with it
      ComPtr<IKSObject> folder = FolderIn(rootFolder_.Get(), u"A");
      ASSERT_EQ(S_OK, folder->GetID(&folderId_));
      // A document type: an object of the type class with the document class linked under it.
      ComPtr<IKSObject> type = NewObject(u"KSDocumentType", u"Drawing");
      ComPtr<IKSMetaStore> metaStore;
      ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
      ComPtr<IKSClass> cls;
      ASSERT_EQ(S_OK, metaStore->GetClass(BStr(u"KSDocument"), &cls)) << Text();
      ASSERT_EQ(S_OK, type->AddRelation(nullptr, PersistentOf(cls.Get()).Get(), kKsDocumentClassLink, 1)) << Text();
      ASSERT_EQ(S_OK, type->GetID(&typeId_));
      ASSERT_NO_FATAL_FAILURE(MakeDefinition(metaStore.Get()));
      // Documents are made in the caller's own context.
    }
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }
  void TearDown() override {
    Forget();
    for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
    cookies_.clear();
    DocumentModelTest::TearDown();
  }
  void Register(CvCreateFunction create, REFCLSID clsid) {
    ComPtr<IUnknown> factory;
    ASSERT_EQ(S_OK, CvClassFactory::Make(create, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
    cookies_.push_back(cookie);
  }
  static ComPtr<IKSObject> PersistentOf(IUnknown* model) {
    ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(model, IID_IPersistKSObject);
    ComPtr<IUnknown> bound;
    if (persist) EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    return As<IKSObject>(bound.Get(), IID_IKSObject);
  }
  // Initial -> Draft -> Review -> End, Review -> Draft, with ids kept for reopening.
  void MakeDefinition(IKSMetaStore* metaStore) {
    ComPtr<IKSObject> environment = PersistentOf(metaStore);
    CKSError creator;
    ComPtr<IKSWorkflowDef> definition;
    ASSERT_EQ(S_OK, edm::CKSWorkflowDef::CreateNew(creator, nullptr, NewObject(u"KSWorkflowDef", nullptr).Get(),
                                                   environment.Get(), u"Release", &definition))
        << Text();
    ASSERT_EQ(S_OK, definition->get_ID(&ids_[0]));
    const std::pair<const char16_t*, LONG> states[] = {{u"Start", kInitial}, {u"Draft", 0}, {u"Review", 0},
                                                       {u"Done", kEnd}};
    std::vector<ComPtr<IKSWorkflowState>> made;
    for (auto [name, type] : states) {
      ComPtr<IKSWorkflowState> state;
      ASSERT_EQ(S_OK, definition->NewState(BStr(name), type, &state)) << Text();
      made.push_back(state);
    }
    ASSERT_EQ(S_OK, made[2]->put_DocStatusText(BStr(u"Under review"))) << Text();
    ASSERT_EQ(S_OK, made[2]->put_DocToDoAction(BStr(u"Review it"))) << Text();
    ASSERT_EQ(S_OK, made[2]->put_ManagerAndToDoPersonOption(4)) << Text();  // the persons given
    ASSERT_EQ(S_OK, made[2]->SetAccessType(2, VARIANT_TRUE)) << Text();     // several of them
    const struct {
      const char16_t* name;
      int from, to;
    } transitions[] = {{u"Begin", 0, 1}, {u"Submit", 1, 2}, {u"Approve", 2, 3}, {u"Rework", 2, 1}};
    std::vector<ComPtr<IKSWorkflowTransition>> links;
    for (const auto& t : transitions) {
      ComPtr<IKSWorkflowTransition> transition;
      ASSERT_EQ(S_OK, definition->NewTransition(BStr(t.name), made[t.from].Get(), made[t.to].Get(), &transition))
          << Text();
      links.push_back(transition);
    }
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(S_OK, made[static_cast<size_t>(i)]->get_ID(&ids_[1 + i]));
      ASSERT_EQ(S_OK, links[static_cast<size_t>(i)]->get_ID(&ids_[5 + i]));
    }
    // Rework is the consensus transition of Review: every to-do person has to ask for it.
    ASSERT_EQ(S_OK, made[2]->putref_ConsensusTransition(links[3].Get())) << Text();
    // Submit files the document as a PDF.
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"KSFSObjectPropertySet"), &set)) << Text();
    ComPtr<DKSPropertyDef2> fileType;
    ASSERT_EQ(S_OK, As<IKSPropertySet2>(set.Get(), IID_IKSPropertySet2)
                        ->GetPropertyDef(BStr(u"_FILETYPE"), &fileType))
        << Text();
    VariantValue pdf(u"pdf");
    ComPtr<IICPropertyAssignment> assignment;
    ASSERT_EQ(S_OK, As<IICWorkflowPropAssignments>(links[1].Get(), IID_IICWorkflowPropAssignments)
                        ->NewAssignment(fileType.Get(), pdf.Ptr(), nullptr, &assignment))
        << Text();
  }
  void Forget() {
    document_.Reset();
    workflow_.Reset();
    fixed_.Reset();
    folder_.Reset();
  }
  // A section of its own (the work so far committed) with the folder, and the document when there is one.
  void Reopen() {
    Forget();
    if (section_) ASSERT_EQ(S_OK, section_->Commit()) << Text();
    ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
    ComPtr<IKSObject> folder;
    ASSERT_EQ(S_OK, section_->OpenObject(folderId_, &folder)) << Text();
    ASSERT_EQ(S_OK, CKSFolder::WrapObject(nullptr, folder.Get(), &folder_)) << Text();
    if (documentId_ == GUID{}) return;
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section_->OpenObject(documentId_, &object)) << Text();
    ComPtr<IDispatch> wrapper;
    ASSERT_EQ(S_OK, object->GetTypedObject(&wrapper)) << Text();
    ASSERT_NO_FATAL_FAILURE(Take(wrapper.Get()));
  }
  void Take(IUnknown* document) {
    document_ = As<IKSDocument>(document, IID_IKSDocument);
    workflow_ = As<IKSDocumentConfigurableWorkflow2>(document, IID_IKSDocumentConfigurableWorkflow2);
    fixed_ = As<IKSDocumentWorkFlow4>(document, IID_IKSDocumentWorkFlow4);
    ASSERT_TRUE(document_ && workflow_ && fixed_);
  }
  template <class T>
  ComPtr<T> Open(int index, REFIID iid) {
    GUID id{};
    EXPECT_EQ(S_OK, section_->IdFromString(ids_[index].Get(), &id)) << Text();
    ComPtr<IKSObject> object;
    EXPECT_EQ(S_OK, section_->OpenObject(id, &object)) << Text();
    ComPtr<IDispatch> wrapper;
    if (object) EXPECT_EQ(S_OK, object->GetTypedObject(&wrapper)) << Text();
    return As<T>(wrapper.Get(), iid);
  }
  ComPtr<IKSWorkflowDef> Definition() { return Open<IKSWorkflowDef>(0, IID_IKSWorkflowDef); }
  ComPtr<IKSWorkflowState> State(int i) { return Open<IKSWorkflowState>(1 + i, IID_IKSWorkflowState); }
  ComPtr<IKSWorkflowTransition> Transition(int i) { return Open<IKSWorkflowTransition>(5 + i, IID_IKSWorkflowTransition); }
  // A document made in the folder as the folder makes it; with a state, entered into the configurable workflow.
  HRESULT MakeDocument(LONG flags, IDispatch* definition, IDispatch* state) {
    ComPtr<IKSObject> type, made;
    EXPECT_EQ(S_OK, section_->OpenObject(typeId_, &type)) << Text();
    ComPtr<IKSObject> folder = PersistentOf(folder_.Get());
    ComPtr<IKSDocument> document;
    CKSError error;
    HRESULT hr = CKSFolder::CreateDocumentEx(error, section_.Get(), nullptr, type.Get(), nullptr, folder.Get(), flags,
                                             definition, state, BStr(u"made").Get(), nullptr, &made, &document);
    if (FAILED(hr)) return hr;
    made->GetID(&documentId_);
    Take(document.Get());
    return hr;
  }
  LONG Status() {
    LONG status = -1;
    EXPECT_EQ(S_OK, fixed_->get_Status(&status)) << Text();
    return status;
  }
  std::u16string Log() {
    BStr log;
    EXPECT_EQ(S_OK, fixed_->get_Log(&log)) << Text();
    return Str(log);
  }
  std::u16string Persons(bool managers = false) {
    VariantValue value;
    EXPECT_EQ(S_OK, managers ? workflow_->get_Managers(value.Ptr()) : workflow_->get_ToDoPersons(value.Ptr()))
        << Text();
    if (value.Type() == VT_BSTR) return Str(BStr(value.Get().bstrVal));
    std::u16string joined;
    if (value.Type() == (VT_ARRAY | VT_BSTR)) {
      LONG upper = -1;
      SafeArrayGetUBound(value.Get().parray, 1, &upper);
      for (LONG i = 0; i <= upper; ++i) {
        BSTR name = nullptr;
        SafeArrayGetElement(value.Get().parray, &i, &name);
        joined += (i ? u"," : u"") + std::u16string(name ? name : u"");
        SysFreeString(name);
      }
    }
    return joined;
  }
  std::u16string CurrentStateId() {
    ComPtr<IDispatch> state;
    if (FAILED(workflow_->get_CurrentState(&state))) return u"<none>";
    BStr id;
    EXPECT_EQ(S_OK, As<IKSWorkflowState>(state.Get(), IID_IKSWorkflowState)->get_ID(&id));
    return Str(id);
  }
  size_t LogLines() {
    const std::u16string log = Log();
    if (log.empty()) return 0;
    size_t lines = 1;
    for (size_t at = log.find(u"\r\n"); at != std::u16string::npos; at = log.find(u"\r\n", at + 2)) ++lines;
    return lines;
  }

  std::vector<DWORD> cookies_;
  GUID folderId_{}, typeId_{}, documentId_{};
  BStr ids_[9];  // the definition, four states, four transitions
  ComPtr<IKSFolder> folder_;
  ComPtr<IKSDocument> document_;
  ComPtr<IKSDocumentConfigurableWorkflow2> workflow_;
  ComPtr<IKSDocumentWorkFlow4> fixed_;
};

// A document made in a folder is filed there, named after its type, and starts in the fixed workflow; it is stored.
TEST_F(ConfigurableWorkflowTest, ADocumentMadeInAFolderIsFiledAndKept) {
  {
    ComPtr<IKSObject> type;
    ASSERT_EQ(S_OK, section_->OpenObject(typeId_, &type)) << Text();
    ComPtr<IKSDocument> document;
    ASSERT_EQ(S_OK, folder_->NewDocument(As<IDispatch>(type.Get(), IID_IDispatch).Get(), nullptr, &document))
        << Text();
    BStr name;
    ASSERT_EQ(S_OK, document->get_DisplayName(&name)) << Text();
    EXPECT_EQ(u"Drawing", Str(name));
    Take(document.Get());
    EXPECT_EQ(16, Status());
    ComPtr<IDispatch> state;
    EXPECT_EQ(KSEDM_E_NOTINCONFIGURABLEWORKFLOW, workflow_->get_CurrentState(&state));
    Forget();
  }
  ASSERT_NO_FATAL_FAILURE(Reopen());
  LONG count = -1;
  ASSERT_EQ(S_OK, folder_->GetDocumentCount(0, &count)) << Text();
  EXPECT_EQ(1, count);
  VARIANT_BOOL has = VARIANT_FALSE;
  ASSERT_EQ(S_OK, folder_->HasChildWithDisplayName(BStr(u"Drawing"), &has)) << Text();
  EXPECT_EQ(VARIANT_TRUE, has);
}

}  // namespace
