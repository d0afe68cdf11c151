// CKSObject: attribute access, the writability rules and the context level at which attributes are written.
#include "CKSObject.h"

#include "CRoleBasedClassInfo.h"
#include "CKSSection.h"
#include "CKSSecurity.h"
#include "KsClassFactsForgetting.h"
#include "KsDocumentRules.h"
#include "CKSEDMBase.h"
#include "KsEngineFailure.h"
#include "KsFilingRights.h"
#include "KsFieldPathPaths.h"
#include "KsKeptMetaChildren.h"
#include "KsModelIds.h"
#include "KsObjectRoutines.h"
#include "KsPropertyNames.h"
#include "KsStringCache.h"

#include <Base/WideString.h>
#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <Engine/EngineCodes.h>
#include <Engine/EngineLinks.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

namespace {

constexpr OLECHAR kDocumentLockName[] = u"KSDocumentPropertySet._DOCLOCKID";
constexpr OLECHAR kToDoPersonName[] = u"KSDOCUMENTWORKFLOWPROPERTYSET._TODOPERSON";
constexpr OLECHAR kStatusName[] = u"KSDOCUMENTWORKFLOWPROPERTYSET._STATUS";
constexpr OLECHAR kUnlockPrivilege[] = u"_FOLDER_BFA_UNLOCK";
constexpr OLECHAR kFullTextUpdatedName[] = u"_FTUPDATED";
constexpr LONG kStateReadOnly = 0x01;
constexpr LONG kStateFrozen = 0x02;
constexpr LONG kStateLocked = 0x04;
constexpr LONG kStateHistory = 0x08;
constexpr LONG kStateVersioned = 0x10;
constexpr LONG kStateLinkObject = 0x100;
constexpr LONG kStateLinkFromParent = 0x200;
constexpr LONG kMaxEffectivity = 5;

// A property definition's default value is the attribute "_DEFAULTVALUE" of the property-definition set on the
// definition's own object; a definition has a default when that attribute holds a value.
constexpr UINT kPropertyDefPropertySetName = 3104;  // "PropertyDefPropertySet"
constexpr OLECHAR kDefaultValueName[] = u"_DEFAULTVALUE";

bool IsReadOnlyName(const OLECHAR* name) {
  return name[0] == u'%' || name[0] == u'&' || name[0] == u'*' || name[0] == u';';
}

bool IsEmptyValue(const VARIANT& value) {
  return value.vt == VT_NULL || value.vt == VT_EMPTY || (value.vt == VT_BSTR && SysStringLen(value.bstrVal) == 0);
}

}  // namespace

// ---- Reading

HRESULT CKSObject::GetAttribute(BSTR name, VARIANT* value) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!name || !value) return Error().Raise(E_INVALIDARG);
  hr = engineItem_->GetAttribute(name, contextPath_.GetLevelCount(), const_cast<GUID*>(contextPath_.GetLevelIds()),
                                 value);
  if (FAILED(hr)) {
    KsTakeOverEngineFailure(Error(), hr, engineItem_.Get());
    Error().Raise(KSOM_E_CANNOTGETATTRIBUTE, 1, name);
    return KSOM_E_CANNOTGETATTRIBUTE;
  }
  return S_OK;
}

HRESULT CKSObject::GetAttributeEx(LONG own, BSTR name, VARIANT* value) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (isHybridPart_ && !own && mainObject_) {
    hr = mainObject_->GetAttributeEx(0, name, value);
    return FAILED(hr) ? Error().TakeOver(hr, mainObject_.Get()) : hr;
  }
  return GetAttribute(name, value);
}

bool CKSObject::IsFolder() {
  if (isFolderKnown_) return isFolder_;
  if (!engineItem_) return false;
  BStr name(kKsIsFolderPath);
  VariantValue value;
  HRESULT hr = EffectiveItem()->GetAttribute(name, 0, nullptr, &value);
  if (FAILED(hr)) {
    Error().TakeOver(hr, EffectiveItem());  // recorded; counts as a document
    isFolder_ = false;
  } else {
    isFolder_ = value.Type() == VT_BOOL && value.Get().boolVal != VARIANT_FALSE;
  }
  isFolderKnown_ = true;
  return isFolder_;
}

// ---- Writability

