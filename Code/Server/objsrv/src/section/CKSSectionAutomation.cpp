#include "CKSSectionAutomation.h"

#include "CKSError.h"
#include "CKSSection.h"

#include <Com/ComPtr.h>
#include <objsrv/KsomDataStore.h>
#include <objsrv/KsomObject.h>
#include <objsrv/KsomObjectFaces.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>

namespace {

LONG AsLong(VARIANT_BOOL flag) { return flag ? 1 : 0; }
VARIANT_BOOL AsBool(LONG value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

IKSInternalSection* CKSSectionAutomation::Section() const { return static_cast<IKSInternalSection*>(&section_); }
CKSError& CKSSectionAutomation::Error() const { return section_.Error(); }

HRESULT CKSSectionAutomation::QueryInterface(REFIID riid, void** ppv) { return section_.QueryInterface(riid, ppv); }
ULONG CKSSectionAutomation::AddRef() { return section_.AddRef(); }
ULONG CKSSectionAutomation::Release() { return section_.Release(); }
HRESULT CKSSectionAutomation::GetTypeInfoCount(UINT* count) { return section_.GetTypeInfoCount(count); }
HRESULT CKSSectionAutomation::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) {
  return section_.GetTypeInfo(index, lcid, info);
}
HRESULT CKSSectionAutomation::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
  return section_.GetIDsOfNames(riid, names, count, lcid, ids);
}
HRESULT CKSSectionAutomation::Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
  return section_.Invoke(member, riid, lcid, flags, params, result, excepInfo, argErr);
}

HRESULT CKSSectionAutomation::IdOf(BSTR text, GUID* id) { return Section()->IdFromString(text ? text : u"", id); }

HRESULT CKSSectionAutomation::FaceOf(HRESULT hr, IUnknown* result, REFIID iid, IDispatch** out) {
  if (FAILED(hr)) return hr;
  if (!result) return Error().Raise(E_UNEXPECTED);
  return Error().Ask(result, iid, out);
}

template <class T>
HRESULT CKSSectionAutomation::ArgumentAs(IDispatch* argument, REFIID iid, T** out) {
  *out = nullptr;
  if (!argument) return S_OK;
  if (FAILED(argument->QueryInterface(iid, reinterpret_cast<void**>(out)))) return Error().Raise(E_INVALIDARG);
  return S_OK;
}

// ---- Forwarded as they are

HRESULT CKSSectionAutomation::Abort() { return Section()->Abort(); }
HRESULT CKSSectionAutomation::Commit() { return Section()->Commit(); }
HRESULT CKSSectionAutomation::get_Name(BSTR* name) { return Section()->get_Name(name); }
HRESULT CKSSectionAutomation::get_FullName(BSTR* name) { return Section()->get_FullName(name); }
HRESULT CKSSectionAutomation::get_MomentDate(DATE* moment) { return Section()->get_MomentDate(moment); }
HRESULT CKSSectionAutomation::CreateHostObject(IDispatch** host) { return Section()->CreateHostObject(host); }
HRESULT CKSSectionAutomation::put_HostProgID(BSTR progId) { return Section()->put_HostProgID(progId); }
HRESULT CKSSectionAutomation::get_HostProgID(BSTR* progId) { return Section()->get_HostProgID(progId); }
HRESULT CKSSectionAutomation::get_User(BSTR* name) { return Section()->get_User(name); }
HRESULT CKSSectionAutomation::get_UsesExternalEnvironment(VARIANT_BOOL* external) {
  return Section()->get_UsesExternalEnvironment(external);
}
HRESULT CKSSectionAutomation::get_CreationDate(DATE* created) { return Section()->get_CreationDate(created); }
HRESULT CKSSectionAutomation::get_ContextPath(BSTR* path) { return Section()->get_ContextPath(path); }
HRESULT CKSSectionAutomation::get_OpenMode(LONG* mode) { return Section()->get_OpenMode(mode); }
HRESULT CKSSectionAutomation::get_Moment(DATE* moment) { return Section()->get_Moment(moment); }
HRESULT CKSSectionAutomation::CompactItems() { return Section()->CompactItems(); }
HRESULT CKSSectionAutomation::GetDBDriverVersionInfo(BSTR* engine, BSTR* version, BSTR* driver) {
  return Section()->GetDBDriverVersionInfo(engine, version, driver);
}
// The slot the section's automation face keeps free.
HRESULT CKSSectionAutomation::Reserved45() { return E_NOTIMPL; }

// ---- Flags

HRESULT CKSSectionAutomation::get_IsPresent(VARIANT_BOOL* present) {
  if (!present) return Error().Raise(E_INVALIDARG);
  LONG value = 0;
  const HRESULT hr = Section()->get_IsPresent(&value);
  *present = SUCCEEDED(hr) ? AsBool(value) : VARIANT_FALSE;
  return hr;
}

