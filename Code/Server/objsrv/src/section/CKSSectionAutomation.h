// CKSSectionAutomation: the section's automation face (DKSSection). It is a part of the section, not an object of
// its own: it shares the section's identity, reference count, error object and standard dispatch, and every call
// is the section's IKSSection operation of the same name with automation types (ID texts read by IdFromString,
// results handed out as their automation faces, flags as VARIANT_BOOL).
//
// Lifetime: a member of its section; lives exactly as long as the section.
// Threads: the section's.
#pragma once

#include <objsrv/KsomSection.h>

class CKSError;
class CKSSection;

class CKSSectionAutomation final : public DKSSection {
 public:
  explicit CKSSectionAutomation(CKSSection& section) : section_(section) {}
  CKSSectionAutomation(const CKSSectionAutomation&) = delete;
  CKSSectionAutomation& operator=(const CKSSectionAutomation&) = delete;

  // IUnknown and IDispatch: the section's.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, UINT* argErr) override;

  // DKSSection
  HRESULT Abort() override;
  HRESULT Commit() override;
  HRESULT OpenObject(BSTR id, IDispatch** object) override;
  HRESULT CreateObject(IDispatch* classObject, VARIANT_BOOL inContext, IDispatch** object) override;
  HRESULT get_MetaStore(IDispatch** metaStore) override;
  HRESULT get_RootObject(IDispatch** root) override;
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_FullName(BSTR* name) override;
  HRESULT DeriveObject(BSTR id, IDispatch** object) override;
  HRESULT get_IsPresent(VARIANT_BOOL* present) override;
  HRESULT get_Context(IDispatch** context) override;
  HRESULT GetLastContextTableView(IDispatch* columnSet, LONG flags, IDispatch** view) override;
  HRESULT get_MomentDate(DATE* moment) override;
  HRESULT OpenSectionAtMoment(DATE moment, IDispatch** section) override;
  HRESULT CloneSection(IDispatch* context, IDispatch** section) override;
  HRESULT CreateHostObject(IDispatch** host) override;
  HRESULT put_HostProgID(BSTR progId) override;
  HRESULT get_HostProgID(BSTR* progId) override;
  HRESULT get_DataStore(IDispatch** dataStore) override;
  HRESULT CreateQuery(IDispatch** query) override;
  HRESULT CreateQueryFromDefinition(IDispatch* stored, IDispatch** query) override;
  HRESULT get_User(BSTR* name) override;
  HRESULT get_UsesExternalEnvironment(VARIANT_BOOL* external) override;
  HRESULT get_CreationDate(DATE* created) override;
  HRESULT get_ContextPath(BSTR* path) override;
  HRESULT get_OpenMode(LONG* mode) override;
  HRESULT get_SequenceNumber(BSTR id, BSTR name, LONG* value) override;
  HRESULT get_NextSequenceNumber(BSTR id, BSTR name, LONG* value) override;
  HRESULT ResetSequence(BSTR id, BSTR name, LONG value) override;
  HRESULT LoadPropertyValues(IDispatch* object, VARIANT properties, LONG* result, VARIANT* values) override;
  HRESULT SavePropertyValues(IDispatch* object, VARIANT properties, VARIANT values, VARIANT* status) override;
  HRESULT get_Path(VARIANT_BOOL connection, BSTR* path) override;
  HRESULT get_Moment(DATE* moment) override;
  HRESULT CompactItems() override;
  HRESULT CreateObjectOfClass(IDispatch* classObject, IDispatch** object) override;
  HRESULT get_IsRevoked(VARIANT_BOOL* revoked) override;
  HRESULT GetHistoryObjects(DATE date, IDispatch** collection) override;
  HRESULT RemoveHistory(DATE date, VARIANT_BOOL streamsOnly) override;
  HRESULT Reserved45() override;
  HRESULT GetDiskSizes(LONG* dataTotal, LONG* dataFree, LONG* streamTotal, LONG* streamFree) override;
  HRESULT GetDBDriverVersionInfo(BSTR* engine, BSTR* version, BSTR* driver) override;
  HRESULT CloneSectionInTransaction(IDispatch* context, IDispatch** section) override;

 private:
  // The section's main chain (not counted).
  IKSInternalSection* Section() const;
  CKSError& Error() const;
  // The ID an automation ID text stands for (a null BSTR is the empty text).
  HRESULT IdOf(BSTR text, GUID* id);
  // Hands out result's iid face into *out after hr (the section call) succeeded; E_INVALIDARG for a null out.
  HRESULT FaceOf(HRESULT hr, IUnknown* result, REFIID iid, IDispatch** out);
  // The iid interface of an automation argument (null stays null); E_INVALIDARG for an object without it.
  template <class T>
  HRESULT ArgumentAs(IDispatch* argument, REFIID iid, T** out);

  CKSSection& section_;
};
