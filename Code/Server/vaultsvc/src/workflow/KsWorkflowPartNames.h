// The names and the definition of a workflow definition's parts (its states and
// transitions), which both read and rename the same way: each part is named
// among its definition's parts of its kind and shown among its neighbours. part
// is the part's wrapper; notBound is the part's "not initialized" error, raised
// unless the wrapper is bound to a section and an object.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>

#include "CKSEDMBase.h"

namespace edm {

// The part's internal name / display name / object ID text into *text.
// E_INVALIDARG raised for a null pointer.
HRESULT KsGetPartName(CKSEDMBase& part, HRESULT notBound, BSTR* text);
HRESULT KsGetPartDisplayName(CKSEDMBase& part, HRESULT notBound, BSTR* text);
HRESULT KsGetPartId(CKSEDMBase& part, HRESULT notBound, BSTR* text);
// Renames the part unless it has the name already (null: empty). The name must
// be unique among the parts held over siblingsLink: clash raised with the name;
// a failed write aborts the section.
HRESULT KsPutPartName(CKSEDMBase& part, HRESULT notBound, REFGUID siblingsLink, HRESULT clash, BSTR name);
// Gives the part a new display name (null: empty), unique over neighboursLink:
// clash raised with the name.
HRESULT KsPutPartDisplayName(CKSEDMBase& part, HRESULT notBound, REFGUID neighboursLink, HRESULT clash, BSTR name);
// The definition the part is held by over definitionLink, as its definition
// interface. E_POINTER raised for a null pointer.
HRESULT KsGetPartDefinition(CKSEDMBase& part, HRESULT notBound, REFGUID definitionLink, IDispatch** definition);

}  // namespace edm
