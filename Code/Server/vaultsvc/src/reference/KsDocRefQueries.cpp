#include "reference/KsDocRefQueries.h"

#include "edm/CKSEDMBase.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"
#include "reference/KsReferenceNames.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineQuery.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>

#include <algorithm>

namespace edm {

namespace {

// The parent end of a reference link seen from its reference object.
constexpr OLECHAR kSourceEndPath[] = u"&XC4900001716F11D1B47B000000000000%";
// A kind filter holds at most this many kind values.
constexpr size_t kMaxKindValues = 33;

HRESULT EngineOf(CKSEDMBase& wrapper, IKSObjectQuery* query, ComPtr<IKSEngineQuery>& engine) {
  HRESULT hr = query->get_EngineQuery(engine.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, query);
  return engine ? S_OK : wrapper.Error().Raise(E_UNEXPECTED);
}

// engine as an object query of the wrapper's section.
HRESULT Wrap(CKSEDMBase& wrapper, IKSEngineQuery* engine, IKSObjectQuery** result) {
  ComPtr<IKSSection2> section;
  HRESULT hr = wrapper.Error().Ask(wrapper.GetSection(), IID_IKSSection2, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = section->CreateQueryFromEngineQuery(engine, result);
  if (SUCCEEDED(hr) && !*result) hr = E_UNEXPECTED;
  return wrapper.Error().TakeOverFailure(hr, section.Get());
}

// A query step that yields no set yields the empty set.
HRESULT Settled(CKSEDMBase& wrapper, IKSObjectQuery* from, ComPtr<IKSObjectQuery>& result) {
  if (result) return S_OK;
  ComPtr<IKSEngineQuery> engine, empty;
  HRESULT hr = EngineOf(wrapper, from, engine);
  if (FAILED(hr)) return hr;
  hr = engine->CreateEmpty(&empty);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, engine.Get());
  return Wrap(wrapper, empty.Get(), result.ReleaseAndGetAddressOf());
}

using NavigateStep = HRESULT (IKSObjectQuery::*)(REFGUID, LONG, IKSObjectQuery**);

HRESULT Navigate(CKSEDMBase& wrapper, IKSObjectQuery* from, NavigateStep step, ComPtr<IKSObjectQuery>& result) {
  result.Reset();
  HRESULT hr = (from->*step)(kKsDocRefLink, 0, result.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, from);
  return Settled(wrapper, from, result);
}

HRESULT Unite(CKSEDMBase& wrapper, IKSObjectQuery* left, IKSObjectQuery* right, ComPtr<IKSObjectQuery>& result) {
  ComPtr<IKSInternalObjectQuery> other;
  HRESULT hr = wrapper.Error().Ask(right, IID_IKSInternalObjectQuery, other.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  result.Reset();
  hr = left->Union(other.Get(), result.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, left);
  return Settled(wrapper, left, result);
}

HRESULT CountOf(CKSEDMBase& wrapper, IKSObjectQuery* query, LONG* count) {
  HRESULT hr = query->get_Count(count);
  return wrapper.Error().TakeOverFailure(hr, query);
}

// The reference objects of links kept by filter.
HRESULT Filter(CKSEDMBase& wrapper, IKSObjectQuery* links, const KsDocRefFilter& filter,
               ComPtr<IKSObjectQuery>& result) {
  ComPtr<IKSEngineQuery> engine, kept;
  HRESULT hr = EngineOf(wrapper, links, engine);
  if (FAILED(hr)) return hr;
  hr = engine->CreateEmpty(&kept);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, engine.Get());
  for (const GUID& classId : filter.classes) {
    GUID id = classId;
    ComPtr<IKSEngineQuery> instances, joined;
    hr = engine->SelectInstances(&id, &instances);
    if (SUCCEEDED(hr)) hr = kept->Union(instances.Get(), &joined);
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, engine.Get());
    kept = std::move(joined);
  }
  return Wrap(wrapper, kept.Get(), result.ReleaseAndGetAddressOf());
}

// The documents at the far ends of links: the destinations of outgoing, the sources of incoming references.
HRESULT FarEnds(CKSEDMBase& wrapper, IKSObjectQuery* links, bool incoming, ComPtr<IKSObjectQuery>& result) {
  if (!incoming) return Navigate(wrapper, links, &IKSObjectQuery::Navigate6, result);
  ComPtr<IKSEngineQuery> engine, sources;
  HRESULT hr = EngineOf(wrapper, links, engine);
  if (FAILED(hr)) return hr;
  hr = engine->ApplyPath(BStr(kSourceEndPath).Get(), &sources);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, engine.Get());
  return Wrap(wrapper, sources.Get(), result.ReleaseAndGetAddressOf());
}

