// CKSRoutedProperty: the answer of a folder type's CreateRoutedProperty, a small value object that hands the client
// the routed property's name ("<folder type>:<property>"), its kind (0: read by the documents below folders of the
// type, 1: by the folders below them) and its definition in the set "RoutedPropertySet", whose name is the route
// up the folder tree. It is not persistent and has no class of its own.
//
// States: made whole by Create; an object without a definition (only reachable through a failed creation) answers
// KSEDM_E_ROUTEDPROPERTYNOTINITIALIZED. Threads: the creator's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <Com/BStr.h>
#include <vaultsvc/KsFolderType.h>

namespace edm {

class CKSRoutedProperty final : public CKSEDMBase, public IKSRoutedProperty {
 public:
  static constexpr LONG kToDocuments = 0;
  static constexpr LONG kToFolders = 1;

  // A routed property of name, kind and definition (counted), with one reference for the caller. E_POINTER for a
  // null name, definition or out pointer, E_INVALIDARG for another kind; E_OUTOFMEMORY. Failures are raised on
  // creator.
  static HRESULT Create(CKSError& creator, IUnknown* module, const OLECHAR* name, LONG kind, IDispatch* definition,
                        IKSRoutedProperty** out);

  explicit CKSRoutedProperty(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  HRESULT get_Name(BSTR* name) override;
  HRESULT get_Kind(LONG* kind) override;
  HRESULT get_PropertyDef(IDispatch** definition) override;

 protected:
  ~CKSRoutedProperty() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT NotMade() { return Error().Raise(KSEDM_E_ROUTEDPROPERTYNOTINITIALIZED); }

  BStr name_;
  LONG kind_ = kToDocuments;
  ComPtr<IDispatch> definition_;
};

}  // namespace edm