HRESULT CKSObject::CurrentContextDisplayName(BSTR* name) {
  *name = nullptr;
  if (!GetSection()) return E_UNEXPECTED;
  ComPtr<IKSContext> context;
  HRESULT hr = GetSection()->get_Context(&context);
  if (FAILED(hr) || !context) return FAILED(hr) ? hr : E_UNEXPECTED;
  VARIANT_BOOL user = VARIANT_FALSE;
  hr = context->get_IsUserMode(&user);
  if (FAILED(hr)) return hr;
  if (user != VARIANT_FALSE) {
    ComPtr<IKSContext> parent;
    hr = context->get_ParentContext(&parent);
    if (FAILED(hr) || !parent) return FAILED(hr) ? hr : E_UNEXPECTED;
    context = std::move(parent);
  }
  return context->get_DisplayName(name);
}

HRESULT CKSObject::CheckWritable() {
  LONG flags = 0;
  HRESULT hr = GetStateFlags(&flags);
  if (FAILED(hr) || !(flags & kStateReadOnly)) return hr;
  BStr name;
  if (access_.Allows(kKsRightEdit) || !access_.EditDenied()) {
    if (FAILED(GetDisplayName(&name))) name = BStr();
  } else if (FAILED(CurrentContextDisplayName(&name))) {
    name = BStr();
  }
  Error().ClearErrorInfo();
  HRESULT last = KSOM_E_OBJECTISREADONLY;
  Error().Raise(last, 0, name ? name.Get() : u"???");
  auto chain = [&](HRESULT hr) {
    Error().Raise(hr, 1);
    last = hr;
  };
  if (!access_.Allows(kKsRightEdit)) chain(E_ACCESSDENIED);
  if (flags & kStateFrozen) chain(KSOM_E_OBJECTISFROZEN);
  if (flags & kStateLocked) chain(KSOM_E_OBJECTISLOCKED);
  if (flags & kStateHistory) chain(KSOM_E_HISTORYMODE);
  return last;
}

HRESULT CKSObject::CheckWritableBesidesAccess() {
  LONG flags = 0;
  HRESULT hr = ComputeStateFlagsBesidesAccess(&flags);
  if (FAILED(hr)) return hr;
  return (flags & kStateReadOnly) ? CheckWritable() : S_OK;
}

HRESULT CKSObject::CheckMayAddChild(REFGUID role) {
  const LONG rights = access_.Mask();
  if (access_.Allows(kKsRightEdit) || !KsIsFilingLink(role) || !KsMayFileIn(static_cast<DWORD>(rights))) {
    return CheckWritable();
  }
  return CheckWritableBesidesAccess();
}

HRESULT CKSObject::CheckMayRemoveChild(REFGUID childId, REFGUID role) {
  if (access_.Allows(kKsRightEdit) || !KsIsFilingLink(role) || !access_.Allows(kKsRightCreate)) return CheckWritable();
  ComPtr<IKSObject> child;
  HRESULT hr = OpenById(childId, &child);
  ComPtr<IKSObjectSecurity> security;
  if (SUCCEEDED(hr)) hr = Error().Ask(child.Get(), IID_IKSObjectSecurity, &security);
  LONG childRights = 0;
  if (SUCCEEDED(hr) && FAILED(hr = security->GetObjectAccessMask(&childRights))) {
    Error().TakeOver(hr, security.Get());
  }
  // A child the caller cannot open or read the rights of is one it may not take out: the refusal is the folder's.
  if (FAILED(hr) || !KsMayTakeOut(static_cast<DWORD>(access_.Mask()), static_cast<DWORD>(childRights))) {
    Error().ClearErrorInfo();
    return CheckWritable();
  }
  return CheckWritableBesidesAccess();
}

