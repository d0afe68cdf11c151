// A new folder type: its names below the environment, and its own schema class, derived from the folder model and
// served by the configurable folder.
#include "CKSFolderType.h"

#include "edm/KsClassRegistration.h"

#include "privileges/KsConfigurationChange.h"
#include "KsModelIds.h"
#include "edm/KsPersistentObjects.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomTableView.h>

namespace edm {

namespace {

constexpr UINT kIdsFolderTypeBaseName = 3776;     // "KSFolderType"
constexpr UINT kIdsFolderTypeDisplayBase = 3777;  // "New Folder Type"
constexpr UINT kIdsFolderClass = 1601;            // "KSFolder"
// The property sets of a folder type's class, in the order they are added: the common set, the file-system
// object's, the versionable part's, the archive's, the folder's, the configurable folder's and the shared folder's.
constexpr UINT kFolderTypeClassSets[] = {501, 1001, 1105, 3651, 1600, 3795, 8088};
// Bit 0 of a user-interface extension's flags: the extension goes with the folder classes folder types derive.
constexpr LONG kInheritedByFolderTypes = 0x1;
constexpr LONG kInheritFromParent = 1;

VARIANT Missing() {
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  return missing;
}

}  // namespace

// The names first (nothing is changed while the name is refused); every later step has changed the vault, so a
// failure there revokes the section's transaction and no type without its whole class can be committed.
HRESULT CKSFolderType::InitializeNewFolderType(const OLECHAR* name, IUnknown* parent) {
  if (!parent) return Error().Raise(E_INVALIDARG);
  // A new type adds a class to the vault's schema: a change of the configuration whoever creates it.
  HRESULT hr = KsCheckConfigurationChange(*this);
  if (FAILED(hr)) return hr;
  hr = AssignName(name, KSEDM_E_FOLDERTYPEALREADYEXISTS, kIdsFolderTypeBaseName, kIdsFolderTypeDisplayBase,
                          kKsFolderTypesLink, parent);
  if (FAILED(hr)) return hr;
  ComPtr<IKSClass> cls;
  hr = CreateTypeClass(&cls);
  if (SUCCEEDED(hr)) hr = AddFolderPropertySets(cls.Get());
  if (SUCCEEDED(hr)) hr = SecureTypeClass(cls.Get());
  if (SUCCEEDED(hr)) hr = LinkTypeClass(cls.Get());
  if (FAILED(hr)) GetSection()->Abort();
  return hr;
}

// A class of the type's internal name, with the folder class's inherited user-interface extensions, whose objects
// the configurable folder serves.
HRESULT CKSFolderType::CreateTypeClass(IKSClass** cls) {
  ComPtr<IKSSection> section;
  HRESULT hr = Error().Ask(GetSection(), IID_IKSSection, section.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IKSMetaStore> metaStore;
  hr = section->get_MetaStore(&metaStore);
  if (FAILED(hr)) return Error().TakeOver(hr, section.Get());
  BStr internalName;
  hr = PersistentObject()->GetInternalName(&internalName);
  if (FAILED(hr)) return Error().TakeOver(hr, PersistentObject());
  ComPtr<IKSClass> made;
  hr = metaStore->AddClass(internalName.Get(), &made);
  if (FAILED(hr)) return Error().TakeOver(hr, metaStore.Get());
  hr = AddFolderUIExtensions(made.Get());
  if (FAILED(hr)) return hr;
  OLECHAR wrapper[40];
  if (!StringFromGUID2(kKsConfigurableFolderClassId, wrapper, 40)) return Error().Raise(E_UNEXPECTED);
  hr = made->put_ProgID(BStr(wrapper).Get());
  if (FAILED(hr)) return Error().TakeOver(hr, made.Get());
  *cls = made.Detach();
  return S_OK;
}

HRESULT CKSFolderType::AddFolderUIExtensions(IKSClass* cls) {
  ComPtr<IKSClass> folderClass;
  HRESULT hr = GetMetaClass(kIdsFolderClass, &folderClass);
  if (FAILED(hr)) return hr;
  ComPtr<IDispatch> from, to;
  hr = folderClass->get_UIExtensions(&from);
  if (FAILED(hr)) return Error().TakeOver(hr, folderClass.Get());
  hr = cls->get_UIExtensions(&to);
  if (FAILED(hr)) return Error().TakeOver(hr, cls);
  ComPtr<IKSTableViewCollectionBase> items;
  hr = Error().Ask(from.Get(), IID_IKSTableViewCollectionBase, items.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  LONG count = 0;
  hr = items->get_Count(&count);
  if (FAILED(hr)) return Error().TakeOver(hr, items.Get());
  ComPtr<IKSTableViewCollection> into;
  for (LONG i = 0; i < count; ++i) {
    VariantValue index;
    index.Ptr()->vt = VT_I4;
    index.Ptr()->lVal = i;
    VariantValue item;
    hr = items->Item(index.Get(), item.Ptr());
    if (FAILED(hr)) return Error().TakeOver(hr, items.Get());
    const VARTYPE vt = item.Get().vt;
    if ((vt != VT_DISPATCH && vt != VT_UNKNOWN) || !item.Get().punkVal) return Error().Raise(E_POINTER);
    ComPtr<IKSComRef> extension;
    hr = Error().Ask(item.Get().punkVal, IID_IKSComRef, extension.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    LONG flags = 0;
    hr = extension->get_Flags(&flags);
    if (FAILED(hr)) return Error().TakeOver(hr, extension.Get());
    if (!(flags & kInheritedByFolderTypes)) continue;
    if (!into && FAILED(hr = Error().Ask(to.Get(), IID_IKSTableViewCollection, into.ReleaseAndGetAddressOf())))
      return hr;
    hr = into->Add(item.Get(), Missing(), Missing(), Missing());
    if (FAILED(hr)) return Error().TakeOver(hr, into.Get());
  }
  return S_OK;
}

// The sets are added by the registration's own rule, so that the class carries them as a registered folder class
// does.
HRESULT CKSFolderType::AddFolderPropertySets(IKSClass* cls) {
  return KsAddPropertySetsToClass(Error(), PersistentObject(), kFolderTypeClassSets, cls);
}

HRESULT CKSFolderType::SecureTypeClass(IKSClass* cls) {
  HRESULT hr = cls->put_InheritanceStyle(kInheritFromParent);
  if (FAILED(hr)) return Error().TakeOver(hr, cls);
  return KsRegisterFolderClassSecurity(Error(), PersistentObject(), cls);
}

HRESULT CKSFolderType::LinkTypeClass(IKSClass* cls) {
  ComPtr<IKSObject> classObject;
  HRESULT hr = KsGetPersistentObjectInterface(this, cls, &classObject);
  if (FAILED(hr)) return hr;
  return Error().TakeOverFailure(PersistentObject()->AddRelation(nullptr, classObject.Get(), kKsTypeClassLink, 0),
                                 PersistentObject());
}

}  // namespace edm
