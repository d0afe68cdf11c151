// CKSActiveObject: the automation face of the extension objects attached to a persistent object (the target).
// Its dispatch type information is the library's DKSActiveObject extended by one property per extension
// (named by its key in the extensions collection). When it goes away it tells every extension (their
// Terminate), reports a failure of that to the section's asynchronous error sink (the releasing caller never
// sees it), and tells the target through IKSOnRelease, which remembers it without a counted reference.
//
// Threads: the target's apartment.
#pragma once

#include "CKSObjectCounter.h"
#include "KsDualForward.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomObjectFaces.h>

class CKSCollection;

class CKSActiveObject final : public CKSObjectCounter, public DKSActiveObject {
 public:
  // creator and target: counted (either may be null).
  CKSActiveObject(IUnknown* creator, IUnknown* target);

  KS_FORWARD_TO_CKSBASE

  // A new active object with its empty extensions collection and its type information installed from the
  // registered type library (or from library when given; where none is registered, from the type information
  // compiled into this library). *out carries the caller's reference; on any failure
  // the new object is released and the failure returned (E_OUTOFMEMORY when the collection cannot be made).
  static HRESULT CreateInstance(IUnknown* creator, IUnknown* target, CKSActiveObject** out,
                                ITypeLib* library = nullptr);
  // Makes the collection when missing and installs the synthesised type information.
  HRESULT InstallTypeInfo(ITypeLib* library = nullptr);
  // The extensions collection (made on first use; borrowed, null when it cannot be made).
  CKSCollection* Extensions();

  // DKSActiveObject
  HRESULT get_NewEnum(IUnknown** enumerator) override;

 protected:
  ~CKSActiveObject() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT TerminateExtensions();
  void ReportToSection(HRESULT hr);

  ComPtr<IUnknown> creator_;
  ComPtr<IUnknown> target_;
  ComPtr<CKSCollection> extensions_;
};
