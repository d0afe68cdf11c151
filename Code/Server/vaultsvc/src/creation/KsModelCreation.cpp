// The creation table: each class the rooms below make by ID, with the creator of the room that holds it. The
// creator is called directly, as the rooms called it before they made their objects by ID.
#include "edm/KsModelCreation.h"

#include "repository/CKSDocumentRepository.h"

#include "CKSError.h"

#include <Com/ClassFactory.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomSection.h>

#include <vaultsvc/KsedmRepository.h>

namespace edm {

namespace {

const CvObjectMapEntry kModelCreators[] = {
    {&CLSID_KSDocumentRepository, &CKSDocumentRepository::CreateInstance},
};

}  // namespace

HRESULT KsCreateModelObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  for (const CvObjectMapEntry& entry : kModelCreators) {
    if (*entry.clsid == clsid) return entry.create(nullptr, iid, out);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT KsRepositoryForSection(CKSError& error, IKSSection* section, IDispatch** repository) {
  *repository = nullptr;
  ComPtr<IPersistKSSection> made;
  HRESULT hr = KsCreateModelObject(CLSID_KSDocumentRepository, IID_IPersistKSSection, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return error.Raise(hr);
  if (FAILED(hr = made->InitializeSection(section))) return error.TakeOver(hr, made.Get());
  return error.Ask(made.Get(), IID_IDispatch, reinterpret_cast<void**>(repository));
}

}  // namespace edm
