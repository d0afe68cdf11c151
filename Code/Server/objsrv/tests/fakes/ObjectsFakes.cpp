// The fakes' calls into the layer's internals (live-object cache, object ID texts, privileged-access keys), kept
// out of ObjectsFakes.h so that its users see interface types only.
#include "ObjectsFakes.h"

#include "CKSRunningKSObjects.h"
#include "KsObjectId.h"
#include "KsPrivilegedAccessKey.h"

ULONG FakeObject::Release() {
  ULONG left = --refs;
  if (left == 0) {
    if (cache) cache->Remove(AsObject());
    if (destroyed_) *destroyed_ = true;
    IUnknown* kept = keeps;
    delete this;
    if (kept) kept->Release();
  }
  return left;
}

HRESULT FakeObject::GetUniqueParentEx(REFGUID kind, IKSObject** parent) {
  OLECHAR text[40];
  KsFormatObjectIdText(kind, text);
  auto it = parents.find(text);
  return FakeHandAs(it == parents.end() ? nullptr : it->second, IID_IKSObject, parent, KSOM_E_CANNOTGETUNIQUEPARENT);
}

// Privileged-access keys: issued as the real section issues them.
HRESULT FakeSection::IssueKey(BSTR* key) {
  CKSError error;
  return KsBuildPrivilegedAccessKey(error, static_cast<IKSInternalSection*>(this), key);
}

HRESULT FakeSection::RevokeKey(BSTR key) {
  KsFreePrivilegedAccessKey(key);
  return S_OK;
}
