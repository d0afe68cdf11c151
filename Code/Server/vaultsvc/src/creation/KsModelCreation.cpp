// The creation table: each class the rooms below make by ID, with the creator of the room that holds it. The
// creator is called directly, as the rooms called it before they made their objects by ID.
#include "edm/KsModelCreation.h"

#include "repository/CKSDocumentRepository.h"

#include <Com/ClassFactory.h>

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

}  // namespace edm