HRESULT CKSObject::CheckAttributeWritable(const OLECHAR* name) {
  if (!name || !*name) return Error().Raise(E_INVALIDARG);
  if (IsReadOnlyName(name)) return Error().Raise(KSOM_E_PROPERTYISREADONLY, 1, name);
  HRESULT hr = CheckWritable();
  if (FAILED(hr)) return hr;
  // Only the names that document and folder locks guard need to know which of the two the object is.
  const bool displayName = CvIEquals(name, kKsDisplayNamePath);
  if (!displayName && !CvIEquals(name, kToDoPersonName) && !CvIEquals(name, kStatusName)) {
    return S_OK;
  }
  BStr folderName(kKsIsFolderPath);
  VariantValue folder;
  hr = EffectiveItem()->GetAttribute(folderName, 0, nullptr, &folder);
  if (FAILED(hr)) return Error().TakeOver(hr, EffectiveItem());
  if (folder.Type() != VT_BOOL) return S_OK;
  IUnknown* self = static_cast<IInternalKSObject2*>(this);
  if (folder.Get().boolVal == VARIANT_FALSE) return CheckDocumentLock(self);
  if (displayName) {
    return CheckFolderHasNoLockedDocuments(kKsFolderContainmentLink, kKsDocumentContainmentLink, self);
  }
  return S_OK;
}

// The owner of the user context the object was last changed in; userContext false when that context is none.
HRESULT CKSObject::ContextOwnerOfLastContext(BSTR* owner, bool* userContext) {
  *owner = nullptr;
  *userContext = false;
  GUID last{};
  HRESULT hr = KsLastContextId(Error(), true, engineItem_.Get(), nullptr, 0, &last);
  if (FAILED(hr)) return hr;
  if (last == GUID{}) return S_OK;
  ComPtr<IKSObject> context;
  hr = GetSection()->OpenObject(last, &context);
  if (SUCCEEDED(hr) && !context) hr = E_UNEXPECTED;
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  VARIANT_BOOL user = VARIANT_FALSE;
  hr = KsIsUserContext(Error(), context.Get(), &user, nullptr);
  if (FAILED(hr) || user == VARIANT_FALSE) return hr;
  *userContext = true;
  hr = context->GetInternalName(owner);
  return FAILED(hr) ? Error().TakeOver(hr, context.Get()) : S_OK;
}

HRESULT CKSObject::CheckLockRelease(IUnknown* enclosure) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!GetSection()) return Error().Raise(E_UNEXPECTED);
  BStr user;
  hr = GetSection()->get_User(&user);
  if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
  BStr owner;
  bool userContext = false;
  hr = ContextOwnerOfLastContext(&owner, &userContext);
  if (FAILED(hr)) return hr;
  if (!userContext) return S_OK;
  // The shared user context ("*") belongs to nobody in particular: its lock is released only with the
  // privilege, never on the word of a writable attribute.
  const bool shared = owner && owner.Get()[0] == u'*';
  if (!shared && owner && user && CvIEquals(owner.View(), user.View())) return S_OK;
  ComPtr<IUnknown> guard(enclosure);
  if (!guard) {
    ComPtr<IKSObject> root;
    hr = GetSection()->get_RootObject(&root);
    if (SUCCEEDED(hr) && !root) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, GetSection());
    ComPtr<IKSObject> context;
    hr = root->GetUniqueChild(kKsSubContextLink, &context);
    if (SUCCEEDED(hr) && !context) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, root.Get());
    guard = context;
  }
  ComPtr<IKSRoleBasedSecuredObject> secured;
  hr = Error().Ask(guard.Get(), IID_IKSRoleBasedSecuredObject, &secured);
  if (FAILED(hr)) return hr;
  BStr privilege(kUnlockPrivilege);
  VARIANT_BOOL granted = VARIANT_FALSE;
  hr = secured->HasPrivilege(privilege, &granted);
  if (FAILED(hr)) return Error().TakeOver(hr, secured.Get());
  if (granted != VARIANT_FALSE) return S_OK;
  Error().Raise(E_ACCESSDENIED);
  Error().AppendDescription(kUnlockPrivilege);
  Error().Publish();
  return E_ACCESSDENIED;
}

HRESULT CKSObject::CheckLockReleaseFor(const VARIANT& value) {
  if (!IsEmptyValue(value)) return S_OK;
  ComPtr<IKSRoleBasedEnclosure> enclosure;
  HRESULT hr = QueryInterface(IID_IKSRoleBasedEnclosure, reinterpret_cast<void**>(&enclosure));
  if (SUCCEEDED(hr)) return CheckLockRelease(nullptr);
  if (hr != E_NOINTERFACE) return Error().Raise(hr);
  ComPtr<IDispatch> active;
  hr = GetActiveEnclosure(&active);
  if (FAILED(hr)) return hr;
  return CheckLockRelease(active.Get());  // none: the root context decides
}

