// Which classes a section makes objects of only for a caller who may change the vault's configuration.
//
// The environment's makers and the schema's own check that right before they make a document type, a workflow
// definition, a class or a privilege; the section's CreateObject is open to every account that opens a section, so
// the same right is asked here for the classes whose every object is configuration, whoever asks for one.
#include "CKSSection.h"

#include "CKSSecurity.h"
#include "KsBootstrapSchema.h"
#include "KsConfigurationClasses.h"
#include "KsConfigurationRight.h"

#include <Com/BStr.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomSchema.h>

#include <new>

HRESULT CKSSection::CheckConfigurationClass(REFGUID classId) {
  if (security_ && security_->AdministersVault()) return S_OK;
  bool configuration = false;
  const HRESULT hr = IsConfigurationClass(classId, &configuration);
  if (FAILED(hr) || !configuration) return hr;
  return KsCheckConfigurationRight(Error(), static_cast<IKSInternalSection*>(this));
}

HRESULT CKSSection::IsConfigurationClass(REFGUID classId, bool* configuration) {
  *configuration = false;
  for (const auto& [id, kept] : configurationClasses_) {
    if (id == classId) {
      *configuration = kept;
      return S_OK;
    }
  }
  ComPtr<IKSClass> cls;
  HRESULT hr = OpenClass(classId, &cls);
  if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
  BStr name, progId;
  if (FAILED(hr = cls->get_InternalName(&name)) || FAILED(hr = cls->get_ProgID(&progId))) {
    return Error().TakeOver(hr, cls.Get());
  }
  *configuration = KsIsConfigurationClassName(name.Get()) || KsNamesConfigurationKind(progId.Get());
  try {
    configurationClasses_.emplace_back(classId, *configuration);
  } catch (const std::bad_alloc&) {
    // Not kept: asked again next time.
  }
  return S_OK;
}
