// Copying references among copied documents: when a set of documents is copied, the references among the
// originals become references among their copies. The source's outgoing references are walked in the order of
// its reference listing; each target is looked up in the list of copied documents and the reference is made anew
// from the destination to the copy of that target.
//
// A copy that stops on its first failure leaves nothing: once it has written a reference, a failure revokes the
// section's transaction (the object layer keeps no finer save point). A failure before anything was written
// leaves the section as it was, so that a caller's other pending work survives a refused copy.
#include "repository/CKSDocumentRepository.h"

#include "edm/KsEdmCodes.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsDocument.h>
#include <vaultsvc/KsReference.h>

#include <vector>

struct CKSDocumentRepository::ReferenceTranslation {
  ULONG mask = 0;
  std::vector<VariantValue> sourceIds;
  std::vector<VariantValue> destinationIds;
};

namespace {

// Kinds above this bit range: a mask that reaches them also takes references whose type has no kind.
constexpr ULONG kKindBits = 0xFFFF;

const VARIANT& Deref(const VARIANT& value) {
  return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

IUnknown* ObjectOf(const VARIANT& value) {
  switch (value.vt) {
    case VT_DISPATCH:
    case VT_UNKNOWN: return value.punkVal;
    case VT_BYREF | VT_DISPATCH:
    case VT_BYREF | VT_UNKNOWN: return value.ppunkVal ? *value.ppunkVal : nullptr;
    default: return nullptr;
  }
}

BSTR TextOf(const VARIANT& value) {
  if (value.vt == VT_BSTR) return value.bstrVal;
  if (value.vt == (VT_BYREF | VT_BSTR)) return value.pbstrVal ? *value.pbstrVal : nullptr;
  return nullptr;
}

bool NamesDocument(const VARIANT& value) {
  const VARTYPE type = value.vt & ~VT_BYREF;
  return type == VT_BSTR || type == VT_DISPATCH || type == VT_UNKNOWN;
}

SAFEARRAY* VariantArrayOf(const VARIANT& value) {
  if (value.vt == (VT_ARRAY | VT_VARIANT)) return value.parray;
  if (value.vt == (VT_BYREF | VT_ARRAY | VT_VARIANT)) return value.pparray ? *value.pparray : nullptr;
  return nullptr;
}

// The elements of a one-dimensional array of VARIANTs, in index order.
HRESULT ReadElements(SAFEARRAY* array, std::vector<VariantValue>* elements) {
  if (!array || SafeArrayGetDim(array) != 1) return E_INVALIDARG;
  LONG lower = 0, upper = -1;
  HRESULT hr = SafeArrayGetLBound(array, 1, &lower);
  if (SUCCEEDED(hr)) hr = SafeArrayGetUBound(array, 1, &upper);
  for (LONG i = lower; SUCCEEDED(hr) && i <= upper; ++i) {
    VariantValue element;
    if (SUCCEEDED(hr = SafeArrayGetElement(array, &i, element.Ptr()))) elements->push_back(std::move(element));
  }
  return hr;
}

// The position of id among ids (without case); ids.size() when absent. An element that is no text before the
// match: E_INVALIDARG.
HRESULT FindId(const std::vector<VariantValue>& ids, BSTR id, size_t* position) {
  for (*position = 0; *position < ids.size(); ++*position) {
    const VARIANT& element = ids[*position].Get();
    if (element.vt != VT_BSTR) return E_INVALIDARG;
    if (CvIEquals(element.bstrVal ? element.bstrVal : u"", id ? id : u"")) return S_OK;
  }
  return S_OK;
}

// The result entry of the detailed form: [0] the HRESULT, [1] the description or VT_EMPTY.
HRESULT DetailedEntry(HRESULT result, BSTR description, VARIANT* entry) {
  SAFEARRAY* pair = SafeArrayCreateVector(VT_VARIANT, 0, 2);
  if (!pair) return E_OUTOFMEMORY;
  VARIANT* items = nullptr;
  HRESULT hr = SafeArrayAccessData(pair, reinterpret_cast<void**>(&items));
  if (SUCCEEDED(hr)) {
    items[0].vt = VT_ERROR;
    items[0].scode = result;
    if (description) {
      items[1].vt = VT_BSTR;
      items[1].bstrVal = SysAllocString(description);
      if (!items[1].bstrVal) {
        items[1].vt = VT_EMPTY;
        hr = E_OUTOFMEMORY;
      }
    }
    SafeArrayUnaccessData(pair);
  }
  if (FAILED(hr)) {
    SafeArrayDestroy(pair);
    return hr;
  }
  VariantClear(entry);
  entry->vt = VT_ARRAY | VT_VARIANT;
  entry->parray = pair;
  return S_OK;
}

// The results array: one HRESULT per reference, or one [HRESULT, description] pair each.
class CopyResults {
 public:
  CopyResults(bool detailed, LONG count) : detailed_(detailed), count_(count) {}
  ~CopyResults() {
    if (array_) SafeArrayDestroy(array_);
  }
  HRESULT Create() {
    array_ = SafeArrayCreateVector(detailed_ ? VT_VARIANT : VT_ERROR, 0, static_cast<ULONG>(count_));
    if (!array_) return E_OUTOFMEMORY;
    for (LONG i = 0; detailed_ && i < count_; ++i) {
      if (HRESULT hr = Set(i, S_OK, nullptr); FAILED(hr)) return hr;
    }
    return S_OK;
  }
  HRESULT Set(LONG index, HRESULT result, BSTR description) {
    if (!detailed_) return SafeArrayPutElement(array_, &index, &result);
    VariantValue entry;
    HRESULT hr = DetailedEntry(result, description, entry.Ptr());
    return SUCCEEDED(hr) ? SafeArrayPutElement(array_, &index, entry.Ptr()) : hr;
  }
  void HandOut(VARIANT* out) {
    out->vt = VT_ARRAY | (detailed_ ? VT_VARIANT : VT_ERROR);
    out->parray = array_;
    array_ = nullptr;
  }

 private:
  bool detailed_;
  LONG count_;
  SAFEARRAY* array_ = nullptr;
};

}  // namespace

HRESULT CKSDocumentRepository::CopyReferences(VARIANT* source, VARIANT* sourceIds, VARIANT* destination,
                                              VARIANT* destinationIds, LONG typeMask) {
  return CopyDocumentReferences(source, sourceIds, destination, destinationIds, typeMask, true, false, nullptr);
}

HRESULT CKSDocumentRepository::CopyReferencesEx(VARIANT* source, VARIANT* sourceIds, VARIANT* destination,
                                                VARIANT* destinationIds, LONG typeMask, VARIANT_BOOL stopOnError,
                                                VARIANT* results) {
  return CopyDocumentReferences(source, sourceIds, destination, destinationIds, typeMask, stopOnError != 0, false,
                                results);
}

HRESULT CKSDocumentRepository::CopyReferencesEx2(VARIANT* source, VARIANT* sourceIds, VARIANT* destination,
                                                 VARIANT* destinationIds, LONG typeMask, VARIANT_BOOL stopOnError,
                                                 VARIANT* results) {
  return CopyDocumentReferences(source, sourceIds, destination, destinationIds, typeMask, stopOnError != 0, true,
                                results);
}

HRESULT CKSDocumentRepository::DocumentOfVariant(const VARIANT& value, REFIID iid, IDispatch** document) {
  *document = nullptr;
  ComPtr<IDispatch> opened;
  IUnknown* object = ObjectOf(value);
  if (!object) {
    BSTR text = TextOf(value);
    if (!text) return Error().Raise(E_POINTER);
    if (HRESULT hr = GetFSObject(text, &opened); FAILED(hr)) return hr;
    object = opened.Get();
  }
  return Error().Ask(object, iid, document);
}

HRESULT CKSDocumentRepository::CopyDocumentReferences(VARIANT* source, VARIANT* sourceIds, VARIANT* destination,
                                                      VARIANT* destinationIds, LONG typeMask, bool stopOnError,
                                                      bool detailed, VARIANT* results) {
  return Error().Guard([&] {
    if (results) VariantClear(results);
    if (!source || !sourceIds || !destination || !destinationIds || (!stopOnError && !results)) {
      return Error().Raise(E_INVALIDARG);
    }
    if (HRESULT hr = NeedSection(); FAILED(hr)) return hr;
    const VARIANT& from = Deref(*source);
    const VARIANT& to = Deref(*destination);
    SAFEARRAY* fromIds = VariantArrayOf(Deref(*sourceIds));
    SAFEARRAY* toIds = VariantArrayOf(Deref(*destinationIds));
    if (!NamesDocument(from) || !NamesDocument(to) || !fromIds || !toIds) return Error().Raise(E_INVALIDARG);
    ReferenceTranslation translation;
    translation.mask = typeMask == 0 ? ~ULONG{0} : static_cast<ULONG>(typeMask);
    HRESULT hr = ReadElements(fromIds, &translation.sourceIds);
    if (SUCCEEDED(hr)) hr = ReadElements(toIds, &translation.destinationIds);
    if (FAILED(hr)) return Error().Raise(hr);

    ComPtr<IDispatch> sourceDocument, references;
    if (FAILED(hr = DocumentOfVariant(from, IID_IKSDocument4, &sourceDocument))) return hr;
    auto* document = static_cast<IKSDocument4*>(sourceDocument.Get());
    if (FAILED(hr = document->OutgoingDocRefs(nullptr, VARIANT_FALSE, &references))) {
      return Error().TakeOver(hr, document);
    }
    ComPtr<IKSTableViewCollectionBase> listing;
    if (FAILED(hr = Error().Ask(references.Get(), IID_IKSTableViewCollectionBase, listing.ReleaseAndGetAddressOf()))) {
      return hr;
    }
    LONG count = 0;
    if (FAILED(hr = listing->get_Count(&count))) return Error().TakeOver(hr, listing.Get());
    if (count == 0) return S_OK;

    ComPtr<IDispatch> destinationDocument;
    if (FAILED(hr = DocumentOfVariant(to, IID_IKSDocument, &destinationDocument))) return hr;
    CopyResults outcome(detailed, count);
    if (FAILED(hr = outcome.Create())) return Error().Raise(hr);

    bool wrote = false, failed = false;
    for (LONG i = 0; i < count; ++i) {
      bool wroteThis = false;
      const HRESULT result =
          CopyOneDocumentReference(i, destinationDocument.Get(), listing.Get(), translation, &wroteThis);
      wrote = wrote || wroteThis;
      if (SUCCEEDED(result)) continue;
      if (stopOnError) {
        if (wrote) GetSection()->Abort();
        return result;
      }
      failed = true;
      BStr description;
      if (detailed) Error().GetDescription(&description);
      if (FAILED(hr = outcome.Set(i, result, description.Get()))) return Error().Raise(hr);
      Error().Clear();
    }
    if (stopOnError) return S_OK;  // the stopping form reports through its result alone
    outcome.HandOut(results);
    return failed ? S_FALSE : S_OK;
  });
}

HRESULT CKSDocumentRepository::CopyOneDocumentReference(LONG index, IDispatch* destination, IDispatch* references,
                                                        const ReferenceTranslation& translation, bool* wrote) {
  *wrote = false;
  auto* listing = static_cast<IKSTableViewCollectionBase*>(references);
  VariantValue position(index), item;
  HRESULT hr = listing->Item(position.Get(), item.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, listing);
  IUnknown* object = ObjectOf(item.Get());
  if (!object) return Error().Raise(E_UNEXPECTED);
  ComPtr<IKSDocRef> reference;
  if (FAILED(hr = Error().Ask(object, IID_IKSDocRef, reference.ReleaseAndGetAddressOf()))) return hr;
  BStr name;
  ComPtr<IDispatch> type;
  if (FAILED(hr = reference->get_DisplayName(&name)) || FAILED(hr = reference->get_DocRefType(&type))) {
    return Error().TakeOver(hr, reference.Get());
  }
  ComPtr<IKSDocRefType3> typed;
  if (!type) return Error().Raise(E_UNEXPECTED);
  if (FAILED(hr = Error().Ask(type.Get(), IID_IKSDocRefType3, typed.ReleaseAndGetAddressOf()))) return hr;
  LONG kind = 0;
  if (FAILED(hr = typed->get_TypeOfDocRefType(&kind))) return Error().TakeOver(hr, typed.Get());
  const ULONG bit = static_cast<ULONG>(kind);
  if (!(translation.mask & bit) && !(bit == 0 && translation.mask > kKindBits)) return S_OK;

  VariantValue target;
  if (FAILED(hr = reference->get_Destination(target.Ptr()))) return Error().TakeOver(hr, reference.Get());
  IUnknown* targetObject = ObjectOf(target.Get());
  if (!targetObject) return S_OK;  // a target outside the vault has no copy
  ComPtr<IKSDocument> targetDocument;
  if (FAILED(hr = Error().Ask(targetObject, IID_IKSDocument, targetDocument.ReleaseAndGetAddressOf()))) return hr;
  BStr targetId;
  if (FAILED(hr = targetDocument->get_ID(&targetId))) return Error().TakeOver(hr, targetDocument.Get());
  size_t found = 0;
  if (FAILED(hr = FindId(translation.sourceIds, targetId.Get(), &found))) return Error().Raise(hr);
  if (found == translation.sourceIds.size()) return S_OK;
  if (found >= translation.destinationIds.size()) return Error().Raise(E_UNEXPECTED);
  const VARIANT& copyId = translation.destinationIds[found].Get();
  if (copyId.vt == VT_EMPTY) return S_OK;
  if (copyId.vt != VT_BSTR) return Error().Raise(E_UNEXPECTED);

  ComPtr<IDispatch> copy, made;
  if (FAILED(hr = GetFSObject(copyId.bstrVal, &copy))) return hr;
  VariantValue copyValue;
  copyValue.Ptr()->vt = VT_DISPATCH;
  copyValue.Ptr()->pdispVal = copy.Detach();
  auto* owner = static_cast<IKSDocument*>(destination);
  if (FAILED(hr = owner->NewDocRef(copyValue.Get(), type.Get(), &made))) return Error().TakeOver(hr, owner);
  *wrote = true;
  ComPtr<IKSDocRef> newReference;
  hr = Error().Ask(made.Get(), IID_IKSDocRef, newReference.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr) && FAILED(hr = newReference->put_DisplayName(name.Get()))) {
    Error().TakeOver(hr, newReference.Get());
  }
  if (SUCCEEDED(hr)) return hr;
  // A reference that could not be made whole is taken away again; only when that fails does it stay written.
  BStr madeId;
  if (newReference && SUCCEEDED(newReference->get_ID(&madeId)) &&
      SUCCEEDED(owner->DeleteOutGoingDocRefWithID(madeId.Get()))) {
    *wrote = false;
  }
  return hr;
}
