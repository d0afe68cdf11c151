// The names, the definition, the class ID and the embedded lists of a workflow definition's parts (its states and
// transitions), which both handle the same way: each part is named among its definition's parts of its kind and
// shown among its neighbours. part is the part's wrapper; notBound is the part's "not initialized" error, raised
// unless the wrapper is bound to a section and an object.
#pragma once

#include "edm/CKSEDMBase.h"

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

namespace edm {

// The part's internal name / display name / object ID text into *text. E_INVALIDARG raised for a null pointer.
HRESULT KsGetPartName(CKSEDMBase& part, HRESULT notBound, BSTR* text);
HRESULT KsGetPartDisplayName(CKSEDMBase& part, HRESULT notBound, BSTR* text);
HRESULT KsGetPartId(CKSEDMBase& part, HRESULT notBound, BSTR* text);
// Renames the part unless it has the name already (null: empty). The name must be unique among the parts held
// over siblingsLink: clash raised with the name; a failed write aborts the section.
HRESULT KsPutPartName(CKSEDMBase& part, HRESULT notBound, REFGUID siblingsLink, HRESULT clash, BSTR name);
// Gives the part a new display name (null: empty), unique over neighboursLink: clash raised with the name.
HRESULT KsPutPartDisplayName(CKSEDMBase& part, HRESULT notBound, REFGUID neighboursLink, HRESULT clash, BSTR name);
// The definition the part is held by over definitionLink, asked for definitionIid. E_POINTER raised for a null
// pointer.
HRESULT KsGetPartDefinition(CKSEDMBase& part, HRESULT notBound, REFGUID definitionLink, REFIID definitionIid,
                            IDispatch** definition);

// The braced text of clsid into *text, the part's class ID. E_INVALIDARG raised for a null pointer.
HRESULT KsGetPartClassId(CKSEDMBase& part, REFCLSID clsid, BSTR* text);
// Binds embedded (a list the part has just made; null when it could not be made: E_OUTOFMEMORY raised) to the
// part's section and object; its failure is copied onto the part's error object and returned.
HRESULT KsBindEmbeddedList(CKSEDMBase& part, CKSEDMBase* embedded, IUnknown* section, IUnknown* object);

}  // namespace edm
