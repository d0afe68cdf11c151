// CKSContext: the typed wrapper of a context, a persistent object of the schema's context class in which a
// section sees the vault: the section's root context, the contexts below it (over the sub-context link) and
// the user contexts, private working areas of single users below an ordinary context (over the user-context
// link; the one named "*" is shared by all users). The wrapper reads and changes a context's names, flags,
// creation date, security, sub-contexts and user contexts, its host, its work isolation mode, and moves objects
// between contexts. It holds no state of its own: everything lives in the wrapped persistent object.
//
// IKSContext, IKSContext2, IKSContext3 and IKSContext4 are one subobject; the role-based enclosure faces
// (IKSRoleBasedEnclosure, IKSRoleBasedEnclosure2) pass every operation on to the persistent object's. Every operation needs a bound
// persistent object (E_UNEXPECTED otherwise); failures of the section, the persistent object and the engine are
// taken over with their descriptions. Used on its apartment's thread; the creation of a missing user context is
// serialised process-wide.
#pragma once

#include "CKSEnclosureForward.h"
#include "CKSMetaObject.h"
#include "KsDualForward.h"

#include <Com/BStr.h>

#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomSchema.h>

#include <vector>

class CLibrary;
class CKSError;
struct IKSObjectSecurity;

class CKSContext final : public CKSMetaObject, public IKSContext4, public CKSEnclosureForward {
 public:
  explicit CKSContext(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  // A new wrapper bound to section and object (a persistent context object), handed out as IKSContext in *out
  // (counted for the caller; null on failure). Failures are copied into error; E_OUTOFMEMORY.
  static HRESULT CreateInstance(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                                IKSContext** out);
  // The same, handing out the wrapper itself (counted).
  static HRESULT CreateObject(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                              CKSContext** out);

  // IKSContext.
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_MyUserContext(IKSContext** context) override;
  HRESULT get_ParentContext(IKSContext** parent) override;
  HRESULT get_IsUserMode(VARIANT_BOOL* userMode) override;
  HRESULT GetSubContexts(VARIANT_BOOL contextMode, IDispatch* criteria, LONG option, IDispatch** collection) override;
  HRESULT CreateSubContext(BSTR name, LONG flags, IKSClass* cls, IKSContext** context) override;
  HRESULT GetContextByID(BSTR idText, IKSContext** context) override;
  HRESULT RemoveSubContext(IKSContext* child) override;
  HRESULT get_Security(VARIANT* descriptor) override;
  HRESULT put_Security(VARIANT descriptor) override;
  HRESULT CheckAccess(LONG* mask) override;
  HRESULT get_Flags(LONG* flags) override;
  HRESULT put_Flags(LONG flags) override;
  HRESULT get_CreationDate(DATE* created) override;
  HRESULT get_ContextHost(IDispatch** host) override;
  HRESULT GetUserContexts(VARIANT_BOOL contextMode, IDispatch* criteria, LONG option, IDispatch** collection) override;
  HRESULT GetUserContext(BSTR user, IKSContext** context) override;
  // IKSContext2.
  HRESULT GetMyUserContextEx(VARIANT_BOOL own, IKSContext** context) override;
  HRESULT GetUserContextEx(BSTR user, VARIANT_BOOL own, IKSContext** context) override;
  HRESULT get_WorkIsolationMode(VARIANT_BOOL* isolated) override;
  // IKSContext3.
  HRESULT put_WorkIsolationMode(VARIANT_BOOL isolated) override;
  // IKSContext4.
  HRESULT HandOverObjects(VARIANT idList, IKSContext* target, BSTR comment) override;
  HRESULT MoveObjects(VARIANT idList, IKSContext* target) override;


  // contextObject's typed wrapper asked for IKSContext (counted into *out).
  HRESULT WrapContext(IUnknown* contextObject, IKSContext** out);
  // *isRoot 1 when this context is the section's root context, else 0.
  HRESULT IsRootContext(LONG* isRoot);
  // Writes the flags as they are, without the range check of put_Flags.
  HRESULT WriteFlagsRaw(LONG flags);

  CLibrary* Library() const { return library_; }

 protected:
  ~CKSContext() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CheckBoundContext();
  HRESULT IsUserContext(VARIANT_BOOL* user);
  HRESULT RefuseInUserContext();
  HRESULT ParentLinkOf(IUnknown* object, const GUID** link);
  HRESULT RootContextId(GUID* id);
  HRESULT ReadFlags(LONG* flags);
  HRESULT QueryChildren(REFGUID link, VARIANT_BOOL contextMode, IDispatch* criteria, LONG option,
                        IDispatch** collection);
  HRESULT CheckNoObjectsIn(IKSContext* child);
  HRESULT UnlinkSubContext(IKSContext* child);
  HRESULT ObjectSecurity(IKSObjectSecurity** security);
  // CKSEnclosureForward: IKSRoleBasedEnclosure2 is the persistent object's (E_UNEXPECTED while unbound).
  HRESULT OwnEnclosure(IKSRoleBasedEnclosure2** enclosure) override;
  CKSError& EnclosureError() override { return Error(); }
  HRESULT HostProgId(BSTR* progId);
  HRESULT MarkTransactionFailed(HRESULT hr);
  // User contexts (CKSContextUsers.cpp).
  HRESULT CheckUserContextAccess(BStr* user);
  HRESULT FindUserContext(const OLECHAR* user, IKSContext** context);
  HRESULT CreateUserContext(const OLECHAR* user);
  HRESULT CreateUserContextIn(IKSInternalSection* section, REFGUID newId, const OLECHAR* user);
  // Work isolation and moves (CKSContextMoves.cpp).
  HRESULT IsolationTarget(IKSContext** target);
  HRESULT SwitchWorkIsolationOff(IKSContext* target);
  HRESULT SwitchWorkIsolationOn(IKSContext* target);
  HRESULT ObjectsLastChangedIn(IKSContext* context, std::vector<GUID>* ids);
  HRESULT MoveListed(const VARIANT& idList, IKSContext* target, bool handOver, BSTR argument);
  enum class ContextNotice { Changed, HandedOver, Moved };
  HRESULT OpenInLastContext(REFGUID id, IKSObject** object);
  HRESULT TellWrapperInLastContext(REFGUID id, ContextNotice notice, BSTR argument);
  HRESULT TellWrapper(IKSObject* object, ContextNotice notice, BSTR argument);
  HRESULT RefreshSecurityFilter(IKSObject* object, REFGUID targetId);
  HRESULT CheckHandOverPair(IKSContext* target, bool* same);

  CLibrary* library_;  // not counted: the base holds the library
};

// Moves object (a persistent object of section) with its hybrid parts from the context fromId to toId in the
// engine, and records toId as the object's last context. The first failure is taken over into error and returned.
HRESULT KsMoveObjectToContext(CKSError& error, IKSInternalSection* section, IUnknown* object, REFGUID fromId,
                              REFGUID toId, LONG flags);

// CreateInstance, keeping *out only on success.
HRESULT KsCreateContextWrapper(CKSError& error, CLibrary* library, IUnknown* section, IUnknown* object,
                               IKSContext** out);
// Makes a new context named name (null: a unique name) with flags below parent (a persistent context object)
// in section, with the ID newId, of class cls (an IKSClass; null: the schema's context class); caller is a new
// wrapper that receives the failures. userContext non-zero makes a user context (linked over the user-context
// link). The new context's wrapper goes to *out when out is given (counted). KSOM_E_OBJECTEXISTS for a name
// taken below parent over the same link; E_INVALIDARG for invalid flags. On failure the caller's transaction
// must be aborted: objects made before the failure are not undone here.
HRESULT KsCreateContext(CKSContext* caller, LONG userContext, IUnknown* parent, IUnknown* section,
                        const OLECHAR* name, LONG flags, IUnknown* cls, REFGUID newId, IKSContext** out);
// A new sub-context (not a user context) through a new wrapper; failures copied into error.
HRESULT KsCreateSubContext(CKSError& error, CLibrary* library, IUnknown* parent, IUnknown* section,
                           const OLECHAR* name, LONG flags, REFGUID newId, IUnknown* cls, IKSContext** out);

// The meta class of contexts.
extern const GUID KsContextMetaClassId;  // {67CB6C18-B4AD-11D0-A75C-002018345407}
