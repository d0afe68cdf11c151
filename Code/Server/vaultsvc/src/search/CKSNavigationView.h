// CKSNavigationView: a way to browse the documents of a vault as a tree of property values, over an object of
// class "KSNavigationView" below the environment: a document filter (CKSDocumentFilter) with a search area, a
// chain of levels (CKSNavigationLevel), a column set and two browsing options kept for clients. Using a view
// needs the privilege "PRIVILEGE_NAVIGATIONVIEW_USE_<internal name>", which follows the view's internal name.
//
// Every operation but GetClassID fails with KSEDM_E_NAVIGATIONVIEWNOTINITIALIZED while unbound. Threads: the
// object's apartment.
#pragma once

#include "doctype/CKSDocumentFilter.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsSearch.h>

namespace edm {

class CKSNavigationView final : public CKSDocumentFilter, public IKSNavigationView3, public IKSSearchArea {
 public:
  explicit CKSNavigationView(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound view (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IUnknown** out);
  // A new view bound to newObject, named among owner's views (owner: the environment's persistent object), with
  // its column set. Not linked below owner. A failure is copied into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* owner,
                           const OLECHAR* name, IKSNavigationView** out);

  // IKSDocumentFilter: the base's, with this class's binding check.
  HRESULT get_PropertyFilters(IDispatch** filters) override;
  HRESULT NewPropertyFilter(BSTR name, IDispatch** filter) override;
  HRESULT GetPropertyFilter(BSTR id, IDispatch** filter) override;
  HRESULT get_DocumentTypes(IDispatch** types) override;
  HRESULT get_ShowOutOfScopeDocs(VARIANT_BOOL* show) override;
  HRESULT put_ShowOutOfScopeDocs(VARIANT_BOOL show) override;
  // IKSNavigationView
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_Levels(IKSTableViewCollection** levels) override;
  HRESULT NewLevel(BSTR name, IKSNavigationLevel** level) override;
  HRESULT GetLevel(BSTR id, IKSNavigationLevel** level) override;
  HRESULT get_Environment(IDispatch** environment) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT put_AllowHistoryMode(VARIANT_BOOL allow) override;
  HRESULT get_AllowHistoryMode(VARIANT_BOOL* allow) override;
  HRESULT get_PropertyDefCollection(IDispatch** collection) override;
  HRESULT get_FirstLevel(IKSNavigationLevel** level) override;
  HRESULT put_Name(BSTR name) override;
  HRESULT put_FlexibleDepth(VARIANT_BOOL flexible) override;
  HRESULT get_FlexibleDepth(VARIANT_BOOL* flexible) override;
  // IKSDocumentFilterEx and IKSPropertySource, with this class's binding check.
  HRESULT get_LogicalOr(VARIANT_BOOL* logicalOr) override;
  HRESULT put_LogicalOr(VARIANT_BOOL logicalOr) override;
  HRESULT GetPropertyDefs(IDispatch** definitions) override;
  // IKSSearchArea
  HRESULT put_SearchArea(LONG area, BSTR folderPath) override;
  HRESULT get_SearchArea(LONG* area) override;
  HRESULT get_LimitToFolderPath(BSTR* folderPath) override;
  // IPersistKSObject: the class ID, bound or not.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSNavigationView() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_NAVIGATIONVIEWNOTINITIALIZED); }
  template <class T>
  HRESULT NotBound(T** out) {
    if (out) *out = nullptr;
    return NotBound();
  }
  template <class T>
  HRESULT Start(T* out) {
    if (!Bound()) return NotBound();
    if (!out) return Error().Raise(E_POINTER);
    *out = T{};
    return S_OK;
  }
};

}  // namespace edm
