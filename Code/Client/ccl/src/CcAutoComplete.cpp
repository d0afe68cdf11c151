#include <Ccl/CcAutoComplete.h>

#include "CcEditCompletion.h"

#include <Base/Boundary.h>
#include <Com/ComBase.h>
#include <Com/SnapshotEnum.h>

#include <QLineEdit>

#include <cstring>

CcAutoComplete::CcAutoComplete() : CvObjectRoot(false) {}

CcAutoComplete::~CcAutoComplete() = default;

const CvInterfaceEntry* CcAutoComplete::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CcAutoComplete, IEnumString>(), CvEndEntry()};
  return table;
}

HRESULT CcAutoComplete::Next(ULONG celt, LPOLESTR* rgelt, ULONG* pceltFetched) {
  if (pceltFetched) *pceltFetched = 0;
  if (!rgelt) return E_POINTER;
  const ULONG wanted = celt == 0 ? 1 : celt;
  const ULONG count = static_cast<ULONG>(strings_.size());
  const ULONG taken = CvEnumItemsToFetch(position_, count, wanted);
  for (ULONG i = 0; i < taken; ++i) {
    const QString& text = strings_[static_cast<qsizetype>(position_ + i)];
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (!copy) {
      for (ULONG j = 0; j < i; ++j) {
        CoTaskMemFree(rgelt[j]);
        rgelt[j] = nullptr;
      }
      return E_OUTOFMEMORY;
    }
    std::memcpy(copy, text.utf16(), text.size() * sizeof(OLECHAR));
    copy[text.size()] = 0;
    rgelt[i] = copy;
  }
  position_ += taken;
  if (pceltFetched) *pceltFetched = taken;
  return taken == wanted ? S_OK : S_FALSE;
}

HRESULT CcAutoComplete::Skip(ULONG celt) {
  return CvEnumSkip(&position_, static_cast<ULONG>(strings_.size()), celt);
}

HRESULT CcAutoComplete::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT CcAutoComplete::Clone(IEnumString** ppenum) {
  if (!ppenum) return E_POINTER;
  *ppenum = nullptr;
  return CvComBoundary([&]() -> HRESULT {
    ComPtr<CcAutoComplete> copy(new CcAutoComplete);
    copy->strings_ = strings_;
    copy->position_ = position_;
    return copy->QueryInterface(IID_IEnumString, reinterpret_cast<void**>(ppenum));
  });
}

HRESULT CcAutoComplete::Attach(QLineEdit* edit, DWORD options) {
  if (!edit) return E_INVALIDARG;
  if (attached_) return S_OK;
  return CvComBoundary([&]() -> HRESULT {
    if (!completion_) completion_ = ComPtr<IAutoComplete>(new CcEditCompletion);
    if (options != 0) {
      ComPtr<IAutoComplete2> second;
      if (SUCCEEDED(completion_.As(&second))) second->SetOptions(options);
    }
    const HRESULT hr = completion_->Init(reinterpret_cast<HWND>(edit), static_cast<IEnumString*>(this), nullptr, nullptr);
    if (SUCCEEDED(hr)) attached_ = true;
    return hr;
  });
}

void CcAutoComplete::Detach() {
  completion_.Reset();
  attached_ = false;
}
