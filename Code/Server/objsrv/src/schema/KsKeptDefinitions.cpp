#include "KsKeptDefinitions.h"

#include "KsModelIds.h"
#include "KsObjectRoutines.h"

#include <Base/WideString.h>
#include <Com/ErrorInfo.h>
#include <Com/StdAutomation.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <new>
#include <utility>

namespace {

// The object ID and key of the entry in the section's keyed cache, and the interface that finds this class
// behind the IUnknown the cache gives back.
constexpr GUID kKeptDefinitions = {0x5D1C0A3E, 0x8F2B, 0x4C61, {0x9B, 0x7A, 0x3E, 0x2F, 0x1D, 0x0C, 0x4B, 0x58}};

ComPtr<KsKeptDefinitions> Found(IKSExtendedSection* section) {
  ComPtr<IUnknown> entry;
  if (section->FindKeyedObject(kKeptDefinitions, kKeptDefinitions, &entry) != S_OK || !entry) return {};
  ComPtr<KsKeptDefinitions> kept;
  entry->QueryInterface(kKeptDefinitions, reinterpret_cast<void**>(&kept));
  return kept;
}

ComPtr<KsKeptDefinitions> FoundIn(IUnknown* section) {
  ComPtr<IKSExtendedSection> extended;
  if (!section ||
      FAILED(section->QueryInterface(IID_IKSExtendedSection, reinterpret_cast<void**>(&extended)))) {
    return {};
  }
  return Found(extended.Get());
}

}  // namespace

ComPtr<KsKeptDefinitions> KsKeptDefinitions::Of(IKSExtendedSection* section) {
  if (!section) return {};
  if (ComPtr<KsKeptDefinitions> kept = Found(section)) return kept;
  ComPtr<KsKeptDefinitions> made;
  made.Attach(new (std::nothrow) KsKeptDefinitions());
  if (!made) return {};
  // Entered only while the section caches objects; found again only then.
  if (FAILED(section->CacheKeyedObject(kKeptDefinitions, kKeptDefinitions, made.Get()))) {
    SetErrorInfo(0, nullptr);
    return {};
  }
  return Found(section);
}

void KsKeptDefinitions::ForgetOnLink(IUnknown* section, REFGUID role) {
  if (role != kKsPropertySetDefinitionLink && role != kKsDefinitionOrderLink && role != kKsFieldPathParentLink) {
    return;
  }
  if (ComPtr<KsKeptDefinitions> kept = FoundIn(section)) {
    kept->sets_.clear();
    ++kept->generation_;
  }
}

void KsKeptDefinitions::ForgetOnName(IUnknown* section, IKSItem* item, const OLECHAR* name) {
  if (!item || !name) return;
  ComPtr<KsKeptDefinitions> kept = FoundIn(section);
  GUID id{};
  if (!kept || kept->sets_.empty() || FAILED(item->GetID(&id))) return;
  if (CvIEquals(name, kKsInternalNamePath)) {
    kept->Forget(id);
  } else {
    kept->ForgetFacts(id);
  }
}

const std::vector<KsKeptDefinitions::Definition>* KsKeptDefinitions::Find(REFGUID setId) const {
  for (const Set& set : sets_) {
    if (set.id == setId) return &set.definitions;
  }
  return nullptr;
}

void KsKeptDefinitions::Keep(REFGUID setId, std::vector<Definition> definitions) {
  if (Find(setId)) return;
  try {
    sets_.push_back(Set{setId, std::move(definitions)});
  } catch (const std::bad_alloc&) {
  }
}

void KsKeptDefinitions::Forget(REFGUID id) {
  const bool kept = std::any_of(sets_.begin(), sets_.end(), [&](const Set& set) {
    return set.id == id || std::any_of(set.definitions.begin(), set.definitions.end(),
                                       [&](const Definition& definition) { return definition.id == id; });
  });
  if (!kept) return;
  sets_.clear();
  ++generation_;
}

void KsKeptDefinitions::KeepFacts(REFGUID setId, REFGUID id, Facts facts, unsigned long generation) {
  if (generation != generation_) return;
  for (Set& set : sets_) {
    if (set.id != setId) continue;
    for (Definition& definition : set.definitions) {
      if (definition.id == id) definition.facts = std::move(facts);
    }
    return;
  }
}

void KsKeptDefinitions::ForgetFacts(REFGUID id) {
  for (Set& set : sets_) {
    for (Definition& definition : set.definitions) {
      if (definition.id != id) continue;
      definition.facts = Facts{};
      ++generation_;
    }
  }
}

void KsKeptDefinitions::KeepRegisteredLibrary(ITypeLib* library) { registeredLibrary_ = library; }

HRESULT KsKeptDefinitions::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid != IID_IUnknown && iid != kKeptDefinitions) return E_NOINTERFACE;
  *object = this;
  AddRef();
  return S_OK;
}

ULONG KsKeptDefinitions::AddRef() { return ++refs_; }

ULONG KsKeptDefinitions::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}