// ---- Levels

HRESULT CKSObject::GetContextLevel(const CKSSimpleContext* path, IUnknown* object, IKSInternalSection* section,
                                   REFGUID objectId, LONG levelKey, LONG* level, LONG* fullCount, bool evaluate) {
  if (!level) return Error().Raise(E_INVALIDARG);
  if (!path) path = &contextPath_;
  if (!section) section = GetSection();
  if (!section) return Error().Raise(E_UNEXPECTED);
  LONG useObjectContext = 0;
  {
    ComPtr<IKSSection2> section2;
    if (SUCCEEDED(section->QueryInterface(IID_IKSSection2, reinterpret_cast<void**>(&section2))) &&
        FAILED(section2->get_UseObjectContext(&useObjectContext))) {
      useObjectContext = 0;  // a section without the switch never opens objects in their own context
    }
  }
  ComPtr<IInternalKSObject2> target;
  if (object) {
    HRESULT hr = Error().Ask(object, IID_IInternalKSObject2, &target);
    if (FAILED(hr)) return hr;
  } else {
    ComPtr<IKSObject> opened;
    HRESULT hr = section->OpenObject(objectId, &opened);
    if (SUCCEEDED(hr) && !opened) hr = E_UNEXPECTED;
    if (FAILED(hr)) return Error().TakeOver(hr, section);
    hr = Error().Ask(opened.Get(), IID_IInternalKSObject2, &target);
    if (FAILED(hr)) return hr;
  }
  LONG state = 0;
  HRESULT hr = target->GetStateFlags(&state);
  if (FAILED(hr)) return Error().TakeOver(hr, target.Get());
  if (state & kStateLinkObject) {
    GUID linkId{};
    hr = target->GetID(&linkId);
    if (FAILED(hr)) return Error().TakeOver(hr, target.Get());
    ComPtr<IKSObject> end;
    hr = (state & kStateLinkFromParent) ? target->GetLinkParent(linkId, &end) : target->GetLinkChild(linkId, &end);
    if (SUCCEEDED(hr) && end) {
      ComPtr<IInternalKSObject2> endObject;
      hr = Error().Ask(end.Get(), IID_IInternalKSObject2, &endObject);
      if (FAILED(hr)) return hr;
      target = std::move(endObject);
      hr = target->GetStateFlags(&state);
      if (FAILED(hr)) return Error().TakeOver(hr, target.Get());
    } else if (hr == KSOM_E_CANNOTGETLINKPARENT || hr == KSOM_E_CANNOTGETLINKCHILD) {
      Error().ClearErrorInfo();  // a link without that end is placed by itself
    } else if (FAILED(hr)) {
      return Error().TakeOver(hr, target.Get());
    }
  }
  ComPtr<IKSItem> item;
  hr = target->GetEffectiveItem(&item);
  if (FAILED(hr)) return Error().TakeOver(hr, target.Get());
  const LONG count = path->GetLevelCount();
  GUID* ids = const_cast<GUID*>(path->GetLevelIds());
  GUID version{};
  DATE created = 0, seen = 0;
  hr = item->FindChildInContext(kKsVersionLink, 0, 1, count, ids, &version, &created, &seen);
  if (hr == KSCI_E_NOOBJECT) return Error().Raise(KSOM_E_OBJECTWASDELETED);
  if (FAILED(hr)) return Error().TakeOver(hr, item.Get());
  if (!(state & kStateVersioned)) {
    *level = 1;
    if (fullCount) *fullCount = 1;
    return S_OK;
  }
  if (fullCount) {
    *level = *fullCount = count;
    return S_OK;
  }
  if (!evaluate) return S_OK;
  GUID last{};
  hr = KsLastContextId(Error(), true, item.Get(), nullptr, 0, &last);
  if (FAILED(hr)) return hr;
  LONG result = 0;
  for (LONG i = count - 1; i >= 0; --i) {
    if (ids[i] == last) {
      result = i + 1;
      break;
    }
    const bool deepest = i == count - 1;
    if (!revisionProcessed_ && levelKey == 0 && path->GetLevelValue(i) == 0 && !(deepest && useObjectContext)) {
      break;
    }
  }
  if (result == 0) return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
  *level = result;
  return S_OK;
}

