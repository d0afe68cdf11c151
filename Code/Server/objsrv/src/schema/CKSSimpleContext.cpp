#include "CKSSimpleContext.h"

#include "CKSError.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsPropertyNameIds.h"
#include "KsPropertyPath.h"

#include <Base/WideString.h>
#include <Com/ComPtr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSection.h>

#include <algorithm>
#include <new>

namespace {

constexpr LONG kFlagsWhenEmpty = 3;

// The name of the calling user as the context's section knows it; failures taken over from the callee.
HRESULT CurrentUserOf(CKSError& error, IKSObject* context, BSTR* user) {
  ComPtr<IKSSection> section;
  HRESULT hr = context->GetSectionInterface(IID_IKSSection, &section);
  if (FAILED(hr)) return error.TakeOver(hr, context);
  if (!section) return error.Raise(E_UNEXPECTED);
  hr = section->get_User(user);
  return FAILED(hr) ? error.TakeOver(hr, section.Get()) : S_OK;
}

HRESULT IsOwnUserContext(CKSError& error, IKSObject* context, LONG* own) {
  BStr name;
  HRESULT hr = context->GetInternalName(&name);
  if (FAILED(hr)) return error.TakeOver(hr, context);
  if (name.View() == u"*") {
    *own = 1;
    return S_OK;
  }
  BStr user;
  hr = CurrentUserOf(error, context, &user);
  if (FAILED(hr)) return hr;
  *own = _wcsicmp(name.Get() ? name.Get() : u"", user.Get() ? user.Get() : u"") == 0 ? 1 : 0;
  return S_OK;
}

// The context flags of a level: VT_I4 as is, VT_NULL (or unset) 3, another type E_UNEXPECTED.
HRESULT ReadContextFlags(CKSError& error, IKSExtendedObject* context, BSTR flagsPath, LONG* flags) {
  VariantValue value;
  HRESULT hr = context->GetAttribute(flagsPath, value.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, context);
  if (value.Type() == VT_I4) {
    *flags = value.Get().lVal;
  } else if (value.Type() == VT_NULL || value.Type() == VT_EMPTY) {
    *flags = kFlagsWhenEmpty;
  } else {
    return error.Raise(E_UNEXPECTED);
  }
  return S_OK;
}

}  // namespace

