// CKSSection: the context a section works in, the host ProgIDs kept on the vault's root object, and the further
// sections opened from an open one.
//
// A section starts in the context named by its start context text, or in the vault's root context, which the
// first section that needs it makes (inside its transaction). A section asked to move to the user's context does
// so once, on the first context it makes; a failed switch leaves it where it was, the switch still pending.
#include "CKSSection.h"
#include "KsHostClass.h"
#include "KsErrorTable.h"

#include "CKSContext.h"
#include "CKSEDMBase.h"
#include "KsModelIds.h"
#include "KsSectionIds.h"

#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <Com/OleAuto.h>
#include <ComRuntime/Activation.h>

namespace {

constexpr LONG kRootContextFlag = 1;
constexpr LONG kNoWorkIsolationFlag = 4;
constexpr LONG kPastMomentMode = 2;
constexpr OLECHAR kConfigurationChange[] = u"_CONFIGURATION_CHANGE";
constexpr OLECHAR kHostProgId[] = u"_HOSTPROGID";
constexpr OLECHAR kRootContextHostProgId[] = u"_ROOTCONTEXTHOSTPROGID";
constexpr OLECHAR kContextHostProgId[] = u"_CONTEXTHOSTPROGID";
constexpr OLECHAR kUserContextHostProgId[] = u"_USERCONTEXTHOSTPROGID";

}  // namespace

// ---- The current context

// The context of the deepest level, or its host when that level is a user context.
const GUID& CKSSection::CurrentContextId() const {
  const LONG levels = contextPath_.GetLevelCount();
  const GUID* ids = contextPath_.GetLevelIds();
  const bool inUserContext = contextPath_.GetLevelValue(levels - 1) != 0;
  const LONG at = inUserContext ? levels - 2 : levels - 1;
  return ids[at < 0 ? 0 : at];
}

HRESULT CKSSection::get_Context(IKSContext** context) {
  if (!context) return Error().Raise(E_INVALIDARG);
  *context = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  ComPtr<CKSContext> made;
  if (FAILED(hr = CreateContextObject(made))) return hr;
  *context = static_cast<IKSContext4*>(made.Detach());
  return S_OK;
}

HRESULT CKSSection::CreateContextObject(ComPtr<CKSContext>& context) {
  context.Reset();
  const bool hasStart = startContext_.Get() && *startContext_.Get();
  HRESULT hr = hasStart ? OpenStartContext(context) : FindOrCreateRootContext(context);
  if (SUCCEEDED(hr) && !hasStart) {
    BStr id;
    hr = context->get_ID(&id);
    if (FAILED(hr)) Error().TakeOver(hr, static_cast<IKSContext4*>(context.Get()));
    if (SUCCEEDED(hr)) startContext_ = std::move(id);
  }
  VARIANT_BOOL isolated = VARIANT_FALSE;
  if (SUCCEEDED(hr)) {
    hr = context->get_WorkIsolationMode(&isolated);
    if (FAILED(hr)) Error().TakeOver(hr, static_cast<IKSContext4*>(context.Get()));
  }
  if (SUCCEEDED(hr)) workIsolation_ = isolated != VARIANT_FALSE ? 1 : 0;
  if (SUCCEEDED(hr) && switchToUserContext_) hr = SwitchToUserContext(context);
  if (FAILED(hr)) context.Reset();
  return hr;
}

HRESULT CKSSection::OpenStartContext(ComPtr<CKSContext>& context) {
  GUID id{};
  HRESULT hr = IdFromString(startContext_.Get(), &id);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> object;
  if (FAILED(hr = OpenObjectById(id, false, &object))) return hr;
  return CKSContext::CreateObject(Error(), library_.Get(), static_cast<IKSInternalSection*>(this), object.Get(),
                                  &context);
}

// The root object's unique child over the root-context link; a vault without one gets it made here.
HRESULT CKSSection::FindOrCreateRootContext(ComPtr<CKSContext>& context) {
  ComPtr<IKSObject> root;
  HRESULT hr = get_RootObject(&root);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> child;
  hr = root->GetUniqueChild(kKsSubContextLink, &child);
  if (SUCCEEDED(hr)) {
    return CKSContext::CreateObject(Error(), library_.Get(), static_cast<IKSInternalSection*>(this), child.Get(),
                                    &context);
  }
  if (hr != KSOM_E_CANNOTGETUNIQUECHILD) return Error().TakeOver(hr, root.Get());
  Error().ClearErrorInfo();
  ComPtr<CKSContext> made;
  made.Attach(new (std::nothrow) CKSContext(library_.Get()));
  if (!made) return Error().Raise(E_OUTOFMEMORY);
  GUID rootContext{};
  if (FAILED(hr = KsGetRootContextId(Error(), static_cast<IKSInternalSection*>(this), &rootContext))) return hr;
  LONG flags = rootContextFlag_ ? kRootContextFlag : 0;
  if (!workIsolation_) flags |= kNoWorkIsolationFlag;
  ComPtr<IKSContext> created;
  hr = KsCreateContext(made.Get(), 0, root.Get(), static_cast<IKSInternalSection*>(this), vaultName_.Get(), flags,
                       nullptr, rootContext, &created);
  if (FAILED(hr)) {
    Error().AssignFrom(made->Error());
    return hr;
  }
  context = std::move(made);
  return S_OK;
}

