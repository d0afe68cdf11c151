// The versionable part: going back to an earlier revision. A revert begins a fresh working copy (revoking the one
// in progress first) and gives it the earlier revision's content, keeping the present revision number; a
// replacement gives the present version that content in place, without a revision of its own.
//
// Only the content is taken over, streamed in chunks into the document's content storage: the working copy's own
// stamps (under revision, by whom, its workflow status) stay as the working copy wrote them, so that the reverted
// document reads as the working copy it is.
#include "versionable/CKSVersionable.h"

#include "edm/KsEdmCodes.h"
#include "edm/KsPersistentObjects.h"
#include "versionable/KsSectionWorkArea.h"
#include "KsVersionableNames.h"

#include <Com/BStr.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <vaultsvc/KsDocument.h>

#include <vector>

namespace edm {

namespace {

constexpr LONG kInFixedWorkflow = 0x1000;
constexpr LONG kStateUnderChange = 16;
constexpr LONG kRead = 0;
constexpr LONG kWrite = 2;
constexpr ULONG kChunk = 64 * 1024;

}  // namespace

HRESULT CKSVersionable::EarlierRevisionOf(IDispatch* revision, IKSObject** earlier) {
  ComPtr<IKSObject> object;
  HRESULT hr = KsGetPersistentObjectInterface(this, revision, &object);
  if (FAILED(hr)) return hr;
  GUID revisionId{}, ownId{};
  if (FAILED(hr = object->GetID(&revisionId))) return Error().TakeOver(hr, object.Get());
  if (FAILED(hr = PersistentObject()->GetID(&ownId))) return Error().TakeOver(hr, PersistentObject());
  if (revisionId != ownId) return Error().Raise(KSOM_E_DIFFERENTOBJECTVERSIONS);
  // An earlier revision is seen at a moment of its own; the present version at none.
  DATE moment = 0;
  if (FAILED(hr = object->GetContextValue(&moment))) return Error().TakeOver(hr, object.Get());
  if (moment == 0) return Error().Raise(KSOM_E_CANNOTRESTOREACTIVEVER);
  *earlier = object.Detach();
  return S_OK;
}

HRESULT CKSVersionable::TakeRevisionName(IKSObject* earlier) {
  BStr name, present;
  HRESULT hr = earlier->GetDisplayName(&name);
  if (FAILED(hr)) return Error().TakeOver(hr, earlier);
  if (FAILED(hr = PersistentObject()->GetDisplayName(&present))) return Error().TakeOver(hr, PersistentObject());
  if (!name.Get() || !*name.Get()) return S_OK;
  if (present.Get() && std::u16string_view(present.Get()) == std::u16string_view(name.Get())) return S_OK;
  // The name goes through the document's own rename, with its name rules and uniqueness in the folder.
  ComPtr<IKSFSObject> fileSystem;
  if (FAILED(hr = Error().Ask(Owner(), IID_IKSFSObject, &fileSystem))) return hr;
  hr = fileSystem->put_DisplayName(name.Get());
  return FAILED(hr) ? Error().TakeOver(hr, fileSystem.Get()) : S_OK;
}

HRESULT CKSVersionable::CheckNotInWorkflow() {
  LONG status = 0;
  HRESULT hr = ReadWorkflowStatus(&status);
  if (FAILED(hr)) return hr;
  return (status & kInFixedWorkflow) ? Error().Raise(KSEDM_E_WORKFLOWCANNOTREVERT) : S_OK;
}

HRESULT CKSVersionable::TakeOverContent(IKSObject* earlier) {
  ComPtr<IKSDocument> document;
  HRESULT hr = Error().Ask(Owner(), IID_IKSDocument, &document);
  if (FAILED(hr)) return hr;
  ComPtr<IUnknown> storage, from, to;
  if (FAILED(hr = document->get_ContentStorage(&storage))) return Error().TakeOver(hr, document.Get());
  hr = earlier->OpenStream(storage.Get(), kRead, IID_IStream, &from);
  ULONGLONG copied = 0;
  if (hr == KSOM_E_NOSTORAGE) {
    Error().ClearErrorInfo();  // the earlier revision had no content: the document then has none either
    hr = S_OK;
  } else if (FAILED(hr)) {
    return Error().TakeOver(hr, earlier);
  }
  if (FAILED(hr = document->GetStream(storage.Get(), kWrite, &to))) return Error().TakeOver(hr, document.Get());
  ComPtr<IStream> out;
  if (FAILED(hr = Error().Ask(to.Get(), IID_IStream, &out))) return hr;
  const LARGE_INTEGER origin{};
  if (FAILED(hr = out->Seek(origin, STREAM_SEEK_SET, nullptr))) return Error().TakeOver(hr, out.Get());
  if (from) {
    ComPtr<IStream> in;
    if (FAILED(hr = Error().Ask(from.Get(), IID_IStream, &in))) return hr;
    if (FAILED(hr = in->Seek(origin, STREAM_SEEK_SET, nullptr))) return Error().TakeOver(hr, in.Get());
    // In chunks: a large file is never held whole.
    std::vector<unsigned char> chunk(kChunk);
    for (;;) {
      ULONG read = 0;
      if (FAILED(hr = in->Read(chunk.data(), kChunk, &read))) return Error().TakeOver(hr, in.Get());
      if (read == 0) break;
      ULONG written = 0;
      if (FAILED(hr = out->Write(chunk.data(), read, &written))) return Error().TakeOver(hr, out.Get());
      if (written != read) return Error().Raise(STG_E_MEDIUMFULL);
      copied += read;
    }
  }
  ULARGE_INTEGER size{};
  size.QuadPart = copied;
  if (FAILED(hr = out->SetSize(size))) return Error().TakeOver(hr, out.Get());
  if (FAILED(hr = out->Commit(STGC_DEFAULT))) return Error().TakeOver(hr, out.Get());
  // The size property is a long: content of 2 GB and more reads as the largest size it can hold.
  const LONG stored = copied > static_cast<ULONGLONG>(LONG_MAX) ? LONG_MAX : static_cast<LONG>(copied);
  hr = document->put_Size(stored);
  return FAILED(hr) ? Error().TakeOver(hr, document.Get()) : S_OK;
}

HRESULT CKSVersionable::RevertToRevision(IDispatch* revision) {
  if (!revision) return Error().Raise(E_INVALIDARG);
  if (!Bound()) return NotBound();
  ComPtr<IUnknown> document(Owner());  // the document stays while it is reverted
  ComPtr<IKSObject> earlier;
  HRESULT hr = EarlierRevisionOf(revision, &earlier);
  if (FAILED(hr) || FAILED(hr = TakeRevisionName(earlier.Get()))) return hr;
  // From the rename on, a failure keeps nothing.
  KsSectionWorkArea area;
  if (FAILED(hr = FindWorkArea(&area))) return Abandon(hr);
  LONG state = kStatusWorkingCopy;
  if (!area.userContext) {
    ComPtr<IUnknown> type;
    LONG restored = 0;
    if (FAILED(hr = GetDocumentType(&type))) return Abandon(hr);
    if (type && FAILED(hr = ReadTypeLong(type.Get(), u"_PET2_LOCAL_RESTORED_STATE", &restored))) return Abandon(hr);
    if (restored != 0) state = restored;
  }
  if (state == kStateUnderChange && FAILED(hr = SetWorkflowStartMark())) return Abandon(hr);
  VARIANT_BOOL under = VARIANT_FALSE;
  if (FAILED(hr = GetPropertyBool(kIdsIsUnderRevision, &under))) return Abandon(hr);
  if (under) {
    if (!area.userContext && FAILED(hr = CheckNotInWorkflow())) return Abandon(hr);
    hr = EndWorkingCopy(VARIANT_TRUE, VARIANT_TRUE);  // revoked, and the next working copy begun
  } else {
    hr = CreateWorkingCopy(nullptr);
  }
  if (FAILED(hr)) return Abandon(hr);
  VariantValue number;
  if (FAILED(hr = ReadCurrentNumber(number.Ptr()))) return Abandon(hr);
  const OLECHAR* kept = number.Type() == VT_BSTR && number.Get().bstrVal ? number.Get().bstrVal : u"";
  const BStr keptNumber(kept);
  if (FAILED(hr = TakeOverContent(earlier.Get()))) return Abandon(hr);
  if (FAILED(hr = PutPropertyString(kIdsVersionNumber, keptNumber.Get()))) return Abandon(hr);
  if (FAILED(hr = StampWorkingCopyCreated(area.userContext, true, nullptr, state))) return Abandon(hr);
  return S_OK;
}

HRESULT CKSVersionable::ReplaceWithRevision(IDispatch* revision) {
  if (!revision) return Error().Raise(E_INVALIDARG);
  if (!Bound()) return NotBound();
  ComPtr<IUnknown> document(Owner());
  ComPtr<IKSObject> earlier;
  HRESULT hr = EarlierRevisionOf(revision, &earlier);
  if (FAILED(hr) || FAILED(hr = TakeRevisionName(earlier.Get()))) return hr;
  VARIANT_BOOL under = VARIANT_FALSE;
  if (FAILED(hr = GetPropertyBool(kIdsIsUnderRevision, &under))) return Abandon(hr);
  if (under) {
    KsSectionWorkArea area;
    if (FAILED(hr = FindWorkArea(&area))) return Abandon(hr);
    if (!area.userContext && FAILED(hr = CheckNotInWorkflow())) return Abandon(hr);
  }
  if (FAILED(hr = TakeOverContent(earlier.Get()))) return Abandon(hr);
  return S_OK;
}

}  // namespace edm