HRESULT RootId(CKSEDMBase& wrapper, GUID* id) {
  ComPtr<IKSSection> section;
  HRESULT hr = wrapper.Error().Ask(wrapper.GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> root;
  hr = section->get_RootObject(&root);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, section.Get());
  hr = root->GetID(id);
  return wrapper.Error().TakeOverFailure(hr, root.Get());
}

// One pass from documents: the references that leave (or enter) them, or the documents at their far ends.
HRESULT Pass(CKSEDMBase& wrapper, IKSObjectQuery* from, const KsDocRefFilter& filter, const KsDocRefWalk& walk,
             const GUID& rootId, ComPtr<IKSObjectQuery>& result) {
  HRESULT hr;
  if (walk.documents && filter.all) {
    hr = Navigate(wrapper, from, walk.incoming ? &IKSObjectQuery::Navigate2 : &IKSObjectQuery::Navigate1, result);
  } else {
    ComPtr<IKSObjectQuery> links;
    hr = Navigate(wrapper, from, walk.incoming ? &IKSObjectQuery::Navigate3 : &IKSObjectQuery::Navigate4, links);
    if (SUCCEEDED(hr) && !filter.all) {
      ComPtr<IKSObjectQuery> kept;
      hr = Filter(wrapper, links.Get(), filter, kept);
      links = std::move(kept);
    }
    if (FAILED(hr)) return hr;
    if (!walk.documents) {
      result = std::move(links);
      return S_OK;
    }
    hr = FarEnds(wrapper, links.Get(), walk.incoming, result);
  }
  if (FAILED(hr) || !walk.documents) return hr;
  // An end outside the vault is held by the root object, which is no document.
  ComPtr<IKSEngineQuery> engine;
  if (FAILED(hr = EngineOf(wrapper, result.Get(), engine))) return hr;
  GUID root = rootId;
  hr = engine->RemoveId(&root);
  return wrapper.Error().TakeOverFailure(hr, engine.Get());
}

HRESULT ReadLongAttribute(CKSEDMBase& wrapper, IKSObject* object, const OLECHAR* path, LONG* value, bool* present) {
  *value = 0;
  *present = false;
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = wrapper.Error().Ask(object, IID_IInternalKSObject2, internal.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  VariantValue read;
  hr = internal->GetAttribute(BStr(path).Get(), read.Ptr());
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, internal.Get());
  if (read.Type() == VT_I4) {
    *value = read.Get().lVal;
    *present = true;
  } else if (read.Type() == VT_BOOL) {
    *value = read.Get().boolVal ? 1 : 0;
    *present = true;
  }
  return S_OK;
}

bool Fits(LONG value, LONG mask) { return (value & mask) == value; }

// The kinds a mask takes among the vault's kinds, as the kind-mask query collects them.
std::vector<LONG> KindsOfMask(const std::vector<KsDocRefTypeInfo>& types, LONG mask) {
  std::vector<LONG> kinds;
  auto add = [&kinds](LONG kind) {
    if (kinds.size() < kMaxKindValues && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) {
      kinds.push_back(kind);
    }
  };
  for (const KsDocRefTypeInfo& type : types) {
    if (Fits(type.kind, mask) || (mask < 0 && (type.kind < 1 || type.kind > kDocRefKindLast))) add(type.kind);
  }
  for (LONG kind = 1; kind <= 4; ++kind) {
    if (Fits(kind, mask)) add(kind);
  }
  return kinds;
}

template <class Keep>
KsDocRefFilter FilterOf(const std::vector<KsDocRefTypeInfo>& types, Keep keep) {
  KsDocRefFilter filter;
  filter.all = false;
  for (const KsDocRefTypeInfo& type : types) {
    if (keep(type)) filter.classes.push_back(type.classId);
  }
  return filter;
}

}  // namespace

HRESULT KsDocRefLinksOf(CKSEDMBase& wrapper, IKSObjectQuery* documents, bool incoming, IKSObjectQuery** result) {
  ComPtr<IKSObjectQuery> links;
  HRESULT hr = Navigate(wrapper, documents, incoming ? &IKSObjectQuery::Navigate3 : &IKSObjectQuery::Navigate4, links);
  if (SUCCEEDED(hr)) *result = links.Detach();
  return hr;
}