HRESULT CKSObject::WriteLevelFor(LONG effectivity, LONG* mode, LONG* levelCount) {
  *mode = 0;
  *levelCount = 0;
  switch (effectivity) {
    case 0:
    case 4:
      return S_OK;
    case 3:
      *mode = 1;
      return S_OK;
    case 1:
    case 2:
    case 5:
      break;
    default:
      return Error().Raise(E_INVALIDARG);
  }
  *mode = effectivity == 5 ? 0 : 1;
  LONG level = 0;
  GUID id{};
  HRESULT hr = GetID(&id);
  if (FAILED(hr)) return hr;
  hr = GetContextLevel(nullptr, static_cast<IInternalKSObject2*>(this), nullptr, id, 0, &level, nullptr, true);
  if (FAILED(hr)) return hr;
  if (effectivity == 1) {
    LONG state = 0;
    hr = GetStateFlags(&state);
    if (FAILED(hr)) return hr;
    const LONG index = level - 1;
    if ((state & kStateVersioned) && index >= 0 && index < contextPath_.GetLevelCount() &&
        contextPath_.GetLevelValue(index) == 0) {
      return Error().Raise(KSOM_E_NOTINTHISCONTEXT);
    }
  }
  *levelCount = level;
  return S_OK;
}

// ---- Writing

HRESULT CKSObject::SendBeforeSetAttribute(LONG effectivity, const OLECHAR* name, VARIANT* value) {
  ComPtr<IKSSectionEventSinkHost> events;
  if (FAILED(GetSection()->QueryInterface(IID_IKSSectionEventSinkHost, reinterpret_cast<void**>(&events)))) {
    return S_OK;  // a section without the event host sends no events
  }
  HRESULT hr = events->BeforeSetAttribute(static_cast<IInternalKSObject2*>(this), effectivity, name, value);
  return FAILED(hr) ? Error().TakeOver(hr, events.Get()) : S_OK;
}

HRESULT CKSObject::SendAfterSetAttribute(LONG effectivity, const OLECHAR* name, VARIANT* value) {
  ComPtr<IKSSectionEventSinkHost> events;
  if (FAILED(GetSection()->QueryInterface(IID_IKSSectionEventSinkHost, reinterpret_cast<void**>(&events)))) {
    return S_OK;
  }
  HRESULT hr = events->AfterSetAttribute(static_cast<IInternalKSObject2*>(this), effectivity, name, value);
  return FAILED(hr) ? Error().TakeOver(hr, events.Get()) : S_OK;
}

// With full-text indexing on, "_FTUPDATED" records the transaction's moment for the index to look at the object
// again. Either way a document becomes due for the content index when its wrapper goes (MayDelete hands its ID
// to the section). A switch that cannot be read counts as off and its failure is returned.
HRESULT CKSObject::MarkFullTextUpdatedNow() {
  VARIANT_BOOL enabled = VARIANT_FALSE;
  HRESULT hr = CKSSection::IsFullTextEnabled(Error(), GetSection(), &enabled);
  if (SUCCEEDED(hr) && enabled) {
    ComPtr<IKSCompoundItemService> service;
    ComPtr<IKSMomentService> moments;
    VariantValue moment;
    moment.Ptr()->vt = VT_DATE;
    if (FAILED(hr = GetItemService(GetSection(), &service)) ||
        FAILED(hr = Error().Ask(service.Get(), IID_IKSMomentService, &moments))) {
      return hr;
    }
    if (FAILED(hr = moments->GetMoments(nullptr, &moment.Ptr()->date))) return Error().TakeOver(hr, moments.Get());
    BStr name(kFullTextUpdatedName);
    hr = engineItem_->SetAttribute(name, 0, 0, nullptr, moment.Get());
    if (FAILED(hr)) return Error().TakeOver(hr, engineItem_.Get());
  }
  if (!IsFolder()) indexPending_ = 1;
  return hr;
}

HRESULT CKSObject::MarkFullTextUpdated() {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  return MarkFullTextUpdatedNow();
}

