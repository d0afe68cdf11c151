// The property assignments of a state or transition written onto the object that enters it. Every value is made
// before the first write (its placeholders replaced, converted to its property's type), so that a value that cannot
// be made writes nothing; a write the object layer refuses is returned, and the caller marks the section's work for
// rollback. Assignments are written after the state, so they override the workflow properties they name. Each value
// is written with its property's own effectivity, as the object's own setters write it: a document in a working
// copy takes it in the working copy, where its readers look first.
#include "workflow/CICProjectWorkflow.h"

#include "edm/KsDynamicPlaceholders.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomTableView.h>

#include <utility>
#include <vector>

namespace edm {

namespace {

constexpr LONG kOwnObject = 1;

}  // namespace

HRESULT CICProjectWorkflow::ApplyPropertyAssignments(CKSEDMBase& wrapper, IUnknown* target, IUnknown* owner) {
  CKSError& error = wrapper.Error();
  if (!target || !owner) return error.Raise(E_INVALIDARG);
  ComPtr<IInternalKSObject2> object;
  HRESULT hr = error.Ask(target, IID_IInternalKSObject2, object.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // Most states and transitions assign nothing: their count of assignments is read without building the list.
  ComPtr<IUnknown> ownerObject;
  if (FAILED(hr = KsGetPersistentObjectOf(&wrapper, owner, ownerObject.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSObject> stored;
  if (FAILED(hr = error.Ask(ownerObject.Get(), IID_IKSObject, stored.ReleaseAndGetAddressOf()))) return hr;
  LONG held = 0;
  if (FAILED(hr = stored->GetChildCount(kKsAssignmentOwnerLink, &held))) return error.TakeOver(hr, stored.Get());
  if (held == 0) return S_OK;
  ComPtr<IICWorkflowPropAssignments> list;
  if (FAILED(hr = error.Ask(owner, IID_IICWorkflowPropAssignments, list.ReleaseAndGetAddressOf()))) return hr;
  ComPtr<IKSTableViewCollection> assignments;
  if (FAILED(hr = list->get_Assignments(&assignments))) return error.TakeOver(hr, list.Get());
  LONG count = 0;
  if (FAILED(hr = assignments->get_Count(&count))) return error.TakeOver(hr, assignments.Get());
  struct Write {
    BStr name;
    LONG effectivity = 0;
    VariantValue value;
  };
  std::vector<Write> values;
  for (LONG i = 0; i < count; ++i) {
    VariantValue index(i), item;
    if (FAILED(hr = assignments->Item(index.Get(), item.Ptr()))) return error.TakeOver(hr, assignments.Get());
    if (item.Type() != VT_DISPATCH || !item.Get().pdispVal) return error.Raise(E_UNEXPECTED);
    ComPtr<IICPropertyAssignment> assignment;
    if (FAILED(hr = error.Ask(item.Get().pdispVal, IID_IICPropertyAssignment, assignment.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    ComPtr<DKSPropertyDef2> definition;
    VariantValue value;
    if (FAILED(hr = assignment->get_PropertyDef(&definition)) || FAILED(hr = assignment->get_Value(value.Ptr()))) {
      return error.TakeOver(hr, assignment.Get());
    }
    if (!definition) return error.Raise(E_UNEXPECTED);
    ComPtr<IInternalKSPropertyDef> internal;
    if (FAILED(hr = error.Ask(definition.Get(), IID_IInternalKSPropertyDef, internal.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    BStr name;
    if (FAILED(hr = internal->GetFullName(&name))) return error.TakeOver(hr, internal.Get());
    LONG effectivity = 0;
    if (FAILED(hr = definition->get_EffectivityTypes(&effectivity))) return error.TakeOver(hr, definition.Get());
    if (value.Type() == VT_BSTR) {
      if (FAILED(hr = KsExpandDynamicPlaceholders(&error, wrapper.GetSection(), value.Ptr()))) return hr;
    }
    if (value.Type() == VT_BSTR) {
      LONG type = 0;
      if (FAILED(hr = definition->get_Type(&type))) return error.TakeOver(hr, definition.Get());
      VARTYPE vt = VT_EMPTY;
      if (FAILED(hr = error.PropertyTypeToVarType(type, &vt))) return hr;
      // A text stays a text for the types kept as byte arrays (long texts among them): the property reads it back
      // as the text it was given.
      if (vt != VT_BSTR && !(vt & VT_ARRAY)) {
        VariantValue converted;
        hr = VariantChangeType(converted.Ptr(), value.Ptr(), vt == VT_DATE ? VARIANT_NOUSEROVERRIDE : 0, vt);
        if (FAILED(hr)) return error.Raise(hr);
        value = std::move(converted);
      }
    }
    values.push_back(Write{std::move(name), effectivity, std::move(value)});
  }
  for (const Write& write : values) {
    if (FAILED(hr = object->SetAttribute(kOwnObject, write.effectivity, write.name.Get(), write.value.Get()))) {
      return error.TakeOver(hr, object.Get());
    }
  }
  return S_OK;
}

}  // namespace edm