// The user's own context below the current one (the shared one when the context does not isolate its users).
HRESULT CKSSection::SwitchToUserContext(ComPtr<CKSContext>& context) {
  switchToUserContext_ = 0;
  ComPtr<IKSContext> user;
  HRESULT hr = context->GetMyUserContextEx(workIsolation_ ? VARIANT_TRUE : VARIANT_FALSE, &user);
  if (FAILED(hr)) Error().TakeOver(hr, static_cast<IKSContext4*>(context.Get()));
  BStr id;
  if (SUCCEEDED(hr)) {
    hr = user->get_ID(&id);
    if (FAILED(hr)) Error().TakeOver(hr, user.Get());
  }
  ComPtr<IUnknown> persistent;
  if (SUCCEEDED(hr)) hr = KsGetPersistentObjectOf(Error(), user.Get(), &persistent);
  ComPtr<CKSContext> wrapped;
  if (SUCCEEDED(hr)) {
    hr = CKSContext::CreateObject(Error(), library_.Get(), static_cast<IKSInternalSection*>(this), persistent.Get(),
                                  &wrapped);
  }
  if (FAILED(hr)) {
    switchToUserContext_ = 1;
    return hr;
  }
  startContext_ = std::move(id);
  context = std::move(wrapped);
  return S_OK;
}

// Log-on: the section's context path becomes the path of its current context, under the root context.
HRESULT CKSSection::LoadContextPath() {
  ComPtr<CKSContext> context;
  HRESULT hr = CreateContextObject(context);
  if (FAILED(hr)) return hr;
  GUID rootContext{};
  if (FAILED(hr = KsGetRootContextId(Error(), static_cast<IKSInternalSection*>(this), &rootContext))) return hr;
  CKSSimpleContext loaded;
  hr = loaded.SetFromContext(Error(), static_cast<IKSContext4*>(context.Get()), rootContext);
  if (FAILED(hr)) return hr;
  hr = loaded.MoveTo(contextPath_);
  return FAILED(hr) ? Error().Raise(hr) : S_OK;
}

// ---- Host ProgIDs

// Which COM classes the server makes for the vault is code it runs with its own identity: only the vault's
// administrators name them.
HRESULT CKSSection::CheckVaultAdministrator() {
  return security_ && security_->AdministersVault() ? S_OK : Error().Raise(E_ACCESSDENIED);
}

HRESULT CKSSection::WriteRootText(const OLECHAR* name, BSTR text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  ComPtr<IKSObject> root;
  HRESULT hr = get_RootObject(&root);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckVaultAdministrator())) return hr;
  ComPtr<IKSExtendedObject> extended;
  if (FAILED(hr = Error().Ask(root.Get(), IID_IKSExtendedObject, &extended))) return hr;
  VariantValue value(text);
  if (!value.Get().bstrVal) return Error().Raise(E_OUTOFMEMORY);
  hr = extended->SetAttribute(1, 2, BStr(name).Get(), value.Get());
  return FAILED(hr) ? Error().TakeOver(hr, extended.Get()) : S_OK;
}

HRESULT CKSSection::ReadRootText(const OLECHAR* name, BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  ComPtr<IKSObject> root;
  HRESULT hr = get_RootObject(&root);
  if (FAILED(hr)) return hr;
  ComPtr<IKSExtendedObject> extended;
  if (FAILED(hr = Error().Ask(root.Get(), IID_IKSExtendedObject, &extended))) return hr;
  VariantValue value;
  hr = extended->GetAttribute(BStr(name).Get(), value.Ptr());
  if (FAILED(hr)) return Error().TakeOver(hr, extended.Get());
  *text = SysAllocString(value.Type() == VT_BSTR && value.Get().bstrVal ? value.Get().bstrVal : u"");
  return *text ? S_OK : Error().Raise(E_OUTOFMEMORY);
}

HRESULT CKSSection::put_HostProgID(BSTR progId) { return WriteRootText(kHostProgId, progId); }
HRESULT CKSSection::get_HostProgID(BSTR* progId) { return ReadRootText(kHostProgId, progId); }
HRESULT CKSSection::put_RootContextHostProgID(BSTR progId) { return WriteRootText(kRootContextHostProgId, progId); }
HRESULT CKSSection::get_RootContextHostProgID(BSTR* progId) { return ReadRootText(kRootContextHostProgId, progId); }
HRESULT CKSSection::put_ContextHostProgID(BSTR progId) { return WriteRootText(kContextHostProgId, progId); }
HRESULT CKSSection::get_ContextHostProgID(BSTR* progId) { return ReadRootText(kContextHostProgId, progId); }
HRESULT CKSSection::put_UserContextHostProgID(BSTR progId) { return WriteRootText(kUserContextHostProgId, progId); }
HRESULT CKSSection::get_UserContextHostProgID(BSTR* progId) { return ReadRootText(kUserContextHostProgId, progId); }