HRESULT KsFilterDocRefs(CKSEDMBase& wrapper, IKSObjectQuery* links, const KsDocRefFilter& filter,
                        IKSObjectQuery** result) {
  if (filter.all) {
    links->AddRef();
    *result = links;
    return S_OK;
  }
  ComPtr<IKSObjectQuery> kept;
  HRESULT hr = Filter(wrapper, links, filter, kept);
  if (SUCCEEDED(hr)) *result = kept.Detach();
  return hr;
}

HRESULT KsDocRefEnds(CKSEDMBase& wrapper, IKSObjectQuery* links, bool sources, IKSObjectQuery** result) {
  ComPtr<IKSObjectQuery> ends;
  HRESULT hr = FarEnds(wrapper, links, sources, ends);
  if (SUCCEEDED(hr)) *result = ends.Detach();
  return hr;
}

HRESULT KsUniteQueries(CKSEDMBase& wrapper, IKSObjectQuery* left, IKSObjectQuery* right, IKSObjectQuery** result) {
  ComPtr<IKSObjectQuery> united;
  HRESULT hr = Unite(wrapper, left, right, united);
  if (SUCCEEDED(hr)) *result = united.Detach();
  return hr;
}

HRESULT KsQueryOfObject(CKSEDMBase& wrapper, IUnknown* object, IKSObjectQuery** result) {
  if (!result) return wrapper.Error().Raise(E_POINTER);
  *result = nullptr;
  ComPtr<IKSObject> persistent;
  HRESULT hr = wrapper.Error().Ask(object, IID_IKSObject, persistent.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = persistent->GetParentsQuery(result);
  if (SUCCEEDED(hr) && !*result) hr = E_UNEXPECTED;
  return wrapper.Error().TakeOverFailure(hr, persistent.Get());
}

HRESULT KsDocRefTypeClassId(CKSEDMBase& wrapper, IUnknown* type, GUID* classId) {
  ComPtr<IKSObject> typeObject;
  HRESULT hr = KsGetPersistentObjectInterface(&wrapper, type, &typeObject);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> cls;
  hr = typeObject->GetUniqueChild(kKsDocRefTypeClassLink, &cls);
  if (SUCCEEDED(hr) && !cls) hr = E_UNEXPECTED;
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, typeObject.Get());
  hr = cls->GetID(classId);
  return wrapper.Error().TakeOverFailure(hr, cls.Get());
}

HRESULT KsReadDocRefTypes(CKSEDMBase& wrapper, std::vector<KsDocRefTypeInfo>* types) {
  types->clear();
  ComPtr<IUnknown> metaStoreObject;
  HRESULT hr = wrapper.GetMetaStoreObject(&metaStoreObject);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> store, children;
  if (FAILED(hr = KsQueryOfObject(wrapper, metaStoreObject.Get(), &store))) return hr;
  hr = store->Navigate1(kKsDocRefTypesLink, 0, &children);
  if (FAILED(hr)) return wrapper.Error().TakeOver(hr, store.Get());
  if (!children) return S_OK;
  ComPtr<IKSEngineQuery> engine;
  if (FAILED(hr = EngineOf(wrapper, children.Get(), engine))) return hr;
  ULONG count = 0;
  if (FAILED(hr = engine->Count(&count))) return wrapper.Error().TakeOver(hr, engine.Get());
  ComPtr<IKSSection> section;
  hr = wrapper.Error().Ask(wrapper.GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  for (ULONG i = 0; i < count; ++i) {
    KsDocRefTypeInfo info;
    if (FAILED(hr = engine->GetAt(i, &info.typeId))) return wrapper.Error().TakeOver(hr, engine.Get());
    ComPtr<IKSObject> type, cls;
    hr = section->OpenObject(info.typeId, &type);
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, section.Get());
    bool present = false;
    LONG isPart = 0;
    hr = ReadLongAttribute(wrapper, type.Get(), kDocRefTypeKindPath, &info.kind, &present);
    if (SUCCEEDED(hr)) hr = ReadLongAttribute(wrapper, type.Get(), kDocRefTypeIsPartPath, &isPart, &present);
    if (FAILED(hr)) return hr;
    info.isPart = isPart != 0;
    hr = type->GetUniqueChild(kKsDocRefTypeClassLink, &cls);
    if (hr == KSOM_E_CANNOTGETUNIQUECHILD || hr == KSOM_E_OBJECTNOTFOUND || (SUCCEEDED(hr) && !cls)) {
      wrapper.Error().ClearErrorInfo();  // a type without class has no references
      continue;
    }
    if (SUCCEEDED(hr)) hr = cls->GetID(&info.classId);
    if (FAILED(hr)) return wrapper.Error().TakeOver(hr, type.Get());
    types->push_back(info);
  }
  return S_OK;
}