HRESULT CKSSectionAutomation::get_IsRevoked(VARIANT_BOOL* revoked) {
  if (!revoked) return Error().Raise(E_INVALIDARG);
  LONG value = 0;
  const HRESULT hr = Section()->get_IsRevoked(&value);
  *revoked = SUCCEEDED(hr) ? AsBool(value) : VARIANT_FALSE;
  return hr;
}

HRESULT CKSSectionAutomation::get_Path(VARIANT_BOOL connection, BSTR* path) {
  return Section()->get_Path(static_cast<short>(AsLong(connection)), path);
}

HRESULT CKSSectionAutomation::RemoveHistory(DATE date, VARIANT_BOOL streamsOnly) {
  return Section()->RemoveHistory(date, static_cast<short>(AsLong(streamsOnly)));
}

// ---- Objects

HRESULT CKSSectionAutomation::OpenObject(BSTR id, IDispatch** object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  GUID objectId{};
  HRESULT hr = IdOf(id, &objectId);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> opened;
  hr = Section()->OpenObject(objectId, &opened);
  return FaceOf(hr, opened.Get(), IID_DKSObject, object);
}

HRESULT CKSSectionAutomation::DeriveObject(BSTR id, IDispatch** object) {
  if (!object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  GUID objectId{};
  HRESULT hr = IdOf(id, &objectId);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObject> derived;
  hr = Section()->DeriveObject(objectId, &derived);
  return FaceOf(hr, derived.Get(), IID_DKSObject, object);
}

HRESULT CKSSectionAutomation::CreateObject(IDispatch* classObject, VARIANT_BOOL inContext, IDispatch** object) {
  if (!classObject || !object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  ComPtr<IKSObject> created;
  const HRESULT hr = Section()->CreateObject(classObject, AsLong(inContext), &created);
  return FaceOf(hr, created.Get(), IID_DKSObject, object);
}

HRESULT CKSSectionAutomation::CreateObjectOfClass(IDispatch* classObject, IDispatch** object) {
  if (!classObject || !object) return Error().Raise(E_INVALIDARG);
  *object = nullptr;
  ComPtr<IKSObject> created;
  const HRESULT hr = Section()->CreateObjectOfClass(classObject, &created);
  return FaceOf(hr, created.Get(), IID_DKSObject, object);
}

HRESULT CKSSectionAutomation::get_RootObject(IDispatch** root) {
  if (!root) return Error().Raise(E_INVALIDARG);
  *root = nullptr;
  ComPtr<IKSObject> object;
  const HRESULT hr = Section()->get_RootObject(&object);
  return FaceOf(hr, object.Get(), IID_DKSObject, root);
}

HRESULT CKSSectionAutomation::get_MetaStore(IDispatch** metaStore) {
  if (!metaStore) return Error().Raise(E_INVALIDARG);
  *metaStore = nullptr;
  ComPtr<IKSMetaStore> store;
  const HRESULT hr = Section()->get_MetaStore(&store);
  return FaceOf(hr, store.Get(), IID_IDispatch, metaStore);
}

HRESULT CKSSectionAutomation::get_Context(IDispatch** context) {
  if (!context) return Error().Raise(E_INVALIDARG);
  *context = nullptr;
  ComPtr<IKSContext> current;
  const HRESULT hr = Section()->get_Context(&current);
  return FaceOf(hr, current.Get(), IID_IDispatch, context);
}

HRESULT CKSSectionAutomation::get_DataStore(IDispatch** dataStore) {
  if (!dataStore) return Error().Raise(E_INVALIDARG);
  *dataStore = nullptr;
  ComPtr<IKSExtendedDataStore2> store;
  const HRESULT hr = Section()->get_DataStore(&store);
  return FaceOf(hr, store.Get(), IID_DKSDataStore, dataStore);
}

HRESULT CKSSectionAutomation::GetLastContextTableView(IDispatch* columnSet, LONG flags, IDispatch** view) {
  if (!view) return Error().Raise(E_INVALIDARG);
  *view = nullptr;
  ComPtr<IKSPropertySet> set;
  HRESULT hr = ArgumentAs(columnSet, IID_IKSPropertySet, &set);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> made;
  hr = Section()->GetLastContextTableView(set.Get(), flags, &made);
  return FaceOf(hr, made.Get(), IID_IDispatch, view);
}

HRESULT CKSSectionAutomation::GetHistoryObjects(DATE date, IDispatch** collection) {
  if (!collection) return Error().Raise(E_INVALIDARG);
  *collection = nullptr;
  ComPtr<IUnknown> made;
  const HRESULT hr = Section()->GetHistoryObjects(date, &made);
  return FaceOf(hr, made.Get(), IID_IDispatch, collection);
}

// ---- Further sections

HRESULT CKSSectionAutomation::OpenSectionAtMoment(DATE moment, IDispatch** section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  *section = nullptr;
  ComPtr<IKSSection> opened;
  const HRESULT hr = Section()->OpenSectionAtMoment(moment, &opened);
  return FaceOf(hr, opened.Get(), IID_DKSSection, section);
}

HRESULT CKSSectionAutomation::CloneSection(IDispatch* context, IDispatch** section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  *section = nullptr;
  ComPtr<IKSContext> start;
  HRESULT hr = ArgumentAs(context, IID_IKSContext, &start);
  if (FAILED(hr)) return hr;
  ComPtr<IKSSection> opened;
  hr = Section()->CloneSection(start.Get(), &opened);
  return FaceOf(hr, opened.Get(), IID_DKSSection, section);
}

HRESULT CKSSectionAutomation::CloneSectionInTransaction(IDispatch* context, IDispatch** section) {
  if (!section) return Error().Raise(E_INVALIDARG);
  *section = nullptr;
  ComPtr<IKSContext> start;
  HRESULT hr = ArgumentAs(context, IID_IKSContext, &start);
  if (FAILED(hr)) return hr;
  ComPtr<IKSSection> opened;
  hr = Section()->CloneSectionInTransaction(start.Get(), &opened);
  return FaceOf(hr, opened.Get(), IID_DKSSection, section);
}

// ---- Queries

HRESULT CKSSectionAutomation::CreateQuery(IDispatch** query) {
  if (!query) return Error().Raise(E_INVALIDARG);
  *query = nullptr;
  ComPtr<IKSObjectQuery> made;
  const HRESULT hr = Section()->CreateQuery(1, 0, &made);
  return FaceOf(hr, made.Get(), IID_DKSObjectQuery, query);
}

HRESULT CKSSectionAutomation::CreateQueryFromDefinition(IDispatch* stored, IDispatch** query) {
  if (!stored || !query) return Error().Raise(E_INVALIDARG);
  *query = nullptr;
  ComPtr<IKSObjectQuery> definition;
  HRESULT hr = ArgumentAs(stored, IID_IKSObjectQuery, &definition);
  if (FAILED(hr)) return hr;
  ComPtr<IKSObjectQuery> made;
  hr = Section()->CreateQueryFromDefinition(definition.Get(), &made);
  return FaceOf(hr, made.Get(), IID_DKSObjectQuery, query);
}

// ---- Sequence counters

HRESULT CKSSectionAutomation::get_SequenceNumber(BSTR id, BSTR name, LONG* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = 0;
  GUID owner{};
  HRESULT hr = IdOf(id, &owner);
  if (FAILED(hr)) return hr;
  ULONG current = 0;
  hr = Section()->get_SequenceNumber(owner, name, &current);
  if (SUCCEEDED(hr)) *value = static_cast<LONG>(current);
  return hr;
}

HRESULT CKSSectionAutomation::get_NextSequenceNumber(BSTR id, BSTR name, LONG* value) {
  if (!value) return Error().Raise(E_INVALIDARG);
  *value = 0;
  GUID owner{};
  HRESULT hr = IdOf(id, &owner);
  if (FAILED(hr)) return hr;
  ULONG next = 0;
  hr = Section()->get_NextSequenceNumber(owner, name, &next);
  if (SUCCEEDED(hr)) *value = static_cast<LONG>(next);
  return hr;
}

HRESULT CKSSectionAutomation::ResetSequence(BSTR id, BSTR name, LONG value) {
  GUID owner{};
  const HRESULT hr = IdOf(id, &owner);
  if (FAILED(hr)) return hr;
  return Section()->ResetSequence(owner, name, static_cast<ULONG>(value));
}

// ---- Property values and figures

HRESULT CKSSectionAutomation::LoadPropertyValues(IDispatch* object, VARIANT properties, LONG* result,
                                                 VARIANT* values) {
  return Section()->LoadPropertyValues(object, properties, result, values);
}

HRESULT CKSSectionAutomation::SavePropertyValues(IDispatch* object, VARIANT properties, VARIANT values,
                                                 VARIANT* status) {
  return Section()->SavePropertyValues(object, properties, values, status);
}

HRESULT CKSSectionAutomation::GetDiskSizes(LONG* dataTotal, LONG* dataFree, LONG* streamTotal, LONG* streamFree) {
  if (!dataTotal || !dataFree || !streamTotal || !streamFree) return Error().Raise(E_INVALIDARG);
  ULONG sizes[4] = {};
  const HRESULT hr = Section()->GetDiskSizes(&sizes[0], &sizes[1], &sizes[2], &sizes[3]);
  LONG* out[4] = {dataTotal, dataFree, streamTotal, streamFree};
  for (int i = 0; i < 4; ++i) *out[i] = SUCCEEDED(hr) ? static_cast<LONG>(sizes[i]) : 0;
  return hr;
}
