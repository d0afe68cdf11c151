// CKSDocumentTemplate: a document template, the initial content of new documents, over an object of class
// "KSDocumentTemplate" below its owner (a document type). The content is the object's stream of the class's
// storage "TMPL"; beside it the template keeps a default file extension, a size, a modification date and a
// description. Display names are unique among the owner's templates. A document type's template is part of the
// vault's configuration: every write of it (names, settings, content) needs the right to change the configuration;
// another owner's template (a report's) is written under that object's own rights.
//
// Every operation fails with KSEDM_E_DOCTEMPLATENOTINITIALIZED while unbound. Threads: the object's apartment.
#pragma once

#include "edm/CKSEDMBase.h"
#include "KsDualForward.h"
#include "edm/KsEdmCodes.h"

#include <vaultsvc/KsDocumentType.h>

namespace edm {

class CKSDocumentTemplate final : public CKSEDMBase, public IKSDocumentTemplate3 {
 public:
  explicit CKSDocumentTemplate(IUnknown* module);

  KS_FORWARD_TO_CKSBASE

  // An unbound template (its one reference to the caller). E_POINTER, E_OUTOFMEMORY.
  static HRESULT CreateInstanceDirect(IUnknown* module, IKSDocumentTemplate** out);
  // The class factory's creation: an unbound template asked for iid; never aggregated.
  static HRESULT CreateClassInstance(IUnknown* outer, REFIID iid, void** out);
  // A new template bound to newObject and named among parent's templates over linkClass (a taken name gives
  // KSEDM_E_DOCUMENTTEMPLATEALREADYEXISTS, no name a generated one). Not linked below parent. A failure is copied
  // into creator and returned.
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                           const OLECHAR* name, IKSDocumentTemplate** out, REFGUID linkClass);
  static HRESULT CreateNew(CKSError& creator, IUnknown* module, IUnknown* newObject, IUnknown* parent,
                           const OLECHAR* name, IKSDocumentTemplate** out);

  // IKSDocumentTemplate
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_DefaultExtension(BSTR* extension) override;
  HRESULT put_DefaultExtension(BSTR extension) override;
  HRESULT get_WritableContentStream(IUnknown** stream) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_Size(LONG* size) override;
  HRESULT put_Size(LONG size) override;
  HRESULT get_Modified(DATE* modified) override;
  HRESULT put_Modified(DATE modified) override;
  HRESULT get_Description(BSTR* text) override;
  HRESULT put_Description(BSTR text) override;
  HRESULT get_ContentStream(IUnknown** stream) override;

  // IPersistKSObject: the class ID's braced text.
  HRESULT GetClassID(BSTR* text) override;

 protected:
  ~CKSDocumentTemplate() override = default;
  void* GetInterface(REFIID iid) override;

 private:
  bool Bound() const { return GetSection() && PersistentObject(); }
  HRESULT NotBound() { return Error().Raise(KSEDM_E_DOCTEMPLATENOTINITIALIZED); }
  // Before every write: KSEDM_E_DOCTEMPLATENOTINITIALIZED raised while unbound; a document type's template then
  // goes through the configuration check (E_ACCESSDENIED raised).
  HRESULT CheckWrite();
  // The content stream opened with mode (0 reading, 2 reading and writing); KSOM_E_NOSTORAGE without content.
  HRESULT OpenContent(LONG mode, IUnknown** stream);
};

}  // namespace edm