HRESULT KsExpandDocRefLinks(CKSEDMBase& wrapper, IKSObjectQuery* start, const KsDocRefFilter& filter,
                            const KsDocRefWalk& walk, IKSObjectQuery** result) {
  if (!result) return wrapper.Error().Raise(E_POINTER);
  *result = nullptr;
  if (!start) return wrapper.Error().Raise(E_INVALIDARG);
  GUID rootId{};
  HRESULT hr = RootId(wrapper, &rootId);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> found;
  if (FAILED(hr = Pass(wrapper, start, filter, walk, rootId, found))) return hr;
  if (walk.recursive) {
    LONG count = 0;
    if (FAILED(hr = CountOf(wrapper, found.Get(), &count))) return hr;
    for (;;) {
      // The next pass starts from the documents reached so far.
      ComPtr<IKSObjectQuery> from, next, grown;
      if (walk.documents) {
        from = found;
      } else if (FAILED(hr = FarEnds(wrapper, found.Get(), walk.incoming, from))) {
        return hr;
      }
      if (FAILED(hr = Pass(wrapper, from.Get(), filter, walk, rootId, next))) return hr;
      if (FAILED(hr = Unite(wrapper, found.Get(), next.Get(), grown))) return hr;
      LONG grownCount = 0;
      if (FAILED(hr = CountOf(wrapper, grown.Get(), &grownCount))) return hr;
      if (grownCount <= count) break;
      count = grownCount;
      found = std::move(grown);
    }
  }
  *result = found.Detach();
  return S_OK;
}

HRESULT KsBuildDocRefQuery(CKSEDMBase& wrapper, IUnknown* type, bool partsOnly, const KsDocRefWalk& walk,
                           IKSObjectQuery* start, LONG kindMask, IKSObjectQuery** result) {
  if (!result) return wrapper.Error().Raise(E_POINTER);
  *result = nullptr;
  KsDocRefFilter filter;
  HRESULT hr = S_OK;
  if (type) {
    filter.all = false;
    filter.classes.resize(1);
    hr = KsDocRefTypeClassId(wrapper, type, &filter.classes[0]);
  } else if (partsOnly || kindMask != -1) {
    std::vector<KsDocRefTypeInfo> types;
    if (FAILED(hr = KsReadDocRefTypes(wrapper, &types))) return hr;
    if (partsOnly) {
      filter = FilterOf(types, [](const KsDocRefTypeInfo& t) { return t.isPart; });
    } else {
      const std::vector<LONG> kinds = KindsOfMask(types, kindMask);
      filter = FilterOf(types, [&kinds](const KsDocRefTypeInfo& t) {
        return std::find(kinds.begin(), kinds.end(), t.kind) != kinds.end();
      });
    }
  }
  if (FAILED(hr)) return hr;
  return KsExpandDocRefLinks(wrapper, start, filter, walk, result);
}

HRESULT KsSelectDocRefsByKind(CKSEDMBase& wrapper, IKSObjectQuery* start, LONG mode, LONG mask,
                              IKSObjectQuery** result) {
  if (!result) return wrapper.Error().Raise(E_POINTER);
  *result = nullptr;
  std::vector<KsDocRefTypeInfo> types;
  HRESULT hr = KsReadDocRefTypes(wrapper, &types);
  if (FAILED(hr)) return hr;
  const KsDocRefFilter filter = FilterOf(types, [mask](const KsDocRefTypeInfo& t) {
    for (LONG bit = 1; bit <= kDocRefKindLast; bit <<= 1) {
      if ((mask & bit) && t.kind == bit) return true;
    }
    return false;
  });
  const KsDocRefWalk walk{(mode & 4) != 0, (mode & 2) != 0, (mode & 1) != 0};
  return KsExpandDocRefLinks(wrapper, start, filter, walk, result);
}

}  // namespace edm
