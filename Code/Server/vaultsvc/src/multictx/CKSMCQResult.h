// CKSMCQResult: the result of a multi-context search. The repository hands it a search query; the client asks it
// for the contexts of the vault the search considers (the main area, the work areas at any depth, the user
// contexts below them) and, per context, for the documents the search finds there.
//
// Every context is searched in a section of its own, opened in that context with the caller's account, so each
// table shows what the caller may read there and a document worked on in a work area or a user context is found
// where it is worked on. A context's own documents are those whose context path is exactly that context's.
// GetContextResult leaves out what the selected contexts below it (at any depth, reached through selected contexts)
// find, so that a document worked on below a context is reported once, in the deepest selected context holding it.
//
// The contexts and the selection are read once, on first need, and kept; every call makes new table views. The
// result holds the repository's section, the search query and the columns until it is released. Threads: the
// repository's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "multictx/KsContextTree.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <vaultsvc/KsTransient.h>

#include <string>
#include <vector>

struct IKSObjectQuery;

namespace edm {

class CKSMCQResult final : public CKSEDMBase, public IKSMultiContextQueryResult2 {
 public:
  // A result over the repository's section for query (a stored or transient search query) with the contexts the
  // display-name criterion (contextName with the engine operator nameOp; null or empty: none) and allContexts
  // select; columns (may be null) and columnFlags go to every document table. One reference to the caller.
  // E_POINTER, E_INVALIDARG for a null query, E_OUTOFMEMORY; raised on the repository's error object.
  static HRESULT CreateForSection(CKSEDMBase& repository, IUnknown* query, const OLECHAR* contextName,
                                  LONG nameOp, bool allContexts, IUnknown* columns, LONG columnFlags,
                                  IKSMultiContextQueryResult2** out);
  // As CreateForSection with every context of the vault selected.
  static HRESULT CreateForRepository(CKSEDMBase& repository, IUnknown* query, IUnknown* columns,
                                     LONG columnFlags, IKSMultiContextQueryResult2** out);

  HRESULT QueryInterface(REFIID riid, void** ppv) override { return CKSBase::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return CKSBase::AddRef(); }
  ULONG Release() override { return CKSBase::Release(); }
  HRESULT GetTypeInfoCount(UINT* count) override { return CKSBase::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return CKSBase::GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return CKSBase::GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* argErr) override {
    return CKSBase::Invoke(id, riid, lcid, flags, params, result, excep, argErr);
  }

  // IKSMultiContextQueryResult. Context IDs are the braced ID texts of contexts; a text that is no ID:
  // E_INVALIDARG. The document tables: E_POINTER for a null out pointer, E_UNEXPECTED without a search query,
  // null with S_OK for an ID that is not a selected context or a context in which the object layer refuses the
  // work (KSOM_E_NOTINTHISCONTEXT). GetContexts: the contexts below the given one (null or "": the section's
  // current context) that the result considers; E_INVALIDARG for a null out pointer or an ID that is no context of
  // the vault. get_AllContexts, get_SelectedContexts: E_POINTER for a null out pointer.
  HRESULT GetContexts(BSTR contextId, IDispatch** contexts) override;
  HRESULT GetContextDocuments(BSTR contextId, IDispatch** documents) override;
  HRESULT get_AllContexts(IDispatch** contexts) override;
  HRESULT get_SelectedContexts(IDispatch** contexts) override;
  HRESULT GetContextResult(BSTR contextId, IDispatch** documents) override;

 private:
  explicit CKSMCQResult(IUnknown* module);
  ~CKSMCQResult() override = default;
  void* GetInterface(REFIID iid) override;

  // The contexts and the selection, read on first need. Nothing is kept when reading fails.
  HRESULT LoadSelection();
  HRESULT ParseContext(BSTR text, GUID* id);
  bool IsSelected(const GUID& id) const;
  // The documents of one context into *documents (null when it is not selected or refused), without those of
  // the selected contexts below it when subtract is set.
  HRESULT Documents(BSTR contextText, bool subtract, IDispatch** documents);
  // A section of the vault in context id (null with S_OK when the object layer refuses it there).
  HRESULT SectionIn(const GUID& id, ComPtr<IKSSection>& section);
  // The documents the search finds in the context section works in whose context path is exactly that context's.
  HRESULT OwnDocuments(IKSSection* section, ComPtr<IKSObjectQuery>& found);
  // The IDs the selected contexts below id find, reached through selected contexts.
  HRESULT FoundBelow(const GUID& id, std::vector<GUID>* ids);
  HRESULT FillDocuments(IKSSection* section, IKSObjectQuery* found, IDispatch** documents);
  // A table of the contexts ids with the columns of the property set setName.
  HRESULT ContextTable(const std::vector<GUID>& ids, const OLECHAR* setName, IDispatch** contexts);

  ComPtr<IUnknown> query_;
  ComPtr<IUnknown> columns_;
  LONG columnFlags_ = -1;
  std::u16string contextName_;
  LONG nameOp_ = 1;
  bool allContexts_ = true;
  bool loaded_ = false;
  KsContextTree tree_;
  std::vector<GUID> selected_;
};

}  // namespace edm
