#include "CcEditCompletion.h"

#include <Base/Boundary.h>
#include <Com/ComBase.h>

#include <QCompleter>
#include <QLineEdit>
#include <QStringListModel>

CcEditCompletion::CcEditCompletion() : CvObjectRoot(false) {}

CcEditCompletion::~CcEditCompletion() {
  if (edit_ && edit_->completer() == completer_) edit_->setCompleter(nullptr);
  delete completer_.data();
}

const CvInterfaceEntry* CcEditCompletion::Table() {
  static const CvInterfaceEntry table[] = {CvEntry<CcEditCompletion, IAutoComplete2>(),
                                           CvEntryAs<CcEditCompletion, IAutoComplete2>(IID_IAutoComplete),
                                           CvEndEntry()};
  return table;
}

HRESULT CcEditCompletion::Init(HWND hwndEdit, IUnknown* punkACL, LPCOLESTR, LPCOLESTR) {
  return CvComBoundary([&]() -> HRESULT {
    auto* edit = reinterpret_cast<QLineEdit*>(hwndEdit);
    if (!edit || !punkACL || completer_) return E_INVALIDARG;
    ComPtr<IEnumString> source;
    if (FAILED(punkACL->QueryInterface(IID_IEnumString, reinterpret_cast<void**>(&source)))) return E_INVALIDARG;
    source_ = source;
    edit_ = edit;
    model_ = new QStringListModel;
    completer_ = new QCompleter(model_, edit);
    model_->setParent(completer_);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    QObject::connect(edit, &QLineEdit::textEdited, completer_, [this] { reload(); });
    reload();
    applyOptions();
    return S_OK;
  });
}

// The candidates as the enumerator has them now, read from its start.
void CcEditCompletion::reload() {
  if (!source_ || !model_) return;
  QStringList strings;
  source_->Reset();
  LPOLESTR batch[16];
  ULONG fetched = 0;
  HRESULT hr = S_OK;
  do {
    hr = source_->Next(16, batch, &fetched);
    if (FAILED(hr)) break;
    for (ULONG i = 0; i < fetched; ++i) {
      strings.append(QString::fromUtf16(batch[i]));
      CoTaskMemFree(batch[i]);
    }
  } while (hr == S_OK && fetched > 0);
  if (strings != model_->stringList()) model_->setStringList(strings);
}

void CcEditCompletion::applyOptions() {
  if (!edit_ || !completer_) return;
  const bool on = enabled_ && (options_ & (ACO_AUTOSUGGEST | ACO_AUTOAPPEND));
  completer_->setCompletionMode(options_ & ACO_AUTOSUGGEST ? QCompleter::PopupCompletion
                                                           : QCompleter::InlineCompletion);
  if (on && edit_->completer() != completer_) edit_->setCompleter(completer_);
  if (!on && edit_->completer() == completer_) edit_->setCompleter(nullptr);
}

HRESULT CcEditCompletion::Enable(BOOL fEnable) {
  enabled_ = fEnable != FALSE;
  applyOptions();
  return S_OK;
}

HRESULT CcEditCompletion::SetOptions(DWORD dwFlag) {
  options_ = dwFlag;
  applyOptions();
  return S_OK;
}

HRESULT CcEditCompletion::GetOptions(DWORD* pdwFlag) {
  if (!pdwFlag) return E_POINTER;
  *pdwFlag = options_;
  return S_OK;
}
