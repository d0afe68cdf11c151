// The candidate strings of an edit's autocompletion, as the string enumerator (IEnumString) a completion object
// reads them from, and the link between an edit and its completion object. The owner fills the strings; the
// completion object re-reads them whenever the edit's text is typed.
//
// References: made with a count of 0 (hold it in a ComPtr). While attached, the completion object holds the
// enumerator and the enumerator holds the completion object; Detach breaks that cycle, and the combo box
// detaches when it goes. User-interface thread only; the count is changed with interlocked operations.
#pragma once

#include <Ccl/AutoComplete.h>

#include <Base/Export.h>
#include <Com/ComPtr.h>
#include <Com/ObjectRoot.h>

#include <QStringList>

class QLineEdit;

class CV_EXPORT CcAutoComplete final : public CvObjectRoot, public IEnumString {
 public:
  CcAutoComplete();
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // Up to celt strings (0 counts as 1) from the position on, each in task memory the caller frees; S_OK when
  // all were returned, S_FALSE when fewer; E_OUTOFMEMORY (nothing returned, the position kept) when a copy
  // cannot be made; E_POINTER for a null array.
  HRESULT Next(ULONG celt, LPOLESTR* rgelt, ULONG* pceltFetched) override;
  // Past the end the position stops at the end: S_FALSE.
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  // A new enumerator of the same strings at the same position, owned by the caller.
  HRESULT Clone(IEnumString** ppenum) override;

  void SetStrings(const QStringList& strings) { strings_ = strings; }
  void AddString(const QString& text) { strings_.append(text); }
  const QStringList& Strings() const { return strings_; }
  ULONG Position() const { return position_; }

  // Gives edit a completion object fed by this enumerator with the completion options (ACO_...); a completion
  // object made earlier is used again. The completion object's HRESULT on failure.
  HRESULT Attach(QLineEdit* edit, DWORD options);
  // Releases the completion object.
  void Detach();
  bool IsAttached() const { return attached_; }
  // The completion object (no reference added); null when none.
  IAutoComplete* CompletionObject() const { return completion_.Get(); }

 private:
  ~CcAutoComplete() override;

  QStringList strings_;
  ComPtr<IAutoComplete> completion_;
  ULONG position_ = 0;
  bool attached_ = false;
};
