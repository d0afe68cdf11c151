#include "CKSDocPresentationsView.h"

#include "reference/KsDocRefQueries.h"
#include "KsModelIds.h"

#include <Com/BStr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>

#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kIncludePath[] = u"KSDocPresentationsViewPropertySet._INCLUDEPRESENTATIONS";
constexpr OLECHAR kDocumentFilterPath[] = u"KSDocPresentationsViewPropertySet._DOCFILEEXTMATCHFILTER";
constexpr OLECHAR kPresentationFilterPath[] = u"KSDocPresentationsViewPropertySet._PRESENTATIONFILEEXTMATCHFILTER";
constexpr OLECHAR kDisplayNamePath[] = u"CommonPropertySet._DISPLAYNAME";
// The default extensions: models and assemblies, and the drawings that present them.
constexpr OLECHAR kDefaultDocumentFilter[] = u".IAM|.IPT|.IPN|.SLDASM|.ASM|.SLDPRT|.PRT";
constexpr OLECHAR kDefaultPresentationFilter[] = u".DWG|.IDW|.IPN|.SLDDRW|.DRW";
// The object layer's wildcard condition.
constexpr ULONG kWildcardMatch = 15;
constexpr LONG kOwn = 1;
constexpr LONG kBoolElement = 2;
constexpr LONG kTextElement = 1;
// The linked reference types as a collection: rows filled, items asked for the reference type's interface.
constexpr LONG kOwningLink = 1;
constexpr LONG kFillRows = -3;

std::vector<std::u16string> Tokens(std::u16string_view filter) {
  std::vector<std::u16string> tokens;
  size_t start = 0;
  while (start <= filter.size()) {
    size_t end = filter.find(u'|', start);
    if (end == std::u16string_view::npos) end = filter.size();
    if (end > start) tokens.emplace_back(filter.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

}  // namespace

CKSDocPresentationsView::CKSDocPresentationsView(IUnknown* module) : CKSEDMBase(0, module) {
  InitModelClass(IID_IKSDocPresentationsView, static_cast<IKSDocPresentationsView*>(this));
}

void* CKSDocPresentationsView::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IKSDocPresentationsView) {
    return static_cast<IKSDocPresentationsView*>(this);
  }
  return CKSEDMBase::GetInterface(iid);
}

HRESULT CKSDocPresentationsView::Create(IUnknown* module, IUnknown* section, IUnknown* owner,
                                        IKSDocPresentationsView** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<CKSDocPresentationsView> made;
  made.Attach(new (std::nothrow) CKSDocPresentationsView(module));
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = made->InitializeObject(section, owner);
  if (FAILED(hr)) return hr;
  *out = made.Detach();
  return S_OK;
}

HRESULT CKSDocPresentationsView::GetClassID(BSTR* text) {
  if (text) *text = nullptr;
  return E_NOTIMPL;
}

HRESULT CKSDocPresentationsView::NeedBound() {
  return Bound() ? S_OK : Error().Raise(KSEDM_E_DOCPRESENTATIONSVIEWNOTINITIALIZED);
}

