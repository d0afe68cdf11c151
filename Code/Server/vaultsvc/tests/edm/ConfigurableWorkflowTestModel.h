// The fixture of the configurable workflow tests of documents: a folder of the vault and a document type, a
// definition of four states (Start, Draft, Review, Done) with the transitions Begin, Submit, Approve and Rework
// (Rework the consensus transition of Review, Submit assigning the file type "pdf"), the document model's wrappers
// registered for the stored objects, and helpers that make, reopen and read a document of the folder.
#pragma once

#include "workflow/CICProjectDefinition.h"
#include "document/CKSDocument.h"
#include "repository/CKSDocumentRepository.h"
#include "workflow/CKSDocumentConfigurableWorkflow.h"
#include "doctype/CKSDocumentType.h"
#include "folder/CKSFolder.h"
#include "versionable/CKSVersionable.h"
#include "workflow/CKSWorkflowDef.h"
#include "DocumentTestModel.h"
#include "EdmTestClassObjects.h"
#include "edm/KsEdmCodes.h"
#include "workflow/KsWorkflowClasses.h"

#include <Base/WideString.h>
#include <Com/ClassFactory.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <ComRuntime/Activation.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocumentConfigurableWorkflow.h>
#include <vaultsvc/KsDocumentWorkflow.h>
#include <vaultsvc/KsedmRepository.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace cwtest {

template <class T>
ComPtr<T> As(IUnknown* object, REFIID iid) {
  ComPtr<T> typed;
  if (object) object->QueryInterface(iid, reinterpret_cast<void**>(&typed));
  return typed;
}

inline VariantValue Names(std::initializer_list<const char16_t*> names) {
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

}  // namespace cwtest

class ConfigurableWorkflowTest : public DocumentModelTest {
 protected:
  template <class T>
  static ComPtr<T> As(IUnknown* object, REFIID iid) { return cwtest::As<T>(object, iid); }

