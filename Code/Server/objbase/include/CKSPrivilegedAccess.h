// CKSPrivilegedAccess: a record on the caller's stack that switches a section's security context into
// privileged mode (Enter) and back when the record ends. After each switch the section's live objects are
// flushed (and an optional held object re-evaluates its access), so objects are opened again under the rights
// now in force. Records nest: the section counts the levels entered, and its privileged mode ends when the
// outermost record ends, so a user's section that served some system work is the user's again afterwards.
//
// In-process only: the key it presents is issued by the section for this record (IKSPrivilegedAccessKeys) and
// given back when the record ends. Asking the section rather than issuing the key here lets the same record serve
// the object layer and the vault server, whose modules each hold their own copy of this code: a key is accepted
// only from the module that checks it. Threads: the caller's (the section's apartment thread).
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>

class CKSError;
struct IUnknown;
struct IKSSecurityContext;
struct IInternalKSObject2;
struct IKSPrivilegedAccessKeys;

class CKSPrivilegedAccess {
 public:
  // Failures are reported through error (not owned; it must outlive the record).
  explicit CKSPrivilegedAccess(CKSError& error);
  ~CKSPrivilegedAccess();
  CKSPrivilegedAccess(const CKSPrivilegedAccess&) = delete;
  CKSPrivilegedAccess& operator=(const CKSPrivilegedAccess&) = delete;

  // Enters privileged mode on section. Once the switch has succeeded the record is active and leaves the mode
  // when it ends, even when the refresh that follows fails (its failure is returned). A failed switch leaves
  // the record inactive. Section failures are taken over (E_NOINTERFACE from a section that issues no keys).
  HRESULT Enter(IUnknown* section);
  // Lets the held object re-evaluate its access and flushes the section's live objects.
  HRESULT RefreshSection();
  // The persistent object to re-evaluate after each switch (counted; null clears), also when given before Enter.
  void SetHeldObject(IUnknown* object);
  bool Active() const { return active_ != 0; }
  BSTR Key() const { return key_; }

 private:
  void Clear();

  CKSError& error_;
  BSTR key_ = nullptr;  // issued by keys_, given back to it
  ComPtr<IKSPrivilegedAccessKeys> keys_;
  ComPtr<IKSSecurityContext> context_;
  HANDLE process_ = nullptr;
  ComPtr<IUnknown> section_;
  ComPtr<IInternalKSObject2> held_;
  LONG active_ = 0;
  LONG requested_ = 0;
};
