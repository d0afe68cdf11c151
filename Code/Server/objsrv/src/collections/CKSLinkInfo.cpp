#include "CKSLinkInfo.h"

#include "KsErrorTable.h"

#include <Com/OleAuto.h>

#include <new>

CKSLinkInfo::CKSLinkInfo(IUnknown* creator, const KSLINK& link, IKSLinkSectionSite* section)
    : CKSObjectCounter(creator), creator_(creator), section_(section), connection_(section), link_(link) {
  Error().SetErrorTable(KsGetModuleErrorTable());
  Error().SetInterfaceId(IID_DKSLinkInfo);
  InitTypeInfo(IID_DKSLinkInfo, static_cast<DKSLinkInfo*>(this));
}

HRESULT CKSLinkInfo::CreateInstance(CKSError& error, IUnknown* creator, const KSLINK& link,
                                    IKSLinkSectionSite* section, IDispatch** out) {
  if (!out) return error.Raise(E_INVALIDARG);
  *out = nullptr;
  CKSLinkInfo* info = new (std::nothrow) CKSLinkInfo(creator, link, section);
  if (!info) return error.Raise(E_OUTOFMEMORY);
  HRESULT hr = info->CKSBase::QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
  if (FAILED(hr)) error.AssignFrom(info->Error());
  info->CKSBase::Release();
  return hr;
}

void* CKSLinkInfo::GetInterface(REFIID iid) {
  if (iid == IID_IUnknown || iid == IID_DKSLinkInfo) return static_cast<DKSLinkInfo*>(this);
  if (iid == IID_IKSLinkInfo) return static_cast<IKSLinkInfo*>(this);
  return CKSObjectCounter::GetInterface(iid);
}

void CKSLinkInfo::OnAddConnection(LONG) { connection_.Add(); }
void CKSLinkInfo::OnReleaseConnection(LONG) { connection_.Release(); }

HRESULT CKSLinkInfo::GetLink(KSLINK* link) {
  if (!link) return Error().Raise(E_INVALIDARG);
  *link = link_;
  return S_OK;
}

// The registry text of id through the section; its failure is taken over.
HRESULT CKSLinkInfo::IdText(const GUID& id, BSTR* text) {
  if (!text) return Error().Raise(E_INVALIDARG);
  *text = nullptr;
  if (!section_) return Error().Raise(E_UNEXPECTED);
  HRESULT hr = section_->IdToText(id, text);
  if (FAILED(hr)) {
    Error().CopyErrorInfo(hr, section_.Get());
    Error().LogIfListed(hr);
  }
  return hr;
}

HRESULT CKSLinkInfo::Date(DATE value, VARIANT* out) {
  if (!out) return Error().Raise(E_INVALIDARG);
  VariantInit(out);
  out->vt = VT_DATE;
  out->date = value;
  return S_OK;
}

HRESULT CKSLinkInfo::get_ChildID(BSTR* id) { return IdText(link_.childId, id); }
HRESULT CKSLinkInfo::get_LinkObjectID(BSTR* id) { return IdText(link_.linkObjectId, id); }
HRESULT CKSLinkInfo::get_ParentID(BSTR* id) { return IdText(link_.parentId, id); }
HRESULT CKSLinkInfo::get_LinkKind(BSTR* id) { return IdText(link_.linkKind, id); }
HRESULT CKSLinkInfo::get_CreationDate(VARIANT* date) { return Date(link_.created, date); }
HRESULT CKSLinkInfo::get_DeletionDate(VARIANT* date) { return Date(link_.deleted, date); }

HRESULT CKSLinkInfo::get_LinkWord(LONG* word) {
  if (!word) return Error().Raise(E_INVALIDARG);
  *word = static_cast<LONG>(link_.word);
  return S_OK;
}
