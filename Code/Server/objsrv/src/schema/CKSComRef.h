// CKSComRef: the wrapper of a COM reference, the schema object that names an outside class (a user-interface or
// logic extension the vault's classes use): its CLSID, where its code lives (a code base relative to the engine's
// base folder, and a file version), a type ID, flags (8: logic extension) and the property sets the extension
// brings. A property set added to the reference is added to every class that uses it as user-interface
// extension too.
//
// The class and the code base decide which code runs for the vault's users, so writing either is a change of the
// vault's configuration ("_CONFIGURATION_CHANGE"). A code base is a relative path below the base folder: roots,
// drives and ".." parts are refused when written and again when the install path is composed, so a value stored
// by other means cannot lead outside the folder either.
//
// An unbound wrapper answers E_UNEXPECTED, a null out pointer E_INVALIDARG; a callee's failure is taken over.
// Used on its apartment's thread.
#pragma once

#include "CKSMetaObject.h"
#include "KsDualForward.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomSchema.h>

#include <string>

class CKSError;
class CLibrary;

// The schema class of COM reference wrappers.
extern const GUID KsComRefMetaClassId;  // {67CB6C14-B4AD-11D0-A75C-002018345407}

class CKSComRef final : public CKSMetaObject, public IKSComRef, public IKSEventSinkHost {
 public:
  // The longest code base kept, and the longest install path handed out (both without terminator).
  static constexpr size_t kMaxCodeBase = 259;
  static constexpr size_t kMaxInstallPath = 4095;

  explicit CKSComRef(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  // A new wrapper bound to section and object (a persistent COM reference), counted for the caller in *out (null
  // on failure). Failures are copied into errorOwner; E_OUTOFMEMORY.
  static HRESULT CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IKSComRef** out);
  static HRESULT CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IDispatch** out);
  // The code base in the form it is kept: separators as '/', empty and "." parts dropped. E_INVALIDARG for a
  // rooted path, a drive, a ".." part, a control character or more than kMaxCodeBase characters.
  static HRESULT NormalizeCodeBase(std::u16string_view codeBase, std::u16string* normalized);

  // IPersistKSObject
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;

  // IKSComRef.
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_CLSID(BSTR* clsid) override;
  HRESULT put_CLSID(BSTR clsid) override;
  HRESULT get_CodeBase(BSTR* codeBase) override;
  HRESULT put_CodeBase(BSTR codeBase) override;
  HRESULT get_FileVersion(BSTR* version) override;
  HRESULT put_FileVersion(BSTR version) override;
  HRESULT GetInstallInfo(BSTR* clsid, BSTR* codeBasePath, BSTR* version) override;
  HRESULT get_TypeID(BSTR* typeId) override;
  HRESULT put_TypeID(BSTR typeId) override;
  HRESULT get_Flags(LONG* flags) override;
  HRESULT put_Flags(LONG flags) override;
  HRESULT get_PropertySets(IDispatch** view) override;
  HRESULT get_Classes(IDispatch** view) override;

  // IKSEventSinkHost
  HRESULT DetachSink(LONG tag) override;
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  HRESULT AfterAdd(LONG tag, VARIANT* item, LONG position) override;
  HRESULT AfterRemove(LONG tag, VARIANT* item) override;
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;

 protected:
  ~CKSComRef() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CheckBoundObject();
  HRESULT PutText(UINT nameId, BSTR text);
  // The registry-format text of a CLSID text or ProgID (the ProgID lookup's failure raised).
  HRESULT ResolveClassText(const OLECHAR* text, BSTR* clsid);
  // The engine's base folder, from the section's data store.
  HRESULT ReadBaseFolder(BSTR* folder);
  HRESULT ComposeInstallPath(const OLECHAR* codeBase, BSTR* path);
  // The property set's typed wrapper added to the property sets of every class using this reference as
  // user-interface extension.
  HRESULT AddToUsingClasses(VARIANT* item);
  HRESULT AddToClass(REFGUID classId, IDispatch* set);
};
