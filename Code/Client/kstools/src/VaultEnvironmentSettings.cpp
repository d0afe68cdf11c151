#include "VaultEnvironmentSettings.h"

#include <vaultsvc/KsRepositoryMaintenance.h>
#include <vaultsvc/KsedmRepository.h>

#include <Com/ComPtr.h>

namespace {

using Part = EnvironmentTemplateFile::Part;

// The repository's main face declares the vault's own switches; the file-access switch is on the face of the
// vault file system.
HRESULT FileAccessFace(IKSDocumentRepository* repository, IKSBFAManagement** face) {
  return repository->QueryInterface(IID_IKSBFAManagement, reinterpret_cast<void**>(face));
}

struct Known {
  Part part;
  const char16_t* name;
  HRESULT (*get)(IKSDocumentRepository* repository, VARIANT_BOOL* on);
  HRESULT (*put)(IKSDocumentRepository* repository, VARIANT_BOOL on);
};

const Known kKnown[] = {
    {Part::VaultSettings, u"APWFEnabled",
     [](IKSDocumentRepository* r, VARIANT_BOOL* on) { return r->get_APWFEnabled(on); },
     [](IKSDocumentRepository* r, VARIANT_BOOL on) { return r->put_APWFEnabled(on); }},
    {Part::WorkAreas, u"DisableWorkAreas",
     [](IKSDocumentRepository* r, VARIANT_BOOL* on) { return r->get_DisableWorkAreas(on); },
     [](IKSDocumentRepository* r, VARIANT_BOOL on) { return r->put_DisableWorkAreas(on); }},
    {Part::WorkAreas, u"RequireChangeThroughSubWP",
     [](IKSDocumentRepository* r, VARIANT_BOOL* on) { return r->get_RequireChangeThroughSubWP(on); },
     [](IKSDocumentRepository* r, VARIANT_BOOL on) { return r->put_RequireChangeThroughSubWP(on); }},
    {Part::FileAccess, u"UseKSFS",
     [](IKSDocumentRepository* r, VARIANT_BOOL* on) {
       ComPtr<IKSBFAManagement> face;
       const HRESULT hr = FileAccessFace(r, &face);
       return FAILED(hr) ? hr : face->get_UseKSFS(on);
     },
     [](IKSDocumentRepository* r, VARIANT_BOOL on) {
       ComPtr<IKSBFAManagement> face;
       const HRESULT hr = FileAccessFace(r, &face);
       return FAILED(hr) ? hr : face->put_UseKSFS(on);
     }},
};

const Known* Find(Part part, const std::u16string& name) {
  for (const Known& k : kKnown) {
    if (k.part == part && name == k.name) return &k;
  }
  return nullptr;
}

}  // namespace

HRESULT VaultEnvironmentSettings::Read(IKSDocumentRepository* repository, EnvironmentTemplateFile* file) {
  for (const Known& k : kKnown) {
    VARIANT_BOOL on = VARIANT_FALSE;
    if (const HRESULT hr = k.get(repository, &on); FAILED(hr)) return hr;
    file->Add(k.part, k.name, on != VARIANT_FALSE);
  }
  return S_OK;
}

HRESULT VaultEnvironmentSettings::Apply(IKSDocumentRepository* repository, const EnvironmentTemplateFile& file) {
  for (const EnvironmentTemplateFile::Setting& s : file.settings()) {
    const Known* k = Find(s.part, s.name);
    if (!k) continue;
    if (const HRESULT hr = k->put(repository, s.on ? VARIANT_TRUE : VARIANT_FALSE); FAILED(hr)) return hr;
  }
  return S_OK;
}
