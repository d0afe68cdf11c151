#include "KsKeptDefinitions.h"

#include "KsModelIds.h"
#include "KsObjectRoutines.h"

#include <Base/WideString.h>
#include <Com/StdAutomation.h>
#include <Engine/EngineCore.h>
#include <objsrv/KsomSchema.h>

#include <algorithm>
#include <new>
#include <utility>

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
