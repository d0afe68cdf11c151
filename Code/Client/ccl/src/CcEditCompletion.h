// The completion object of an edit (the autocompletion class the platform's shell provides): a QCompleter on
// the edit whose candidates it re-reads from its string enumerator each time the user types. Suggest shows the
// matching candidates in a pop-up list; append alone completes the text in the edit. Search items and the
// up/down-key drop are not offered (the options are kept and answered).
#pragma once

#include <Ccl/AutoComplete.h>

#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

#include <QPointer>

class QCompleter;
class QLineEdit;
class QStringListModel;

class CcEditCompletion final : public CvObjectRoot, public IAutoComplete2 {
 public:
  CcEditCompletion();
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // hwndEdit names the QLineEdit; punkACL must answer IEnumString. E_INVALIDARG otherwise. The paths are not
  // used (no registry lists, no quick-complete format).
  HRESULT Init(HWND hwndEdit, IUnknown* punkACL, LPCOLESTR pwszRegKeyPath, LPCOLESTR pwszQuickComplete) override;
  HRESULT Enable(BOOL fEnable) override;
  HRESULT SetOptions(DWORD dwFlag) override;
  HRESULT GetOptions(DWORD* pdwFlag) override;

 private:
  ~CcEditCompletion() override;
  void reload();
  void applyOptions();

  QPointer<QLineEdit> edit_;
  QPointer<QCompleter> completer_;
  QStringListModel* model_ = nullptr;  // owned by the completer
  ComPtr<IEnumString> source_;
  DWORD options_ = ACO_AUTOSUGGEST;
  bool enabled_ = true;
};
