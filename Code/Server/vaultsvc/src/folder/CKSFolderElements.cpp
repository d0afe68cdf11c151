// The folder's elements as a table view: its documents, its sub-folders, or both, with the columns a caller names
// (a column view or property set, or a list of property names).
//
// The rows come from a query of the folder's children over the link classes the flags ask for, filled into a
// read-only view of the section: the object layer's views of one link class each cannot hold both kinds, so every
// flag value takes the same road. The object layer's lookup switch of flags 4 and 5 changes nothing in this store:
// they read as 1 and 3.
#include "folder/CKSFolder.h"

#include "columns/KsColumnsTableView.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSection.h>
#include <objsrv/KsomTableView.h>

#include <vector>

namespace edm {

namespace {

constexpr LONG kDocuments = 1;
constexpr LONG kFolders = 2;
constexpr LONG kBoth = 3;
constexpr LONG kDocumentsWide = 4;
constexpr LONG kBothWide = 5;
constexpr LONG kUnsorted = -1;

constexpr OLECHAR kProjectColumns[] = u"KSProjectWorkflowPropertySet";
constexpr OLECHAR kWorkflowProject[] = u"__WORKFLOW_PROJECT";
constexpr OLECHAR kProjectStatus[] = u"KSProjectWorkflowPropertySet._STATUS";
constexpr ULONG kEqual = 1;
constexpr ULONG kHasNoValue = 9;
constexpr LONG kActiveStatus = 1;

}  // namespace

HRESULT CKSFolder::get_Elements(LONG flags, IDispatch *columns, LONG /*options*/, IDispatch **elements) {
  return Error().Guard([&] {
    if (!elements) return Error().Raise(E_INVALIDARG);
    *elements = nullptr;
    if (!Bound()) return NotBound();
    std::vector<const GUID *> links;
    switch (flags) {
      case kDocuments:
      case kDocumentsWide: links = {&kKsDocumentContainmentLink}; break;
      case kFolders: links = {&kKsFolderContainmentLink}; break;
      case kBoth:
      case kBothWide: links = {&kKsFolderContainmentLink, &kKsDocumentContainmentLink}; break;
      default: return Error().Raise(E_INVALIDARG);
    }
    ComPtr<IKSObjectQuery> self, found;
    HRESULT hr = PersistentObject()->GetParentsQuery(&self);  // the query of the folder itself
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    for (const GUID *link : links) {
      ComPtr<IKSObjectQuery> children;
      if (FAILED(hr = self->Navigate1(*link, 0, &children))) return Error().TakeOver(hr, self.Get());
      if (!found) {
        found = children;
        continue;
      }
      ComPtr<IKSInternalObjectQuery> other;
      if (FAILED(hr = Error().Ask(children.Get(), IID_IKSInternalObjectQuery, other.ReleaseAndGetAddressOf()))) {
        return hr;
      }
      ComPtr<IKSObjectQuery> united;
      if (FAILED(hr = found->Union(other.Get(), &united))) return Error().TakeOver(hr, found.Get());
      found = united;
    }
    ComPtr<IKSTableViewROCollection> view;
    if (FAILED(hr = QueryTableView(found.Get(), columns, kUnsorted, 0, &view))) return hr;
    *elements = view.Detach();
    return S_OK;
  });
}

// Columns: missing (the view's own), a column view or property set, or a list of names turned into a column view.
HRESULT CKSFolder::get_ElementsEx(LONG flags, VARIANT columns, LONG columnOptions, LONG options,
                                  IDispatch **elements) {
  return Error().Guard([&] {
    if (!elements) return Error().Raise(E_POINTER);
    *elements = nullptr;
    if (!Bound()) return NotBound();
    const VARIANT *given = columns.vt == (VT_BYREF | VT_VARIANT) && columns.pvarVal ? columns.pvarVal : &columns;
    const VARTYPE type = given->vt;
    const bool missing = type == VT_EMPTY || (type == VT_ERROR && given->scode == DISP_E_PARAMNOTFOUND);
    if (missing) return get_Elements(flags, nullptr, options, elements);
    if (type == VT_DISPATCH) return get_Elements(flags, given->pdispVal, options, elements);
    const VARTYPE element = type & VT_TYPEMASK;
    if (!(type & VT_ARRAY) || (element != VT_BSTR && element != VT_VARIANT)) return Error().Raise(E_INVALIDARG);
    ComPtr<IKSTableView> columnView;
    HRESULT hr = KsCreateColumnsTableView(Error(), GetSection(), given, columnOptions, &columnView);
    if (FAILED(hr)) return hr;
    ComPtr<IDispatch> asDispatch;
    if (FAILED(hr = Error().Ask(columnView.Get(), IID_IDispatch, asDispatch.ReleaseAndGetAddressOf()))) return hr;
    return get_Elements(flags, asDispatch.Get(), options, elements);
  });
}

// The sub-folders, with the project columns unless others are named; withoutProject keeps those that run no
// project, onlyActive those whose project status is 1 (active). options is the sort column (-1: none).
HRESULT CKSFolder::get_ProjectElements(VARIANT_BOOL withoutProject, VARIANT_BOOL onlyActive, VARIANT columns,
                                       LONG columnOptions, LONG options, IDispatch **elements) {
  return Error().Guard([&] {
    if (!elements) return Error().Raise(E_POINTER);
    *elements = nullptr;
    if (!Bound() || !fileSystem_) return NotBound();
    const VARIANT *given = columns.vt == (VT_BYREF | VT_VARIANT) && columns.pvarVal ? columns.pvarVal : &columns;
    const VARTYPE type = given->vt;
    const bool missing = type == VT_EMPTY || (type == VT_ERROR && given->scode == DISP_E_PARAMNOTFOUND);
    const VARTYPE element = type & VT_TYPEMASK;
    ComPtr<IUnknown> columnSet;
    HRESULT hr = S_OK;
    if (missing) {
      ComPtr<IKSMetaStore> metaStore;
      hr = GetSection()->get_MetaStore(&metaStore);
      if (SUCCEEDED(hr) && !metaStore) hr = E_UNEXPECTED;
      if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
      ComPtr<IKSPropertySet> set;
      if (FAILED(hr = metaStore->GetPropertySet(BStr(kProjectColumns).Get(), &set))) {
        return Error().TakeOver(hr, metaStore.Get());
      }
      columnSet = set;
    } else if ((type & VT_ARRAY) && (element == VT_BSTR || element == VT_VARIANT)) {
      ComPtr<IKSTableView> view;
      if (FAILED(hr = KsCreateColumnsTableView(Error(), GetSection(), given, columnOptions, &view))) return hr;
      columnSet = view;
    } else {
      return Error().Raise(E_INVALIDARG);
    }
    ComPtr<IKSObjectQuery> self, found;
    if (FAILED(hr = PersistentObject()->GetParentsQuery(&self))) return Error().TakeOver(hr, PersistentObject());
    if (FAILED(hr = self->Navigate1(kKsFolderContainmentLink, 0, &found))) return Error().TakeOver(hr, self.Get());
    const auto narrow = [&](const OLECHAR *path, ULONG code, VARIANT *value) {
      BStr text(path);
      BSTR paths[] = {text.Get()};
      ULONG operators[] = {code};
      ComPtr<IKSObjectQuery> narrowed;
      HRESULT result = found->SelectByPaths(0, 1, paths, operators, value, 0, 0, &narrowed);
      if (FAILED(result)) return Error().TakeOver(result, found.Get());
      if (!narrowed) return Error().Raise(E_UNEXPECTED);
      found = narrowed;
      return S_OK;
    };
    if (withoutProject) {
      VariantValue none;
      none.Ptr()->vt = VT_NULL;
      if (FAILED(hr = narrow(kWorkflowProject, kHasNoValue, none.Ptr()))) return hr;
    }
    if (onlyActive) {
      VariantValue active(kActiveStatus);
      if (FAILED(hr = narrow(kProjectStatus, kEqual, active.Ptr()))) return hr;
    }
    ComPtr<IKSTableViewROCollection> view;
    if (FAILED(hr = QueryTableView(found.Get(), columnSet.Get(), options, 0, &view))) return hr;
    *elements = view.Detach();
    return S_OK;
  });
}

}  // namespace edm
