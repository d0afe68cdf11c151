// The documents of a work package: the query of the documents by their context path, the cut of a context path
// to its parent, the work package's document view and the revision steps of a document inside the package.
#include "CKSWorkPackage.h"

#include "reference/KsReferenceMakers.h"
#include "KsWorkContexts.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomTableView.h>
#include <vaultsvc/KsVersionable.h>

#include <string>

namespace edm {

namespace {

constexpr OLECHAR kContextPathProperty[] = u"KSVersionablePropertySet._CONTEXTPATH";
// Operator codes of the object layer's conditions: 6 has a value and differs, 10 (with no value) has a value,
// 13 begins with.
constexpr ULONG kDiffers = 6;
constexpr ULONG kHasValue = 10;
constexpr ULONG kBeginsWith = 13;
// All conditions must hold.
constexpr LONG kAllConditions = 0;

bool IsRootPath(const std::u16string& path) { return path.empty() || path == u"\\"; }

}  // namespace

HRESULT CKSWorkPackage::QueryDocumentsByContextPath(CKSError& error, LONG flags, IKSSection* section,
                                                    IKSObjectQuery** documents) {
  if (!documents) return error.Raise(E_POINTER);
  *documents = nullptr;
  if (!section) return error.Raise(E_INVALIDARG);
  ComPtr<IKSObjectQuery> start;
  HRESULT hr = (flags & kQueryWholeStore) ? section->CreateQuery(0, 1, &start)
                                          : section->CreateQuery(1, (flags & kQueryAllContexts) ? 1 : 0, &start);
  if (SUCCEEDED(hr) && !start) hr = E_UNEXPECTED;
  if (FAILED(hr)) return error.TakeOver(hr, section);
  BStr paths[2] = {BStr(kContextPathProperty), BStr(kContextPathProperty)};
  ULONG operators[2] = {kHasValue, kBeginsWith};
  VariantValue values[2];
  values[0].Ptr()->vt = VT_NULL;
  ULONG count = 1;
  if (!(flags & kQueryNoPath)) {
    BStr text;
    if (FAILED(hr = section->get_ContextPath(&text))) return error.TakeOver(hr, section);
    std::u16string path = text.Get() ? std::u16string(text.View()) : std::u16string();
    if (flags & kQueryParentPath) {
      const size_t last = path.rfind(u'\\');
      if (last != std::u16string::npos) path.resize(last);
    }
    const bool root = IsRootPath(path);
    if (flags & kQueryWithOwnPath) {
      if (!root) {
        values[1] = VariantValue(path.c_str());
        count = 2;
      }
    } else if (root) {
      operators[1] = kDiffers;
      values[1] = VariantValue(u"\\");
      count = 2;
    } else {
      values[1] = VariantValue((path + u"\\").c_str());
      count = 2;
    }
  }
  BSTR pathTexts[2] = {paths[0].Get(), paths[1].Get()};
  VARIANT valueArray[2] = {values[0].Get(), values[1].Get()};
  hr = start->SelectByPaths(kAllConditions, count, pathTexts, operators, valueArray, (flags & kQueryAllContexts) ? 1 : 0,
                            0, documents);
  if (SUCCEEDED(hr) && !*documents) hr = E_UNEXPECTED;
  return FAILED(hr) ? error.TakeOver(hr, start.Get()) : S_OK;
}

HRESULT CKSWorkPackage::GetContextPath(CKSError& error, IKSSection* section, bool cut, BSTR* path) {
  if (!path) return error.Raise(E_POINTER);
  *path = nullptr;
  BStr text;
  HRESULT hr = section->get_ContextPath(&text);
  if (FAILED(hr)) return error.TakeOver(hr, section);
  if (!cut) {
    *path = text.Detach();
    return S_OK;
  }
  const std::u16string whole = text.Get() ? std::u16string(text.View()) : std::u16string();
  const size_t last = whole.rfind(u'\\');
  if (whole.empty() || last == std::u16string::npos || last + 1 == whole.size()) return error.Raise(E_UNEXPECTED);
  *path = SysAllocString(last == 0 ? u"\\" : whole.substr(0, last).c_str());
  return *path ? S_OK : error.Raise(E_OUTOFMEMORY);
}

HRESULT CKSWorkPackage::get_Documents(IDispatch* columns, LONG flags, IDispatch** documents) {
  return Error().Guard([&] {
    if (!documents) return Error().Raise(E_INVALIDARG);
    *documents = nullptr;
    if (!context_) return NotBound();
    // From a user context the caller sees his own work list in this work package.
    ComPtr<IKSContext> current, chosen = context_;
    HRESULT hr = GetSection()->get_Context(&current);
    if (SUCCEEDED(hr) && !current) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    VARIANT_BOOL user = VARIANT_FALSE;
    if (FAILED(hr = current->get_IsUserMode(&user))) return Error().TakeOver(hr, current.Get());
    if (user) {
      ComPtr<IKSContext2> own;
      if (FAILED(hr = Error().Ask(context_.Get(), IID_IKSContext2, own.ReleaseAndGetAddressOf()))) return hr;
      if (FAILED(hr = own->GetMyUserContextEx(VARIANT_TRUE, chosen.ReleaseAndGetAddressOf()))) {
        return Error().TakeOver(hr, own.Get());
      }
    }
    ComPtr<IKSSection> section;
    bool opened = false;
    if (FAILED(hr = KsSectionForContext(Error(), GetSection(), chosen.Get(), &section, &opened))) return hr;
    ComPtr<IKSObjectQuery> found, widened;
    const LONG queryFlags = user ? (kQueryWithOwnPath | kQueryParentPath) : kQueryWithOwnPath;
    if (FAILED(hr = QueryDocumentsByContextPath(Error(), queryFlags, section.Get(), &found))) return hr;
    // The documents reached over the configured document references are the package's too.
    ComPtr<IKSDocRefView> references;
    if (FAILED(hr = KsMakeDocRefView(static_cast<IKSWorkPackage4*>(this), section.Get(), PersistentObject(),
                                     &references))) {
      return Error().Raise(hr);
    }
    hr = KsApplyDocRefView(references.Get(), found.Get(), &widened);
    if (FAILED(hr)) return Error().TakeOver(hr, references.Get());
    return KsTableViewInSection(*this, section.Get(), widened.Get(), columns, documents);
  });
}

template <typename Step>
HRESULT CKSWorkPackage::WithVersionable(IDispatch* document, Step step) {
  if (!document) return Error().Raise(E_INVALIDARG);
  if (!context_) return NotBound();
  ComPtr<IKSSection> holder;
  ComPtr<IKSVersionable> versionable;
  HRESULT hr = KsVersionableInContext(Error(), GetSection(), context_.Get(), document, true, &holder, &versionable);
  if (FAILED(hr)) return hr;
  const bool opened = holder.Get() != static_cast<IKSSection*>(GetSection());
  if (FAILED(hr = step(versionable.Get()))) {
    Error().TakeOver(hr, versionable.Get());
    if (opened) holder->Abort();
    return hr;
  }
  if (opened && FAILED(hr = holder->Commit())) return Error().TakeOver(hr, holder.Get());
  return S_OK;
}

HRESULT CKSWorkPackage::BeginDocumentRevision(IDispatch* document) {
  return Error().Guard([&] {
    return WithVersionable(document, [](IKSVersionable* part) {
      BStr revision;
      return part->CreateWorkingCopy(&revision);
    });
  });
}

HRESULT CKSWorkPackage::RevokeDocument(IDispatch* document, LONG option) {
  return Error().Guard([&] {
    return WithVersionable(document, [option](IKSVersionable* part) {
      return part->EndWorkingCopy(VARIANT_TRUE, option ? VARIANT_TRUE : VARIANT_FALSE);
    });
  });
}

HRESULT CKSWorkPackage::SubmitDocument(IDispatch* document, LONG option) {
  return Error().Guard([&] {
    return WithVersionable(document, [option](IKSVersionable* part) {
      return part->EndWorkingCopy(VARIANT_FALSE, option ? VARIANT_TRUE : VARIANT_FALSE);
    });
  });
}

}  // namespace edm