  static constexpr LONG kInitial = 1, kEnd = 2;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocumentModelTest::SetUp());
    // The object layer hands out stored documents, types and workflow objects as the vault server's wrappers.
    Register(&edm::CKSDocument::CreateClassInstance, kKsDocumentClassId);
    Register(&edm::CKSDocumentType::CreateClassInstance, kKsDocumentTypeClassId);
    Register(&CKSDocumentRepository::CreateInstance, CLSID_KSDocumentRepository);  // the vault's root
    Register(&edm::CKSFolder::CreateClassInstance, kKsFolderClassId);  // a document's folder, where its interlocks are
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
  void Register(CvCreateFunction create, REFCLSID clsid) { EdmTestServeClass(create, clsid, cookies_); }
  static ComPtr<IKSObject> PersistentOf(IUnknown* model) {
    ComPtr<IPersistKSObject> persist = As<IPersistKSObject>(model, IID_IPersistKSObject);
    ComPtr<IUnknown> bound;
    if (persist) {
      EXPECT_EQ(S_OK, persist->GetPersistentObject(&bound));
    }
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
    ASSERT_NO_FATAL_FAILURE(ContinueInUserContext());
    ComPtr<IKSObject> folder;
    ASSERT_EQ(S_OK, section_->OpenObject(folderId_, &folder)) << Text();
    ASSERT_EQ(S_OK, edm::CKSFolder::WrapObject(nullptr, folder.Get(), &folder_)) << Text();
    if (documentId_ == GUID{}) return;
    ComPtr<IKSObject> object;
    ASSERT_EQ(S_OK, section_->OpenObject(documentId_, &object)) << Text();
    ComPtr<IDispatch> wrapper;
    ASSERT_EQ(S_OK, object->GetTypedObject(&wrapper)) << Text();
    ASSERT_NO_FATAL_FAILURE(Take(wrapper.Get()));
  }
  // A section of its own without committing the work of the last one (a failed change has marked it for rollback).
  void Fresh() {
    Forget();
    rootFolder_.Reset();
    extended_.Reset();
    section_.Reset();
    ASSERT_EQ(S_OK, store_->OpenSection(BStr(u"").Get(), nullptr, 1, nullptr, 2, nullptr, &section_)) << Text();
    ASSERT_EQ(S_OK, section_->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended_)));
    ComPtr<IKSObject> folder;
    ASSERT_EQ(S_OK, section_->OpenObject(folderId_, &folder)) << Text();
    ASSERT_EQ(S_OK, edm::CKSFolder::WrapObject(nullptr, folder.Get(), &folder_)) << Text();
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
    if (object) {
      EXPECT_EQ(S_OK, object->GetTypedObject(&wrapper)) << Text();
    }
    return As<T>(wrapper.Get(), iid);
  }
  ComPtr<IKSWorkflowDef> Definition() { return Open<IKSWorkflowDef>(0, IID_IKSWorkflowDef); }
  ComPtr<IKSWorkflowState> State(int i) { return Open<IKSWorkflowState>(1 + i, IID_IKSWorkflowState); }
  ComPtr<IKSWorkflowTransition> Transition(int i) {
    return Open<IKSWorkflowTransition>(5 + i, IID_IKSWorkflowTransition);
  }
  // A document made in the folder as the folder makes it; with a state, entered into the configurable workflow.
  HRESULT MakeDocument(LONG flags, IDispatch* definition, IDispatch* state) {
    ComPtr<IKSObject> type, made;
    EXPECT_EQ(S_OK, section_->OpenObject(typeId_, &type)) << Text();
    ComPtr<IKSObject> folder = PersistentOf(folder_.Get());
    ComPtr<IKSDocument> document;
    CKSError error;
    HRESULT hr = edm::CKSFolder::CreateDocumentEx(error, section_.Get(), nullptr, type.Get(), nullptr, folder.Get(), flags,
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
  // The display names of the transitions offered (with definition: to start a workflow of it), joined with ",".
  std::u16string Offered(IKSWorkflowDef* definition = nullptr) {
    ComPtr<IDispatch> offered;
    EXPECT_EQ(S_OK, workflow_->GetAvailableTransitions(definition, &offered)) << Text();
    ComPtr<IKSTableViewCollectionBase> list =
        As<IKSTableViewCollectionBase>(offered.Get(), IID_IKSTableViewCollectionBase);
    LONG count = 0;
    if (list) {
      EXPECT_EQ(S_OK, list->get_Count(&count)) << Text();
    }
    std::u16string names;
    for (LONG i = 0; i < count; ++i) {
      VariantValue index(i), item;
      EXPECT_EQ(S_OK, list->Item(index.Get(), item.Ptr())) << Text();
      BStr name;
      ComPtr<IKSWorkflowTransition> transition =
          As<IKSWorkflowTransition>(item.Get().pdispVal, IID_IKSWorkflowTransition);
      if (transition) {
        EXPECT_EQ(S_OK, transition->get_DisplayName(&name));
      }
      names += (i ? u"," : u"") + Str(name);
    }
    return names;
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

  // What a failed change must leave as it was.
  struct Snapshot {
    LONG status;
    std::u16string state, persons, managers, log, statusText;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot Take() {
    BStr text;
    EXPECT_EQ(S_OK, workflow_->get_StatusText(&text)) << Text();
    return {Status(), CurrentStateId(), Persons(), Persons(true), Log(), Str(text)};
  }
  HRESULT Execute(int transition, const char16_t* comment, VARIANT* persons = nullptr) {
    VARIANT none;
    none.vt = VT_ERROR;
    none.scode = DISP_E_PARAMNOTFOUND;
    return workflow_->ExecuteTransition(Transition(transition).Get(), BStr(comment).Get(), persons ? persons : &none,
                                        &none);
  }
  // A condition of transition, which it then evaluates: the document's file type equals fileType. The user
  // manages the document, so the condition is one that cannot be overridden.
  void FileTypeCondition(IKSWorkflowTransition* transition, const char16_t* fileType) {
    ASSERT_EQ(S_OK, transition->put_EvalFilterConditions(VARIANT_TRUE)) << Text();
    ComPtr<IKSWorkflowCondition> condition;
    ASSERT_EQ(S_OK, As<IKSWorkflowFilter>(transition, IID_IKSWorkflowFilter)
                        ->NewCondition(BStr(fileType), &condition))
        << Text();
    ComPtr<IKSMetaStore> metaStore;
    ASSERT_EQ(S_OK, section_->get_MetaStore(&metaStore)) << Text();
    ComPtr<IKSPropertySet> set;
    ASSERT_EQ(S_OK, metaStore->GetPropertySet(BStr(u"KSFSObjectPropertySet"), &set)) << Text();
    ComPtr<DKSPropertyDef2> definition;
    ASSERT_EQ(S_OK, As<IKSPropertySet2>(set.Get(), IID_IKSPropertySet2)
                        ->GetPropertyDef(BStr(u"_FILETYPE"), &definition))
        << Text();
    ASSERT_EQ(S_OK, condition->putref_PropertyDef(definition.Get())) << Text();
    ASSERT_EQ(S_OK, condition->put_Operator(1)) << Text();  // equal
    ASSERT_EQ(S_OK, condition->put_Value(VariantValue(fileType).Get())) << Text();
    ASSERT_EQ(S_OK, condition->put_Scope(1)) << Text();
    ASSERT_EQ(S_OK, condition->put_CanBeOverridden(VARIANT_FALSE)) << Text();
  }
  // A document in Draft, committed.
  void DraftDocument() {
    ASSERT_EQ(S_OK, MakeDocument(0x1000, nullptr, State(1).Get())) << Text();
    ASSERT_NO_FATAL_FAILURE(Reopen());
  }

  std::vector<DWORD> cookies_;
  GUID folderId_{}, typeId_{}, documentId_{};
  BStr ids_[9];  // the definition, four states, four transitions
  ComPtr<IKSFolder> folder_;
  ComPtr<IKSDocument> document_;
  ComPtr<IKSDocumentConfigurableWorkflow2> workflow_;
  ComPtr<IKSDocumentWorkFlow4> fixed_;
};
