// From a model object back to the persistent object of the object layer it wraps, and from there to the object
// layer's faces of it. A client hands the model a model object, a VARIANT holding one, or an object reference text;
// these calls turn each into the persistent object the object layer works with.
//
// Failures are raised on the error object of the wrapper given (or taken over from the object that failed); with a
// null wrapper they are only returned.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>

class CKSError;

namespace edm {

class CKSEDMBase;

// The persistent object (counted) that model wraps; a persistent object gives itself. E_POINTER for a null out
// pointer; E_INVALIDARG for a null model; the model's own failure when it wraps none (or is no model object).
HRESULT KsGetPersistentObjectOf(CKSEDMBase* wrapper, IUnknown* model, IUnknown** persistent);
// The same, with the persistent object's client face or its internal face.
HRESULT KsGetPersistentObjectInterface(CKSEDMBase* wrapper, IUnknown* model, IKSObject** object);
HRESULT KsGetInternalObjectOf(CKSEDMBase* wrapper, IUnknown* model, IInternalKSObject** object);
// The persistent object of object's class (the object's related object). E_POINTER for a null out pointer;
// E_INVALIDARG for a null object or an object without class.
HRESULT KsGetRelatedWrapperObject(CKSEDMBase* wrapper, IKSObject* object, IUnknown** related);
// The persistent object a VARIANT stands for (a by-reference VARIANT followed once): VT_BSTR is an object
// reference text opened in the repository's section (E_UNEXPECTED, nothing raised, without one); VT_DISPATCH and
// VT_UNKNOWN hold a model or persistent object. Anything else, a null object included: E_INVALIDARG.
HRESULT KsGetPersistentObjectOfVariant(CKSEDMBase* repository, const VARIANT* value, IUnknown** persistent);
// The model object of the object an object reference text names, asked for iid, as CKSEDMBase::OpenObjectById.
// E_UNEXPECTED without a wrapper bound to a section; E_INVALIDARG for a null text.
HRESULT KsOpenObjectByPath(CKSEDMBase* wrapper, const OLECHAR* text, REFIID iid, void** out);
// The meta store's document and folder classes. E_POINTER for a null out pointer, E_INVALIDARG for a null meta
// store; the meta store's own failure when it has no such class.
HRESULT KsGetDocumentClass(CKSEDMBase* wrapper, IKSMetaStore* metaStore, IKSClass** cls);
HRESULT KsGetFolderClass(CKSEDMBase* wrapper, IKSMetaStore* metaStore, IKSClass** cls);
// The class of that name in metaStore, as the two above.
HRESULT KsGetClassByName(CKSEDMBase* wrapper, IKSMetaStore* metaStore, const OLECHAR* name, IKSClass** cls);

// The model class that wraps object: the class ID its meta class keeps as its class text; CLSID_NULL when that text
// names no class. Failures taken over on error.
HRESULT KsModelClassOf(CKSError& error, IKSObject* object, CLSID* wrapper);

}  // namespace edm
