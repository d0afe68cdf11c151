// New documents in a folder: the first state as the context's isolation makes
// it (a changed document starts as a quick change there), the rule of the area
// the section works in (an active area that takes changes directly, and the
// creation privilege of the type), then a new persistent object of the
// document type's class, built by the document, whose file-system part files
// it under the folder; a document that cannot be built leaves no object behind.
#include "folder/CKSFolder.h"

#include "document/CKSDocument.h"
#include "document/CKSFSObject.h"
#include "edm/KsDiscardNewObject.h"
#include "transient/CKSSectionScope.h"
#include "KsModelIds.h"
#include "workpackage/KsSubWorkAreaRule.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace edm {

namespace {

constexpr LONG kStateNewDocument = 16;
constexpr LONG kInCurrentContext = 1;
// The privilege flags of the work-area check of a new document: qualified by
// the document type itself.
constexpr LONG kCreateFlags = 0;

// The persistent object behind object: the object itself, or the one a model
// object is bound to.
HRESULT PersistentOf(CKSError &error, IUnknown *object, IKSObject **out) {
  if (SUCCEEDED(object->QueryInterface(IID_IKSObject,
                                       reinterpret_cast<void **>(out))))
    return S_OK;
  ComPtr<IPersistKSObject> persist;
  HRESULT hr =
      error.Ask(object, IID_IPersistKSObject, persist.ReleaseAndGetAddressOf());
  if (FAILED(hr))
    return hr;
  ComPtr<IUnknown> bound;
  if (FAILED(hr = persist->GetPersistentObject(&bound)))
    return error.TakeOver(hr, persist.Get());
  return error.Ask(bound.Get(), IID_IKSObject, out);
}

// The schema class of the documents of documentType (the class object linked
// under the type), as the class's model object.
HRESULT DocumentClassOf(CKSError &error, IUnknown *documentType,
                        IDispatch **cls) {
  ComPtr<IKSObject> type;
  HRESULT hr = PersistentOf(error, documentType, &type);
  if (FAILED(hr))
    return hr;
  ComPtr<IKSObject> classObject;
  if (FAILED(hr = type->GetUniqueChild(kKsDocumentClassLink, &classObject)))
    return error.TakeOver(hr, type.Get());
  if (FAILED(hr = classObject->GetTypedObject(cls)))
    return error.TakeOver(hr, classObject.Get());
  return *cls ? S_OK : error.Raise(E_UNEXPECTED);
}

// The rule of the area the section works in for a new document of
// documentType in parentFolder (may be null), checked through a scope of the
// section and reported on error.
HRESULT CheckWorkAreaAllowsNew(CKSError &error, IUnknown *section,
                               IUnknown *module, IUnknown *documentType,
                               IUnknown *parentFolder, KsSectionWorkArea *area) {
  ComPtr<IKSObject> type;
  HRESULT hr = PersistentOf(error, documentType, &type);
  if (FAILED(hr))
    return hr;
  ComPtr<CKSSectionScope> scope;
  if (FAILED(hr = CKSSectionScope::Create(error, module, section, &scope)))
    return hr;
  hr = KsCheckWorkAreaAllowsCreate(*scope.Get(), parentFolder, type.Get(),
                                   kCreateFlags, true, area);
  return FAILED(hr) ? scope->Report(error, hr) : hr;
}

} // namespace

HRESULT CKSFolder::NewDocument(IDispatch *documentType,
                               IDispatch *documentTemplate,
                               IKSDocument **document) {
  return Error().Guard([&] {
    if (!document)
      return Error().Raise(E_POINTER);
    *document = nullptr;
    if (!Bound())
      return NotBound();
    return CreateDocumentEx(Error(), GetSection(), Module(), documentType,
                            documentTemplate, PersistentObject(),
                            kStateNewDocument, nullptr, nullptr, nullptr,
                            nullptr, nullptr, document);
  });
}

HRESULT CKSFolder::CreateDocumentEx(
    CKSError &callerError, IUnknown *section, IUnknown *module,
    IUnknown *documentType, IDispatch *documentTemplate, IUnknown *parentFolder,
    LONG initialState, IDispatch *workflow, IDispatch *state, BSTR logText,
    IDispatch *record, IKSObject **newObject, IKSDocument **document) {
  if (newObject)
    *newObject = nullptr;
  if (!document)
    return callerError.Raise(E_POINTER);
  *document = nullptr;
  // The module may be null: objects made by the class factories of this server
  // count on none.
  if (!documentType || !section)
    return callerError.Raise(E_INVALIDARG);
  ComPtr<IKSInternalSection> internal;
  HRESULT hr = callerError.Ask(section, IID_IKSInternalSection,
                               internal.ReleaseAndGetAddressOf());
  if (FAILED(hr))
    return hr;
  // Every new document starts here, whichever call made it: this is where a
  // changed first state becomes a quick change in an isolated context.
  if (FAILED(hr = CKSFSObject::AdjustInitialState(callerError, internal.Get(),
                                                  &initialState)))
    return hr;
  // The work area the check finds is the one the new document is stamped
  // with: looked up once.
  KsSectionWorkArea area;
  if (FAILED(hr = CheckWorkAreaAllowsNew(callerError, section, module,
                                         documentType, parentFolder, &area)))
    return hr;
  ComPtr<IDispatch> cls;
  if (FAILED(hr = DocumentClassOf(callerError, documentType, &cls)))
    return hr;
  ComPtr<IKSObject> created;
  if (FAILED(hr = internal->CreateObject(cls.Get(), kInCurrentContext,
                                         &created))) {
    return callerError.TakeOver(hr, internal.Get());
  }
  ComPtr<IDispatch> typeObject;
  documentType->QueryInterface(IID_IDispatch,
                               reinterpret_cast<void **>(&typeObject));
  ComPtr<IKSDocument> made;
  hr = CKSDocument::CreateNew(module, created.Get(), parentFolder,
                              typeObject.Get(), documentTemplate, initialState,
                              workflow, state, logText, record, &made, false,
                              &area);
  if (FAILED(hr)) {
    // The document left its error information on the thread: it is what the
    // caller reports, after the removal.
    KsDiscardNewObject(internal.Get(), created.Get());
    return hr;
  }
  if (newObject)
    *newObject = created.Detach();
  *document = made.Detach();
  return S_OK;
}

} // namespace edm