// The class "_HOSTPROGID" names (a class ID text or a ProgID), made and bound to this section.
HRESULT CKSSection::CreateHostObject(IDispatch** host) {
  if (!host) return Error().Raise(E_INVALIDARG);
  *host = nullptr;
  BStr progId;
  HRESULT hr = ReadRootText(kHostProgId, &progId);
  if (FAILED(hr)) return hr;
  ComPtr<IPersistKSSection> made;
  hr = KsCreateHostInstance(Error(), progId.Get(), IID_IPersistKSSection, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) return hr;
  hr = made->InitializeSection(static_cast<IKSInternalSection*>(this));
  if (FAILED(hr)) return Error().TakeOver(hr, made.Get());
  return Error().Ask(made.Get(), IID_IDispatch, host);
}

// ---- Further sections

HRESULT CKSSection::OpenFurtherSection(const OLECHAR* startContext, const VARIANT* moment, LONG openMode,
                                       bool joinTransaction, IKSSection** section) {
  BStr domain;
  BStr user;
  HRESULT hr = Error().SplitUserName(logonName_.Get(), &domain, &user);
  if (FAILED(hr)) return hr;
  Setup setup;
  setup.server = server_.Get();
  setup.library = library_.Get();
  setup.creator = Counter();
  setup.dataStore = dataStore_.Get();
  setup.database = database_.Get();
  setup.sectionId = sectionId_;
  setup.vaultName = vaultName_.Get();
  setup.number = number_;
  setup.moment = moment;
  setup.rootContextFlag = rootContextFlag_;
  setup.switchToUserContext = 0;
  setup.workIsolation = workIsolation_;
  setup.metaStore = externalMetaStore_.Get();
  setup.openMode = openMode;
  setup.errorSink = errorSink_.Get();
  if (joinTransaction) {
    setup.coordinator = static_cast<IKSInternalSection*>(this);
    setup.coordinatorTransaction = transaction_.Get();
  }
  setup.user = user.Get();
  setup.domain = domain.Get();
  return CreateInstance(Error(), setup, startContext, section);
}

// At a date (0: the present, in this section's open mode); a section at a past date is opened in mode 2.
HRESULT CKSSection::FurtherSectionAt(const OLECHAR* startContext, DATE moment, IKSSection** section) {
  if (moment == 0) return OpenFurtherSection(startContext, nullptr, openMode_, false, section);
  VariantValue date;
  date.Ptr()->vt = VT_DATE;
  date.Ptr()->date = moment;
  return OpenFurtherSection(startContext, date.Ptr(), kPastMomentMode, false, section);
}

HRESULT CKSSection::OpenSectionAtMoment(DATE moment, IKSSection** section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  *section = nullptr;
  HRESULT hr = RequireOpen();
  if (FAILED(hr)) return hr;
  ComPtr<CKSContext> context;
  if (FAILED(hr = CreateContextObject(context))) return hr;
  ComPtr<IKSContext> start(static_cast<IKSContext4*>(context.Get()));
  VARIANT_BOOL user = VARIANT_FALSE;
  if (moment != 0 && FAILED(hr = start->get_IsUserMode(&user))) return Error().TakeOver(hr, start.Get());
  if (user != VARIANT_FALSE) {
    // The past of a user's working area is its host context's.
    ComPtr<IKSContext> host;
    hr = start->get_ParentContext(&host);
    if (FAILED(hr)) return Error().TakeOver(hr, start.Get());
    start = std::move(host);
  }
  BStr id;
  hr = start->get_ID(&id);
  if (FAILED(hr)) return Error().TakeOver(hr, start.Get());
  return FurtherSectionAt(id.Get(), moment, section);
}

HRESULT CKSSection::OpenSectionAtContext(REFGUID contextId, DATE moment, IKSSection** section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  *section = nullptr;
  BStr id;
  const HRESULT hr = IdToString(contextId, &id);
  return FAILED(hr) ? hr : FurtherSectionAt(id.Get(), moment, section);
}

// With this section's moment: the present in its open mode, or its date in mode 2.
HRESULT CKSSection::CloneInto(IKSContext* context, bool joinTransaction, IKSSection** section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  *section = nullptr;
  BStr id;
  HRESULT hr = S_OK;
  if (context && FAILED(hr = context->get_ID(&id))) return Error().TakeOver(hr, context);
  LONG present = 0;
  if (FAILED(hr = get_IsPresent(&present))) return hr;
  if (present) return OpenFurtherSection(id.Get(), nullptr, openMode_, joinTransaction, section);
  VariantValue date;
  date.Ptr()->vt = VT_DATE;
  if (FAILED(hr = get_MomentDate(&date.Ptr()->date))) return hr;
  return OpenFurtherSection(id.Get(), date.Ptr(), kPastMomentMode, joinTransaction, section);
}

HRESULT CKSSection::CloneSection(IKSContext* context, IKSSection** section) {
  return CloneInto(context, false, section);
}

HRESULT CKSSection::CloneSectionInTransaction(IKSContext* context, IKSSection** section) {
  return CloneInto(context, true, section);
}
