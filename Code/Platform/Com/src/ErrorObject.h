// ErrorObject: what CreateErrorInfo hands out. Safe to use from any thread (one mutex over the fields), since
// the object moves between threads with the error slot.
#pragma once

#include <Com/ObjectRoot.h>

#include <mutex>
#include <string>

class ErrorObject : public CvObjectRoot, public IErrorInfo, public ICreateErrorInfo {
 public:
  ErrorObject();
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table();
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }

  // IErrorInfo: E_INVALIDARG for a null out pointer; texts come back as new BSTRs owned by the caller.
  HRESULT GetGUID(GUID* pGUID) override;
  HRESULT GetSource(BSTR* pBstrSource) override;
  HRESULT GetDescription(BSTR* pBstrDescription) override;
  HRESULT GetHelpFile(BSTR* pBstrHelpFile) override;
  HRESULT GetHelpContext(DWORD* pdwHelpContext) override;

  // ICreateErrorInfo: texts are copied; null means empty.
  HRESULT SetGUID(REFGUID rguid) override;
  HRESULT SetSource(LPOLESTR szSource) override;
  HRESULT SetDescription(LPOLESTR szDescription) override;
  HRESULT SetHelpFile(LPOLESTR szHelpFile) override;
  HRESULT SetHelpContext(DWORD dwHelpContext) override;

 private:
  std::mutex mutex_;
  GUID guid_ = GUID_NULL;       // guarded by mutex_
  std::u16string source_;       // guarded by mutex_
  std::u16string description_;  // guarded by mutex_
  std::u16string helpFile_;     // guarded by mutex_
  DWORD helpContext_ = 0;       // guarded by mutex_
};
