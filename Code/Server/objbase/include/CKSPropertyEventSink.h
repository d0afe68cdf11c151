// CKSPropertyEventSink: receives property events (IKSPropertyEvents) and passes them on unchanged to a target.
// The target is not counted: its creator keeps it alive while the sink is connected.
//
// The object layer and the vault server share this sink (it is part of their common object base); each reports
// its failures with its own module's messages, the error table of the error object that created it.
#pragma once

#include "CKSBase.h"
#include "KsDualForward.h"

#include <objsrv/KsomAutomation.h>

class CKSPropertyEventSink final : public CKSBase, public IKSPropertyEvents {
 public:
  // target: not counted (may be null: the events then fail with E_UNEXPECTED). errorTable: the module's messages
  // for the sink's own failures (not owned).
  CKSPropertyEventSink(const KsErrorTable* errorTable, IKSPropertyEvents* target);

  KS_FORWARD_TO_CKSBASE

  // A new sink reporting with error's table; *out is its IKSPropertyEvents with the caller's reference.
  // E_OUTOFMEMORY raised through error; E_INVALIDARG for a null out pointer.
  static HRESULT CreateInstance(CKSError& error, IKSPropertyEvents* target, IKSPropertyEvents** out);

  // IKSPropertyEvents: the target's result.
  HRESULT PropertyWritten(IDispatch* property, VARIANT* oldValue) override;
  HRESULT CanReadProperty(IDispatch* property, VARIANT_BOOL* allowed) override;
  HRESULT PropertyChanged(BSTR ownerId, IDispatch* property) override;

 protected:
  ~CKSPropertyEventSink() override { target_ = nullptr; }
  void* GetInterface(REFIID iid) override;

 private:
  IKSPropertyEvents* target_;  // not counted
};