HRESULT CKSDocPresentationsView::get_IncludePresentations(VARIANT_BOOL* include) {
  if (!include) return Error().Raise(E_POINTER);
  *include = VARIANT_FALSE;
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  VariantValue read;
  hr = PersistentObject()->GetAttribute(BStr(kIncludePath).Get(), read.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  if (read.Type() == VT_BOOL && read.Get().boolVal) *include = VARIANT_TRUE;
  return S_OK;
}

HRESULT CKSDocPresentationsView::put_IncludePresentations(VARIANT_BOOL include) {
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  const VariantValue written(include != VARIANT_FALSE);
  hr = PersistentObject()->SetAttribute(kOwn, kBoolElement, BStr(kIncludePath).Get(), written.Get());
  return Error().TakeOverFailure(hr, PersistentObject());
}

HRESULT CKSDocPresentationsView::ReadText(const OLECHAR* path, BSTR* text) {
  if (!text) return Error().Raise(E_POINTER);
  *text = nullptr;
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  VariantValue read;
  hr = PersistentObject()->GetAttribute(BStr(path).Get(), read.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  *text = SysAllocString(read.Type() == VT_BSTR && read.Get().bstrVal ? read.Get().bstrVal : u"");
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSDocPresentationsView::WriteText(const OLECHAR* path, const OLECHAR* text) {
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  const VariantValue written(text ? text : u"");
  hr = PersistentObject()->SetAttribute(kOwn, kTextElement, BStr(path).Get(), written.Get());
  return Error().TakeOverFailure(hr, PersistentObject());
}

HRESULT CKSDocPresentationsView::get_DocFileExtMatchFilter(BSTR* filter) {
  return ReadText(kDocumentFilterPath, filter);
}
HRESULT CKSDocPresentationsView::put_DocFileExtMatchFilter(BSTR filter) {
  return WriteText(kDocumentFilterPath, filter);
}
HRESULT CKSDocPresentationsView::get_PresentationFileExtMatchFilter(BSTR* filter) {
  return ReadText(kPresentationFilterPath, filter);
}
HRESULT CKSDocPresentationsView::put_PresentationFileExtMatchFilter(BSTR filter) {
  return WriteText(kPresentationFilterPath, filter);
}

HRESULT CKSDocPresentationsView::get_DocRefTypes(IDispatch** types) {
  if (!types) return Error().Raise(E_POINTER);
  *types = nullptr;
  HRESULT hr = NeedBound();
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = GetSection()->get_MetaStore(&metaStore);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  ComPtr<IKSPropertySet> columns;
  hr = metaStore->GetPropertySet(BStr(u"KSDocRefTypePropertySet").Get(), &columns);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  ComPtr<IUnknown> view;
  hr = PersistentObject()->GetChildrenTable(kKsPresentationsViewTypesLink, GUID_NULL, kKsDocRefTypeIid, kOwningLink,
                                            columns.Get(), kFillRows, &view);
  if (SUCCEEDED(hr) && !view) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  return Error().Ask(view.Get(), IID_IDispatch, types);
}

// The view's types become exactly the part-of types; a failure after the first change revokes the section's work.
HRESULT CKSDocPresentationsView::SetDefaults() {
  HRESULT hr = WriteText(kDocumentFilterPath, kDefaultDocumentFilter);
  if (SUCCEEDED(hr)) hr = WriteText(kPresentationFilterPath, kDefaultPresentationFilter);
  std::vector<KsDocRefTypeInfo> all;
  if (SUCCEEDED(hr)) hr = KsReadDocRefTypes(*this, &all);
  ComPtr<IKSObjectQuery> self, linked;
  if (SUCCEEDED(hr)) hr = KsQueryOfObject(*this, PersistentObject(), &self);
  if (SUCCEEDED(hr) && FAILED(hr = self->Navigate1(kKsPresentationsViewTypesLink, 0, &linked))) {
    Error().TakeOver(hr, self.Get());
  }
  if (SUCCEEDED(hr) && linked) {
    hr = linked->ApplyToObjectB(PersistentObject(), kKsPresentationsViewTypesLink, 0);
    if (FAILED(hr)) Error().TakeOver(hr, linked.Get());
  }
  for (const KsDocRefTypeInfo& type : all) {
    if (FAILED(hr) || !type.isPart) continue;
    ComPtr<IKSObject> typeObject;
    hr = GetSection()->OpenObject(type.typeId, &typeObject);
    if (SUCCEEDED(hr))
      hr = PersistentObject()->AddRelation(nullptr, typeObject.Get(), kKsPresentationsViewTypesLink, 0);
    if (FAILED(hr)) Error().TakeOver(hr, PersistentObject());
  }
  if (FAILED(hr) && Bound()) GetSection()->Abort();
  return hr;
}

HRESULT CKSDocPresentationsView::TypeFilter(KsDocRefFilter* filter) {
  *filter = KsDocRefFilter{};
  std::vector<KsDocRefTypeInfo> all;
  HRESULT hr = KsReadDocRefTypes(*this, &all);
  if (FAILED(hr)) return hr;
  for (const KsDocRefTypeInfo& type : all) {
    LONG linked = 0;
    ComPtr<IKSObject> typeObject;
    hr = GetSection()->OpenObject(type.typeId, &typeObject);
    if (SUCCEEDED(hr)) hr = PersistentObject()->HasChild(typeObject.Get(), kKsPresentationsViewTypesLink, &linked);
    if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
    if (linked) filter->classes.push_back(type.classId);
  }
  filter->all = filter->classes.empty();
  return S_OK;
}

HRESULT CKSDocPresentationsView::FilterByExtension(IKSObjectQuery* query, const OLECHAR* filter, LONG flags,
                                                   IKSObjectQuery** result) {
  if (!result) return Error().Raise(E_POINTER);
  *result = nullptr;
  if (!query) return Error().Raise(E_INVALIDARG);
  const std::u16string_view text = filter ? filter : u"";
  if (text.empty()) {
    query->AddRef();
    *result = query;
    return S_OK;
  }
  const std::vector<std::u16string> tokens = Tokens(text);
  if (tokens.empty()) return Error().Raise(E_INVALIDARG);
  std::vector<BStr> paths;
  std::vector<ULONG> operators(tokens.size(), kWildcardMatch);
  std::vector<VariantValue> values;
  for (const std::u16string& token : tokens) {
    paths.emplace_back(kDisplayNamePath);
    values.emplace_back((u"*" + token).c_str());
  }
  std::vector<BSTR> rawPaths;
  std::vector<VARIANT> rawValues;
  for (size_t i = 0; i < tokens.size(); ++i) {
    rawPaths.push_back(paths[i].Get());
    rawValues.push_back(values[i].Get());
  }
  HRESULT hr = query->SelectByPaths(1, static_cast<ULONG>(tokens.size()), rawPaths.data(), operators.data(),
                                    rawValues.data(), 0, flags, result);
  if (FAILED(hr)) return Error().TakeOver(hr, query);
  if (!*result) return Error().Raise(E_UNEXPECTED);
  return S_OK;
}

HRESULT CKSDocPresentationsView::ApplyToQuery(IKSObjectQuery* query, LONG flags, IKSObjectQuery** result) {
  if (!result) return Error().Raise(E_POINTER);
  *result = nullptr;
  if (!query) return Error().Raise(E_INVALIDARG);
  VARIANT_BOOL include = VARIANT_FALSE;
  HRESULT hr = get_IncludePresentations(&include);
  if (FAILED(hr)) return hr;
  if (!include) {
    query->AddRef();
    *result = query;
    return S_OK;
  }
  BStr documentFilter, presentationFilter;
  if (FAILED(hr = get_DocFileExtMatchFilter(&documentFilter))) return hr;
  if (FAILED(hr = get_PresentationFileExtMatchFilter(&presentationFilter))) return hr;
  KsDocRefFilter types;
  if (FAILED(hr = TypeFilter(&types))) return hr;
  ComPtr<IKSObjectQuery> documents, links, kept, presentations, matching;
  if (FAILED(hr = FilterByExtension(query, documentFilter.Get(), flags, &documents))) return hr;
  if (FAILED(hr = KsDocRefLinksOf(*this, documents.Get(), true, &links))) return hr;
  if (FAILED(hr = KsFilterDocRefs(*this, links.Get(), types, &kept))) return hr;
  if (FAILED(hr = KsDocRefEnds(*this, kept.Get(), true, &presentations))) return hr;
  if (FAILED(hr = FilterByExtension(presentations.Get(), presentationFilter.Get(), flags, &matching))) return hr;
  return KsUniteQueries(*this, query, matching.Get(), result);
}

}  // namespace edm