HRESULT CKSObject::WriteAttribute(LONG effectivity, const OLECHAR* name, const VARIANT& value) {
  LONG mode = 0, levelCount = 0;
  HRESULT hr = WriteLevelFor(effectivity, &mode, &levelCount);
  if (FAILED(hr)) return hr;
  if (name && CvIEquals(name, kDocumentLockName)) {
    hr = CheckLockReleaseFor(value);
    if (FAILED(hr)) return hr;
  }
  VariantValue sent(value);
  hr = SendBeforeSetAttribute(effectivity, name, sent.Ptr());
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> branch;  // the branch a folder of a branch point is renamed into
  if (value.vt == VT_BSTR && value.bstrVal && name && CvIEquals(name, kKsDisplayNamePath)) {
    hr = CheckFieldPathBranch(value, branch);
    if (FAILED(hr)) return hr;
  }
  BStr path(name);
  hr = engineItem_->SetAttribute(path, mode, levelCount, const_cast<GUID*>(contextPath_.GetLevelIds()), value);
  if (hr == KSCI_E_NOATTRIBUTE && (value.vt == VT_NULL || value.vt == VT_EMPTY)) {
    // Deleting what is not set leaves nothing to do; an empty value deletes as well (a property save passes the
    // values it was given empty unchanged, e.g. those of a branch the object is not filed under).
    hr = S_OK;
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, engineItem_.Get());
  }
  if (branch && FAILED(hr = MoveToFieldPathBranch(branch.Get()))) return hr;
  if (name && CvIEquals(name, kKsDisplayNamePath)) {
    GUID id{};
    if (SUCCEEDED(engineItem_->GetID(&id))) NoteNamedChild(id);
  }
  if (KsIsRoleBasedClassAttribute(name)) {
    // This object is a class: the process must not keep its old rights.
    GUID id{};
    if (SUCCEEDED(engineItem_->GetID(&id))) KsForgetRoleBasedClassInfo(id);
  }
  // Class facts kept by the process (role-based settings, inheritance styles) are forgotten again when this
  // section's transaction ends, so that no other section keeps the value this write replaces.
  KsForgetClassFactsOfAttribute(GetSection(), engineItem_.Get(), name);
  KsKeptMetaChildren::ForgetOnName(GetSection(), engineItem_.Get(), name, value);
  hr = SendAfterSetAttribute(effectivity, name, sent.Ptr());
  if (FAILED(hr)) return hr;
  LONG state = 0;
  hr = GetStateFlags(&state);
  if (FAILED(hr)) return hr;
  // The value is stored: a mark that cannot be made must not report the write as failed.
  if (((state & kStateVersioned) || IsFolder()) && FAILED(MarkFullTextUpdatedNow())) Error().ClearErrorInfo();
  return S_OK;
}

HRESULT CKSObject::SetAttribute(LONG own, LONG effectivity, BSTR name, VARIANT value) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (isHybridPart_ && !own && mainObject_) {
    hr = mainObject_->SetAttribute(own, effectivity, name, value);
    return FAILED(hr) ? Error().TakeOver(hr, mainObject_.Get()) : hr;
  }
  const VARTYPE base = static_cast<VARTYPE>(value.vt & VT_TYPEMASK);
  if (!name || !*name || base == VT_DISPATCH || base == VT_UNKNOWN) return Error().Raise(E_INVALIDARG);
  // The name rules look at the name as given: ";X" is refused before it could be cut to nothing.
  if (IsReadOnlyName(name)) return Error().Raise(KSOM_E_PROPERTYISREADONLY, 1, name);
  return Error().Guard([&] {
    std::u16string attribute(name, SysStringLen(name));
    if (auto cut = attribute.find(u';'); cut != std::u16string::npos) attribute.resize(cut);
    HRESULT result = CheckAttributeWritable(attribute.c_str());
    if (FAILED(result)) return result;
    result = WriteAttribute(effectivity, attribute.c_str(), value);
    if (FAILED(result)) {
      Error().Raise(KSOM_E_CANNOTSETATTRIBUTE, 1, attribute.c_str());
      return KSOM_E_CANNOTSETATTRIBUTE;
    }
    return S_OK;
  });
}

HRESULT CKSObject::DeleteAttribute(LONG own, LONG effectivity, BSTR name) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!name) return Error().Raise(E_INVALIDARG);
  VARIANT none;
  VariantInit(&none);
  none.vt = VT_NULL;
  hr = SetAttribute(own, effectivity, name, none);
  if (FAILED(hr)) {
    Error().Raise(KSOM_E_CANNOTDELETEATTRIBUTE, 1, name);
    return KSOM_E_CANNOTDELETEATTRIBUTE;
  }
  return S_OK;
}

