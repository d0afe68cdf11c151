#include "recovery/CKSRecoveryLog.h"

#include <Engine/EngineServer.h>

#include <algorithm>

#include "CKSError.h"
#include "edm/KsLinkedIds.h"
#include "KsModelIds.h"
#include "KsObjectId.h"
#include "KsPropertyNames.h"
#include "KsRecoveryLogText.h"

#include <Com/BStr.h>
#include <Com/ComPtr.h>
#include <Com/OleAuto.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomErrors.h>
#include <objsrv/KsomObjectFaces.h>

#include <cstdio>
#include <string>
#include <vector>

namespace edm {

namespace {

constexpr LONG kPathOnly = 0;  // the stream information's kind: neither compression nor values
// The stamps that say a document changed, as the model names them (set and coded name): read under the path the
// model stores them at, which drops the coding.
struct Stamp {
  const OLECHAR* set;
  const OLECHAR* name;
};
constexpr Stamp kCreated{u"KSFSObjectPropertySet", u"_PET4_LOCAL_CREATED"};
constexpr Stamp kModified{u"KSFSObjectPropertySet", u"_PET1_LOCAL_MODIFIED"};
constexpr Stamp kRenditionUpdated{u"KSDocumentPropertySet", u"_PET2_LOCAL_RENDITION_UPDATED"};

std::u16string IdText(IKSObject* object) {
  GUID id{};
  object->GetID(&id);
  OLECHAR text[KS_OBJECT_ID_TEXT_LENGTH + 1];
  KsFormatObjectIdText(id, text);
  return text;
}

std::u16string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return std::u16string(text, text + 10);
}

std::u16string Decimal(long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

std::u16string Joined(const std::u16string& folderPath, const std::u16string& name) {
  return folderPath + (!folderPath.empty() && folderPath.back() == u'\\' ? u"" : u"\\") + name;
}

}  // namespace

void CKSRecoveryLog::TellProgress(IKSProgress* progress, long total) {
  progress_ = progress;
  total_ = total;
  if (progress_) progress_->SetTotal(total);
}

// A percent at most per call back: each one crosses to the caller's process.
void CKSRecoveryLog::Advance() {
  if (!progress_ || total_ <= 0) return;
  const long walked = std::min(static_cast<long>(documents_.size()), total_);
  const long percent = walked * 100 / total_;
  if (percent == percentTold_) return;
  percentTold_ = percent;
  progress_->SetPosition(walked);
}

HRESULT CKSRecoveryLog::WalkFolder(IKSObject* folder, const std::u16string& path) {
  GUID folderId{};
  if (HRESULT hr = folder->GetID(&folderId); FAILED(hr)) return error_.TakeOver(hr, folder);
  if (!folders_.insert(folderId).second) return S_OK;  // a folder reached twice is walked once
  std::vector<GUID> ids;
  HRESULT hr = KsLinkedIds(error_, folder, kKsDocumentContainmentLink, false, &ids);
  if (FAILED(hr)) return hr;
  for (const GUID& id : ids) {
    if (!documents_.insert(id).second) continue;
    Advance();
    ComPtr<IKSObject> document;
    if (FAILED(hr = section_->OpenObject(id, &document))) return error_.TakeOver(hr, section_);
    if (FAILED(hr = WriteDocument(document.Get(), path))) return hr;
  }
  ids.clear();
  if (FAILED(hr = KsLinkedIds(error_, folder, kKsFolderContainmentLink, false, &ids))) return hr;
  for (const GUID& id : ids) {
    ComPtr<IKSObject> child;
    if (FAILED(hr = section_->OpenObject(id, &child))) return error_.TakeOver(hr, section_);
    std::u16string name;
    bool missing = false;
    if (FAILED(hr = ObjectName(child.Get(), &name, &missing))) return hr;
    if (FAILED(hr = WalkFolder(child.Get(), Joined(path, name)))) return hr;
  }
  return S_OK;
}

HRESULT CKSRecoveryLog::ObjectName(IKSObject* object, std::u16string* name, bool* missing) {
  BStr text;
  HRESULT hr = object->GetDisplayName(&text);
  if (FAILED(hr)) return error_.TakeOver(hr, object);
  *missing = text.Length() == 0;
  *name = *missing ? IdText(object) : std::u16string(text.View());
  return S_OK;
}

HRESULT CKSRecoveryLog::IsWanted(IKSObject* document, bool* wanted) {
  *wanted = true;
  if (options_.since == 0) return S_OK;
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = error_.Ask(document, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  *wanted = false;
  const Stamp content[] = {kCreated, kModified};
  const Stamp rendition[] = {kRenditionUpdated};
  const auto check = [&](const Stamp& stamp) {
    BStr path;
    HRESULT read = KsPropertyPathOfText(error_, stamp.set, stamp.name, &path, nullptr, nullptr);
    if (FAILED(read)) return read;
    VariantValue value;
    read = extended->GetAttribute(path.Get(), value.Ptr());
    if (FAILED(read)) return error_.TakeOver(read, extended.Get());
    if (value.Type() == VT_DATE && value.Get().date > options_.since) *wanted = true;
    return S_OK;
  };
  if (options_.renditions) return check(rendition[0]);
  for (const Stamp& stamp : content) {
    if (FAILED(hr = check(stamp))) return hr;
  }
  return S_OK;
}

HRESULT CKSRecoveryLog::StreamName(IKSObject* document, HRESULT* refused, std::u16string* name) {
  *refused = S_OK;
  name->clear();
  ComPtr<IInternalKSObject2> internal;
  HRESULT hr = error_.Ask(document, IID_IInternalKSObject2, &internal);
  if (FAILED(hr)) return hr;
  // The stream's file as the stream service keeps it, relative to the stream root: what the recover tool is given.
  KSSTREAMINFO info{};
  hr = internal->GetStreamInfo(storage_, kPathOnly, &info);
  if (hr == S_OK && info.path) *name = std::u16string(info.path, SysStringLen(info.path));
  SysFreeString(info.path);
  if (hr == S_FALSE) {
    *refused = KSOM_E_NOSTORAGE;
  } else if (FAILED(hr)) {
    // The document's own trouble: it is named in the log and the walk goes on.
    *refused = hr;
  } else if (name->empty()) {
    *refused = E_UNEXPECTED;
  }
  return S_OK;
}

HRESULT CKSRecoveryLog::RemarkUnreached(long total) {
  // An older walk that began below the main area leaves the documents above its start out by design.
  if (options_.older && !walkedRoot_) return S_OK;
  const long reached = static_cast<long>(documents_.size());
  if (total <= reached) return S_OK;
  counts_.unreached = total - reached;
  return Remark(u"RecoveryLog: " + Decimal(counts_.unreached) +
                u" documents of the vault are not in this log: they lie in no folder below the vault's root folder" +
                (counts_.contextsLeftOut ? u", or in a context this log left out" : u""));
}

HRESULT CKSRecoveryLog::Remark(const std::u16string& text) {
  return file_.WriteLine((options_.older ? u"REM " : u"rem ") + KsRecoveryLogEscape(text, false));
}

HRESULT CKSRecoveryLog::WriteDocument(IKSObject* document, const std::u16string& folderPath) {
  bool wanted = true;
  HRESULT hr = IsWanted(document, &wanted);
  if (FAILED(hr) || !wanted) return hr;
  std::u16string name;
  bool missing = false;
  if (FAILED(hr = ObjectName(document, &name, &missing))) return hr;
  if (missing && !options_.older) {
    ++counts_.warnings;
    if (FAILED(hr = Remark(u"RecoveryLog: Display name for document " + name + u" is empty"))) return hr;
  }
  if (options_.renditions) name += u".Rendition";
  HRESULT refused = S_OK;
  std::u16string stream;
  if (FAILED(hr = StreamName(document, &refused, &stream))) return hr;
  if (FAILED(refused)) {
    ++(refused == KSOM_E_NOSTORAGE ? counts_.noContent : counts_.unreadable);
    error_.ClearErrorInfo();
    const std::u16string place = Joined(folderPath, name);
    if (options_.older) {
      // A document without content has nothing to recover; any other is named, never left out silently.
      if (refused == KSOM_E_NOSTORAGE) return S_OK;
      return file_.WriteLine(u"REM Failed to get document " +
                             Joined(KsRecoveryLogEscapePath(folderPath), KsRecoveryLogEscape(name, true)) + u".");
    }
    if (refused == KSOM_E_NOSTORAGE) {
      return Remark(u"RecoveryLog: Document " + place +
                    (options_.renditions ? u" has no rendition" : u" has no content"));
    }
    return Remark(u"RecoveryLog: Document " + place + u" skipped, its stream could not be opened (" + Hex(refused) +
                  u")");
  }
  const std::u16string command = u"KSRecover %recoverdir% \"" + KsRecoveryLogEscape(stream, false) + u"\" \"" +
                                 userContext_ + u"\" \"" +
                                 Joined(KsRecoveryLogEscapePath(folderPath), KsRecoveryLogEscape(name, true)) + u"\"";
  if (FAILED(hr = file_.WriteLine(command))) return hr;
  ++counts_.written;
  return file_.WriteLine(u"if errorlevel 1 goto end");
}

}  // namespace edm
