// The reference listings of a document: its references, or the documents reached over them, as table views.
#include "document/CKSDocument.h"
#include "reference/CKSDocumentReferences.h"
#include "reference/KsDocRefQueries.h"
#include "reference/KsReferenceNames.h"

#include <CKSCollectionEventSink.h>
#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <string_view>

namespace edm {

namespace {

constexpr size_t kFixedColumns = 11;

// The fixed columns of outgoing (index 0) and incoming (index 1) listings: the reference's names and type, the far
// end, the near end, and the type's kind and options.
constexpr const OLECHAR* kColumns[2][kFixedColumns] = {
    {u"CommonPropertySet._INTERNALNAME", u"CommonPropertySet._DISPLAYNAME",
     u"*class%.*XC4900002716F11D1B47B000000000000%", u"&XC4900001716F11D1B47B000000000000*",
     u"&XC4900001716F11D1B47B000000000000*.CommonPropertySet._DISPLAYNAME",
     u"KSDocRefPropertySet._EXTERNALDESTINATIONREFERENCE", u"&XC4900001716F11D1B47B000000000000%",
     u"&XC4900001716F11D1B47B000000000000%.CommonPropertySet._DISPLAYNAME",
     u"KSDocRefPropertySet._EXTERNALSOURCEREFERENCE",
     u"*class%.*XC4900002716F11D1B47B000000000000%.KSDocRefTypePropertySet._TYPEOFDOCREFTYPE",
     u"*class%.*XC4900002716F11D1B47B000000000000%.KSDocRefTypePropertySet._DOCREFTYPEOPTIONS"},
    {u"CommonPropertySet._INTERNALNAME", u"CommonPropertySet._DISPLAYNAME",
     u"*class%.*XC4900002716F11D1B47B000000000000%", u"&XC4900001716F11D1B47B000000000000%",
     u"&XC4900001716F11D1B47B000000000000%.CommonPropertySet._DISPLAYNAME",
     u"KSDocRefPropertySet._EXTERNALSOURCEREFERENCE", u"&XC4900001716F11D1B47B000000000000*",
     u"&XC4900001716F11D1B47B000000000000*.CommonPropertySet._DISPLAYNAME",
     u"KSDocRefPropertySet._EXTERNALDESTINATIONREFERENCE",
     u"*class%.*XC4900002716F11D1B47B000000000000%.KSDocRefTypePropertySet._TYPEOFDOCREFTYPE",
     u"*class%.*XC4900002716F11D1B47B000000000000%.KSDocRefTypePropertySet._DOCREFTYPEOPTIONS"}};

// The outgoing listing's tag on the document's event sink: a row removed from it is a reference deleted.
constexpr LONG kOutgoingRefsTag = 3;
constexpr LONG kReadWrite = 0;
constexpr LONG kReadOnly = 1;
// Upper bits of a kind mask: none set is a mask of kinds to take, any set one of kinds to leave out.
constexpr LONG kInclusionBits = static_cast<LONG>(0xFFFF0000);
constexpr LONG kNegativeWidening = static_cast<LONG>(0xFFFFFE00);

void FreeTexts(std::vector<BSTR>& texts) {
  for (BSTR text : texts) SysFreeString(text);
  texts.clear();
}

// An extra column names a property of the reference object itself: a path that steps to other objects would
// read past the rights that listed the references.
bool IsPlainProperty(const OLECHAR* text) {
  const std::u16string_view name(text);
  return !name.empty() && name.find_first_of(u"*%&?!") == std::u16string_view::npos;
}

struct ColumnTexts {
  std::vector<BSTR> texts;
  ~ColumnTexts() { FreeTexts(texts); }
};

}  // namespace

HRESULT CKSDocumentReferences::BuildDocRefColumns(bool incoming, const VARIANT* extra, std::vector<BSTR>* columns) {
  if (!columns) return E_POINTER;
  FreeTexts(*columns);
  for (const OLECHAR* fixed : kColumns[incoming ? 1 : 0]) {
    BSTR text = SysAllocString(fixed);
    if (!text) {
      FreeTexts(*columns);
      return E_OUTOFMEMORY;
    }
    columns->push_back(text);
  }
  const VARIANT* own = extra && extra->vt == (VT_VARIANT | VT_BYREF) ? extra->pvarVal : extra;
  if (!own || (own->vt == VT_ERROR && own->scode == DISP_E_PARAMNOTFOUND)) return S_OK;
  const VARTYPE element = own->vt & ~(VT_ARRAY | VT_BYREF);
  SAFEARRAY* array = (own->vt & VT_BYREF) ? (own->pparray ? *own->pparray : nullptr) : own->parray;
  if (!(own->vt & VT_ARRAY) || (element != VT_BSTR && element != VT_VARIANT) || !array || SafeArrayGetDim(array) != 1) {
    return E_INVALIDARG;
  }
  LONG low = 0, high = -1;
  if (FAILED(SafeArrayGetLBound(array, 1, &low)) || FAILED(SafeArrayGetUBound(array, 1, &high)) || high < low) {
    return E_INVALIDARG;
  }
  for (LONG i = low; i <= high; ++i) {
    BSTR text = nullptr;
    if (element == VT_BSTR) {
      BSTR held = nullptr;
      if (FAILED(SafeArrayGetElement(array, &i, &held))) return E_INVALIDARG;
      text = held;
    } else {
      VARIANT held;
      VariantInit(&held);
      if (FAILED(SafeArrayGetElement(array, &i, &held))) return E_INVALIDARG;
      if (held.vt != VT_BSTR) {
        VariantClear(&held);
        return E_INVALIDARG;
      }
      text = held.bstrVal;
    }
    if (!text || !IsPlainProperty(text)) {
      SysFreeString(text);
      return E_INVALIDARG;
    }
    columns->push_back(text);
  }
  return S_OK;
}

HRESULT CKSDocumentReferences::ThisDocumentQuery(IKSObjectQuery** query) {
  return KsQueryOfObject(document_, document_.PersistentObject(), query);
}

HRESULT CKSDocumentReferences::DocumentsView(IKSObjectQuery* query, IDispatch** view) {
  CKSError& error = document_.Error();
  ComPtr<IUnknown> made;
  HRESULT hr = document_.GetSection()->CreateTableViewCollection(kReadOnly, &made);
  if (FAILED(hr)) return error.TakeOver(hr, document_.GetSection());
  ComPtr<IKSTableViewCollectionWrite> write;
  if (FAILED(hr = error.Ask(made.Get(), IID_IKSTableViewCollectionWrite, write.ReleaseAndGetAddressOf()))) return hr;
  if (FAILED(hr = write->Fill(query, nullptr, -1))) return error.TakeOver(hr, write.Get());
  return error.Ask(made.Get(), IID_IKSTableViewROCollection, reinterpret_cast<IKSTableViewROCollection**>(view));
}

HRESULT CKSDocumentReferences::ReferenceView(IKSObjectQuery* query, bool incoming, bool readOnly,
                                             const VARIANT* columns, IDispatch** view) {
  CKSError& error = document_.Error();
  ColumnTexts paths;
  HRESULT hr = BuildDocRefColumns(incoming, columns, &paths.texts);
  if (FAILED(hr)) return error.Raise(hr);
  ComPtr<IUnknown> made;
  hr = document_.GetSection()->CreateTableViewCollection(readOnly ? kReadOnly : kReadWrite, &made);
  if (FAILED(hr)) return error.TakeOver(hr, document_.GetSection());
  hr = query->FillTableViewByPaths(static_cast<LONG>(paths.texts.size()), paths.texts.data(), made.Get());
  if (FAILED(hr)) return error.TakeOver(hr, query);
  if (readOnly) {
    return error.Ask(made.Get(), IID_IKSTableViewROCollection, reinterpret_cast<IKSTableViewROCollection**>(view));
  }
  ComPtr<IKSTableViewCollection> collection;
  hr = error.Ask(made.Get(), IID_IKSTableViewCollection, collection.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) {
    hr = KsAdviseCollectionEvents(error, kOutgoingRefsTag, IID_IKSDocRef, static_cast<IKSEventSinkHost*>(&document_),
                                  collection.Get());
  }
  if (FAILED(hr)) return hr;
  *view = collection.Detach();
  return S_OK;
}

HRESULT CKSDocumentReferences::GetDocRefView(IDispatch* type, bool incoming, bool recursive, bool documents,
                                             const VARIANT* columns, IDispatch** view) {
  if (!view) return document_.Error().Raise(E_INVALIDARG);
  *view = nullptr;
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> start, found;
  if (FAILED(hr = ThisDocumentQuery(&start))) return hr;
  const KsDocRefWalk walk{incoming, recursive, documents};
  if (FAILED(hr = KsBuildDocRefQuery(document_, type, false, walk, start.Get(), -1, &found))) return hr;
  if (documents) return DocumentsView(found.Get(), view);
  return ReferenceView(found.Get(), incoming, incoming, columns, view);
}

HRESULT CKSDocumentReferences::GetByKind(IDispatch* type, bool recursive, LONG kindMask, bool incoming, bool documents,
                                         IDispatch** view) {
  CKSError& error = document_.Error();
  if (!view) return error.Raise(E_POINTER);
  *view = nullptr;
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> start, found;
  if (FAILED(hr = ThisDocumentQuery(&start))) return hr;
  const KsDocRefWalk walk{incoming, recursive, documents};
  const LONG mode = (incoming ? 4 : 0) | (recursive ? 2 : 0) | (documents ? 1 : 0);
  if (type || kindMask == 0) {
    hr = KsBuildDocRefQuery(document_, type, false, walk, start.Get(), -1, &found);
  } else if (documents && kindMask < 0) {
    hr = KsBuildDocRefQuery(document_, nullptr, false, walk, start.Get(), kindMask, &found);
  } else {
    const LONG mask = kindMask < 0 ? (kindMask | kNegativeWidening) : kindMask;
    if ((mask & kInclusionBits) == 0) {
      hr = KsSelectDocRefsByKind(document_, start.Get(), mode, mask, &found);
    } else {
      ComPtr<IKSObjectQuery> all, excluded;
      ComPtr<IKSInternalObjectQuery> other;
      hr = KsBuildDocRefQuery(document_, nullptr, false, walk, start.Get(), -1, &all);
      if (SUCCEEDED(hr)) hr = KsSelectDocRefsByKind(document_, start.Get(), mode, ~mask, &excluded);
      if (SUCCEEDED(hr)) hr = error.Ask(excluded.Get(), IID_IKSInternalObjectQuery, other.ReleaseAndGetAddressOf());
      if (SUCCEEDED(hr) && FAILED(hr = all->Subtract(other.Get(), &found))) error.TakeOver(hr, all.Get());
    }
  }
  if (FAILED(hr)) return hr;
  if (!found) return error.Raise(E_UNEXPECTED);
  if (documents) return DocumentsView(found.Get(), view);
  return ReferenceView(found.Get(), incoming, true, nullptr, view);
}

}  // namespace edm