namespace {

// The default value of definition into *value (VT_EMPTY or VT_NULL: it has none).
HRESULT ReadDefinitionDefault(CKSError& error, DKSPropertyDef2* definition, VARIANT* value) {
  BStr path;
  HRESULT hr = KsBuildPropertyPath(error, KsLoadStringCached(kPropertyDefPropertySetName), kDefaultValueName,
                                   &path);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> bound;
  if (FAILED(hr = KsGetPersistentObjectOf(error, definition, &bound))) return hr;
  ComPtr<IKSExtendedObject> object;
  if (FAILED(hr = error.Ask(bound.Get(), IID_IKSExtendedObject, &object))) return hr;
  hr = object->GetAttribute(path.Get(), value);
  return FAILED(hr) ? error.TakeOver(hr, object.Get()) : S_OK;
}

// The next definition of the set's enumeration into *definition (null at the end).
HRESULT NextDefinition(CKSError& error, IEnumVARIANT* definitions, ComPtr<DKSPropertyDef2>& definition) {
  definition.Reset();
  VariantValue item;
  ULONG fetched = 0;
  HRESULT hr = definitions->Next(1, item.Ptr(), &fetched);
  if (FAILED(hr)) return error.TakeOver(hr, definitions);
  if (hr != S_OK || fetched == 0) return S_OK;
  if ((item.Type() != VT_DISPATCH && item.Type() != VT_UNKNOWN) || !item.Get().punkVal) {
    return error.Raise(E_UNEXPECTED);
  }
  return error.Ask(item.Get().punkVal, IID_DKSPropertyDef2, definition.ReleaseAndGetAddressOf());
}

}  // namespace

// Each definition of the set that has a default value writes it as the object's property of that definition:
// at the definition's path, with its effectivity type, and on the object itself or (a remote property) its main
// document.
HRESULT CKSObject::InitializeProperties(IKSPropertySet* propertySet) {
  HRESULT hr = CheckLoaded();
  if (FAILED(hr)) return hr;
  if (!propertySet) return Error().Raise(E_INVALIDARG);
  return Error().Guard([&]() -> HRESULT {
    BStr setName;
    HRESULT result = propertySet->get_InternalName(&setName);
    if (FAILED(result)) return Error().TakeOver(result, propertySet);
    ComPtr<IUnknown> made;
    result = propertySet->EnumPropertyDefs(&made);
    if (FAILED(result)) return Error().TakeOver(result, propertySet);
    ComPtr<IEnumVARIANT> definitions;
    if (FAILED(result = Error().Ask(made.Get(), IID_IEnumVARIANT, &definitions))) return result;
    ComPtr<DKSPropertyDef2> definition;
    while (SUCCEEDED(result = NextDefinition(Error(), definitions.Get(), definition)) && definition) {
      if (FAILED(result = InitializeProperty(setName.Get(), definition.Get()))) return result;
    }
    return result;
  });
}

HRESULT CKSObject::InitializeProperty(const OLECHAR* setName, DKSPropertyDef2* definition) {
  VariantValue value;
  HRESULT hr = ReadDefinitionDefault(Error(), definition, value.Ptr());
  if (FAILED(hr) || value.Type() == VT_EMPTY || value.Type() == VT_NULL) return hr;
  BStr name;
  BStr path;
  LONG effectivity = 0;
  LONG local = 0;
  hr = definition->get_InternalName(&name);
  if (SUCCEEDED(hr)) hr = definition->get_EffectivityTypes(&effectivity);
  if (SUCCEEDED(hr)) hr = definition->get_PropertyLocation(&local);
  if (FAILED(hr)) return Error().TakeOver(hr, definition);
  if (FAILED(hr = KsBuildPropertyPathOf(Error(), definition, nullptr, nullptr, setName, name.Get(), &path))) return hr;
  return SetAttribute(local, effectivity, path.Get(), value.Get());
}

HRESULT CKSObject::InitializeProperties(IDispatch* propertySet) {
  if (!propertySet) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSPropertySet> set;
  HRESULT hr = Error().Ask(propertySet, IID_IKSPropertySet, &set);
  if (FAILED(hr)) return hr;
  return InitializeProperties(set.Get());
}
