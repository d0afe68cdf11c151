#include "KsImportSelection.h"
#include "KsModelIds.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCore.h>
#include <Engine/EngineLinks.h>
#include <Engine/EngineQuery.h>

namespace {

constexpr LONG kChildren = 1, kParents = 2, kChildrenAtAnyDepth = 5, kParentsAtAnyDepth = 7;

// The object behind a collection element: the object itself or the wrapper of one.
ComPtr<IKSObject> ObjectOf(IUnknown* element) {
  ComPtr<IKSObject> object;
  if (SUCCEEDED(element->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object)))) return object;
  ComPtr<IPersistKSObject> persist;
  ComPtr<IUnknown> bound;
  if (SUCCEEDED(element->QueryInterface(IID_IPersistKSObject, reinterpret_cast<void**>(&persist))) &&
      SUCCEEDED(persist->GetPersistentObject(&bound)) && bound) {
    bound->QueryInterface(IID_IKSObject, reinterpret_cast<void**>(&object));
  }
  return object;
}

}  // namespace

KsImportSelection::KsImportSelection(CKSError& error) : error_(error) {}
KsImportSelection::~KsImportSelection() = default;

HRESULT KsImportSelection::OfFolders(IKSSection* section, const std::vector<std::u16string>& folders,
                                     ComPtr<IUnknown>& filter) {
  HRESULT hr = Start(section);
  for (size_t i = 0; SUCCEEDED(hr) && i < folders.size(); ++i) {
    GUID id{};
    hr = FolderByPath(folders[i], &id);
    if (SUCCEEDED(hr)) hr = error_.TakeOverFailure(selected_->Add(&id), selected_.Get());
  }
  return SUCCEEDED(hr) ? Build(filter) : hr;
}

HRESULT KsImportSelection::OfSelection(IKSSection* section, IUnknown* selection, ComPtr<IUnknown>& filter) {
  if (!selection) return error_.Raise(E_INVALIDARG);
  HRESULT hr = Start(section);
  if (SUCCEEDED(hr)) hr = AddSelectionMembers(selection);
  return SUCCEEDED(hr) ? Build(filter) : hr;
}

HRESULT KsImportSelection::Start(IKSSection* section) {
  if (!section) return error_.Raise(E_INVALIDARG);
  ComPtr<IKSExtendedSection> extended;
  HRESULT hr = error_.Ask(section, IID_IKSExtendedSection, &extended);
  ComPtr<IKSCompoundItemService> service;
  if (SUCCEEDED(hr)) hr = error_.TakeOverFailure(extended->get_CompoundItemService(&service), section);
  ComPtr<IUnknown> made;
  if (SUCCEEDED(hr)) hr = error_.TakeOverFailure(service->CreateQuery(0, 1, 0, 0, &made), service.Get());
  if (SUCCEEDED(hr)) hr = error_.Ask(made.Get(), IID_IKSEngineQuery, all_.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = error_.TakeOverFailure(all_->CreateEmpty(selected_.ReleaseAndGetAddressOf()), all_.Get());
  if (SUCCEEDED(hr)) hr = error_.TakeOverFailure(section->get_RootObject(root_.ReleaseAndGetAddressOf()), section);
  return hr;
}

HRESULT KsImportSelection::FolderByPath(const std::u16string& path, GUID* id) {
  ComPtr<IKSObject> folder = root_;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    const std::u16string name = path.substr(start, end - start);
    ComPtr<IKSObject> child;
    const HRESULT hr = name.empty() ? KSOM_E_OBJECTNOTFOUND
                                    : folder->FindChildByDisplayName(kKsFolderContainmentLink, BStr(name.c_str()).Get(), &child);
    if (FAILED(hr) || !child) {
      if (FAILED(hr) && hr != KSOM_E_OBJECTNOTFOUND) return error_.TakeOver(hr, folder.Get());
      error_.Raise(KSOM_E_OBJECTNOTFOUND);
      const std::u16string detail = u"The import filter names the folder '" + path + u"', which the vault does not hold.";
      error_.AppendDescription(detail.c_str());
      error_.Publish();
      return KSOM_E_OBJECTNOTFOUND;
    }
    folder = std::move(child);
    start = end + 1;
  }
  return error_.TakeOverFailure(folder->GetID(id), folder.Get());
}