HRESULT KsIsUserContext(CKSError& error, IUnknown* context, VARIANT_BOOL* userContext, LONG* own) {
  if (own) *own = 0;
  if (!context || !userContext) return error.Raise(E_INVALIDARG);
  *userContext = VARIANT_FALSE;
  ComPtr<IKSExtendedObject> object;
  HRESULT hr = error.Ask(context, IID_IKSExtendedObject, &object);
  if (FAILED(hr)) return hr;
  VariantValue value;
  BStr name(u"_USER_CONTEXT");
  hr = object->GetAttribute(name, value.Ptr());
  if (FAILED(hr)) return error.TakeOver(hr, object.Get());
  if (value.Type() == VT_BOOL) {
    *userContext = value.Get().boolVal ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (value.Type() != VT_EMPTY && value.Type() != VT_NULL) {
    return error.Raise(E_UNEXPECTED);
  }
  if (*userContext && own) return IsOwnUserContext(error, object.Get(), own);
  return S_OK;
}

void CKSSimpleContext::Clear() {
  levels_.clear();
  levels_.shrink_to_fit();
  ids_.clear();
  ids_.shrink_to_fit();
  ownUserContext_ = 0;
  pathText_.Attach(nullptr);
}

HRESULT CKSSimpleContext::Append(REFGUID id, KSContextLevel level) {
  try {
    ids_.push_back(id);
    levels_.push_back(std::move(level));
  } catch (const std::bad_alloc&) {
    if (ids_.size() > levels_.size()) ids_.pop_back();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CKSSimpleContext::Load(CKSError& error, IUnknown* context, REFGUID rootId) {
  Clear();
  if (!context) {
    HRESULT hr = Append(rootId, KSContextLevel{});
    return FAILED(hr) ? error.Raise(hr) : S_OK;
  }
  HRESULT walk = LoadChain(error, context, rootId);
  return FinishChain(error, walk, rootId);
}

// Walks from context up the unique parents, appending one level per context (child first), until the root or a
// failure. A failure to read a context itself ends the walk without a level; a failure to find the parent still
// appends the level it was asked for.
HRESULT CKSSimpleContext::LoadChain(CKSError& error, IUnknown* context, REFGUID rootId) {
  BStr flagsPath;
  HRESULT hr = KsGetPropertyPathInSet(error, IDS_PN_CONTEXTPROPERTYSET, IDS_PN_CTX_FLAGS, &flagsPath);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject> current;
  hr = error.Ask(context, IID_IKSExtendedObject, &current);
  while (SUCCEEDED(hr)) {
    GUID id{};
    KSContextLevel level;
    hr = current->GetID(&id);
    if (SUCCEEDED(hr)) hr = current->GetInternalName(&level.name);
    if (FAILED(hr)) return error.TakeOver(hr, current.Get());
    VARIANT_BOOL isUser = VARIANT_FALSE;
    LONG own = 0;
    hr = KsIsUserContext(error, current.Get(), &isUser, &own);
    if (FAILED(hr)) return hr;
    level.userContext = isUser ? 1 : 0;
    if (isUser) ownUserContext_ = own;
    hr = ReadContextFlags(error, current.Get(), flagsPath, &level.flags);
    if (FAILED(hr)) return hr;
    const bool atRoot = id == rootId;
    ComPtr<IKSObject> parent;
    if (!atRoot) {
      hr = current->GetUniqueParent(isUser ? kKsUserContextLink : kKsSubContextLink, &parent);
      if (FAILED(hr)) error.PropagateErrorNoLogFor(KSOM_E_CANNOTGETUNIQUEPARENT, hr, current.Get());
    }
    HRESULT appended = Append(id, std::move(level));
    if (FAILED(appended)) return error.Raise(appended);
    if (FAILED(hr) || atRoot) return hr;
    hr = parent ? error.Ask(parent.Get(), IID_IKSExtendedObject, &current) : error.Raise(E_UNEXPECTED);
  }
  return hr;
}

// Puts the root first and checks that the chain ended at the root: a chain whose topmost context has no parent
// but is not the root belongs to another tree.
HRESULT CKSSimpleContext::FinishChain(CKSError& error, HRESULT walk, REFGUID rootId) {
  if (FAILED(walk) && walk != KSOM_E_CANNOTGETUNIQUEPARENT) return walk;
  std::reverse(ids_.begin(), ids_.end());
  std::reverse(levels_.begin(), levels_.end());
  if (walk == KSOM_E_CANNOTGETUNIQUEPARENT) {
    error.ClearErrorInfo();
    if (ids_.empty() || ids_.front() != rootId) return error.Raise(KSOM_E_NOTINTHISCONTEXT);
  }
  return S_OK;
}

HRESULT CKSSimpleContext::SetFromContext(CKSError& error, IUnknown* wrapper, REFGUID rootId) {
  if (!wrapper) return Load(error, nullptr, rootId);
  ComPtr<IPersistKSObject> persist;
  HRESULT hr = error.Ask(wrapper, IID_IPersistKSObject, &persist);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> object;
  hr = persist->GetPersistentObject(&object);
  if (FAILED(hr)) return error.TakeOver(hr, wrapper);
  if (!object) return error.Raise(E_UNEXPECTED);
  return Load(error, object.Get(), rootId);
}

HRESULT CKSSimpleContext::CopyLevelsTo(CKSSimpleContext& target) const {
  if (&target == this) return S_OK;
  target.Clear();
  try {
    target.ids_ = ids_;
    target.levels_.reserve(levels_.size());
    for (const KSContextLevel& level : levels_) {
      KSContextLevel copy{level.userContext, level.flags, level.name};
      if (level.name.Get() && !copy.name.Get()) throw std::bad_alloc();
      target.levels_.push_back(std::move(copy));
    }
  } catch (const std::bad_alloc&) {
    target.Clear();
    return E_OUTOFMEMORY;
  }
  target.ownUserContext_ = ownUserContext_;
  return S_OK;
}

HRESULT CKSSimpleContext::MoveTo(CKSSimpleContext& target) {
  if (&target == this) return S_OK;
  target.Clear();
  target.ids_ = std::move(ids_);
  target.levels_ = std::move(levels_);
  target.ownUserContext_ = ownUserContext_;
  Clear();
  return S_OK;
}

HRESULT CKSSimpleContext::GetPath(BSTR* path) {
  if (!path) return E_POINTER;
  *path = nullptr;
  if (!pathText_.Get()) {
    // One backslash and 32 digits per level below the root; no fixed limit on the depth.
    std::u16string text;
    try {
      for (size_t i = 1; i < ids_.size(); ++i) {
        OLECHAR digits[KS_OBJECT_ID_TEXT_LENGTH + 1];
        KsFormatObjectIdText(ids_[i], digits);
        text += u'\\';
        text.append(digits + 1, KS_OBJECT_ID_TEXT_LENGTH - 1);
      }
      if (text.empty()) text.push_back(u'\\');
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    BStr made{std::u16string_view(text)};
    if (!made.Get()) return E_OUTOFMEMORY;
    pathText_ = std::move(made);
  }
  *path = pathText_.Copy();
  return *path ? S_OK : E_OUTOFMEMORY;
}

LONG CKSSimpleContext::GetLevelValue(LONG index) const { return InRange(index) ? levels_[index].userContext : 1; }

const OLECHAR* CKSSimpleContext::GetLevelName(LONG index) const {
  if (!InRange(index) || !levels_[index].name.Get()) return u"";
  return levels_[index].name.Get();
}

LONG CKSSimpleContext::GetLevelFlags(LONG index) const { return InRange(index) ? levels_[index].flags : 0; }