HRESULT KsImportSelection::AddSelectionMembers(IUnknown* selection) {
  ComPtr<IKSEngineQuery> set;
  if (SUCCEEDED(selection->QueryInterface(IID_IKSEngineQuery, reinterpret_cast<void**>(&set)))) {
    ULONG count = 0;
    HRESULT hr = error_.TakeOverFailure(set->Count(&count), set.Get());
    for (ULONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
      GUID id{};
      hr = error_.TakeOverFailure(set->GetAt(i, &id), set.Get());
      if (SUCCEEDED(hr)) hr = error_.TakeOverFailure(selected_->Add(&id), selected_.Get());
    }
    return hr;
  }
  ComPtr<IKSCollection> collection;
  HRESULT hr = error_.Ask(selection, IID_IKSCollection, &collection);
  ComPtr<IUnknown> enumerator;
  if (SUCCEEDED(hr)) hr = error_.TakeOverFailure(collection->get_NewEnum(&enumerator), collection.Get());
  ComPtr<IEnumVARIANT> elements;
  if (SUCCEEDED(hr)) hr = error_.Ask(enumerator.Get(), IID_IEnumVARIANT, &elements);
  if (SUCCEEDED(hr)) hr = elements->Reset();
  while (SUCCEEDED(hr)) {
    VariantValue element;
    ULONG fetched = 0;
    if (elements->Next(1, element.Ptr(), &fetched) != S_OK || fetched != 1) break;
    const VARIANT& v = *element.Ptr();
    IUnknown* unknown = v.vt == VT_DISPATCH ? v.pdispVal : v.vt == VT_UNKNOWN ? v.punkVal : nullptr;
    ComPtr<IKSObject> object = unknown ? ObjectOf(unknown) : ComPtr<IKSObject>();
    if (!object) return error_.Raise(E_INVALIDARG);  // only objects of the vault can be selected
    GUID id{};
    hr = error_.TakeOverFailure(object->GetID(&id), object.Get());
    if (SUCCEEDED(hr)) hr = error_.TakeOverFailure(selected_->Add(&id), selected_.Get());
  }
  return hr;
}

// All items less the folder tree's objects that are neither selected, nor inside a selected folder, nor on the
// way from the root to a selected object; less the streams and versions of those left behind.
HRESULT KsImportSelection::Build(ComPtr<IUnknown>& filter) {
  GUID rootId{};
  HRESULT hr = error_.TakeOverFailure(root_->GetID(&rootId), root_.Get());
  ComPtr<IKSEngineQuery> root, folders, documents, tree;
  if (SUCCEEDED(hr)) hr = error_.TakeOverFailure(all_->CreateEmpty(root.ReleaseAndGetAddressOf()), all_.Get());
  if (SUCCEEDED(hr)) hr = error_.TakeOverFailure(root->Add(&rootId), root.Get());
  if (SUCCEEDED(hr)) hr = Step(root.Get(), kChildrenAtAnyDepth, kKsFolderContainmentLink, folders);
  if (SUCCEEDED(hr)) hr = Step(folders.Get(), kChildren, kKsDocumentContainmentLink, documents);
  if (SUCCEEDED(hr)) hr = Join(folders.Get(), documents.Get(), tree);

  ComPtr<IKSEngineQuery> inside, insideDocuments, keptInside, holders, withHolders, way, kept;
  if (SUCCEEDED(hr)) hr = Step(selected_.Get(), kChildrenAtAnyDepth, kKsFolderContainmentLink, inside);
  if (SUCCEEDED(hr)) hr = Step(inside.Get(), kChildren, kKsDocumentContainmentLink, insideDocuments);
  if (SUCCEEDED(hr)) hr = Join(inside.Get(), insideDocuments.Get(), keptInside);
  if (SUCCEEDED(hr)) hr = Step(selected_.Get(), kParents, kKsDocumentContainmentLink, holders);
  if (SUCCEEDED(hr)) hr = Join(selected_.Get(), holders.Get(), withHolders);
  if (SUCCEEDED(hr)) hr = Step(withHolders.Get(), kParentsAtAnyDepth, kKsFolderContainmentLink, way);
  if (SUCCEEDED(hr)) hr = Join(keptInside.Get(), way.Get(), kept);

  ComPtr<IKSEngineQuery> left, streams, versions, leftStreams, leftAll, copied;
  if (SUCCEEDED(hr)) hr = Less(tree.Get(), kept.Get(), left);
  if (SUCCEEDED(hr)) hr = Step(left.Get(), kChildren, kKsStreamItemLink, streams);
  if (SUCCEEDED(hr)) hr = Step(left.Get(), kChildren, kKsVersionLink, versions);
  if (SUCCEEDED(hr)) hr = Join(left.Get(), streams.Get(), leftStreams);
  if (SUCCEEDED(hr)) hr = Join(leftStreams.Get(), versions.Get(), leftAll);
  if (SUCCEEDED(hr)) hr = Less(all_.Get(), leftAll.Get(), copied);
  if (SUCCEEDED(hr)) filter = std::move(copied);
  return hr;
}

HRESULT KsImportSelection::Step(IKSEngineQuery* from, LONG kind, const GUID& link, ComPtr<IKSEngineQuery>& out) {
  GUID linkClass = link;
  return error_.TakeOverFailure(from->StepLink(kind, &linkClass, 0, 1, 0, nullptr, 0, out.ReleaseAndGetAddressOf()),
                                from);
}

HRESULT KsImportSelection::Join(IKSEngineQuery* left, IKSEngineQuery* right, ComPtr<IKSEngineQuery>& out) {
  return error_.TakeOverFailure(left->Union(right, out.ReleaseAndGetAddressOf()), left);
}

HRESULT KsImportSelection::Less(IKSEngineQuery* left, IKSEngineQuery* right, ComPtr<IKSEngineQuery>& out) {
  return error_.TakeOverFailure(left->Subtract(right, out.ReleaseAndGetAddressOf()), left);
}
