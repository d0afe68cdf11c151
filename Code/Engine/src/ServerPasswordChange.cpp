#include "ServerPasswordChange.h"

#include "PgConnection.h"
#include "ServerAccount.h"

#include <Base/Export.h>
#include <Base/Utf.h>
#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Com/ComPtr.h>
#include <Com/ErrorInfo.h>
#include <Com/StdInterfaces.h>
#include <Engine/EngineCodes.h>

#include <libpq-fe.h>

#include <cctype>
#include <memory>

namespace {

// "SCRAM-SHA-256$<iterations>:<salt>$<stored key>:<server key>", the parts in base64.
bool IsScramVerifier(const std::string& text) {
  const std::string head = "SCRAM-SHA-256$";
  if (text.rfind(head, 0) != 0) return false;
  for (size_t i = head.size(); i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '/' && c != '=' && c != '$' && c != ':') return false;
  }
  return true;
}

HRESULT Refuse(HRESULT hr, const std::u16string& text, std::u16string* errorText) {
  *errorText = text;
  return CvSetErrorInfo(hr, u"Engine", text.c_str());
}

// The text of the error information the last failed call set.
std::u16string LastErrorText() {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {};
  BStr description;
  if (FAILED(info->GetDescription(&description)) || !description.Get()) return {};
  // Read it, then hand it back: the caller's error information stays set.
  SetErrorInfo(0, info.Get());
  return description.Get();
}

}  // namespace

HRESULT ServerPasswordChange(const std::u16string& containerKey, const std::u16string& server,
                             const std::u16string& oldPassword, const std::u16string& newPassword,
                             std::u16string* errorText) {
  errorText->clear();
  if (server.empty()) return Refuse(E_INVALIDARG, u"No database server was named.", errorText);
  // The server turns an empty password into none at all, after which the account can no longer log on.
  if (newPassword.empty())
    return Refuse(E_INVALIDARG, u"The new password of a database server account must not be empty.", errorText);
  ServerAccount account;
  // The old password is the caller's: the stored one is not read (a value left in the old form by an older version
  // must not stop the change that replaces it).
  HRESULT hr = ServerAccountRead(containerKey, ServerKind::Sql, server, &account, ServerAccountPart::WithoutPassword);
  if (FAILED(hr)) return *errorText = LastErrorText(), hr;
  if (account.windowsAuthentication)
    return Refuse(E_UNEXPECTED, u"The account logs on with the system's authentication; it has no password here.",
                  errorText);
  std::unique_ptr<PgConnection> connection;
  hr = PgConnection::Open(PgAccount{WideToUtf8(server), "postgres", WideToUtf8(account.name), WideToUtf8(oldPassword)},
                          &connection);
  if (FAILED(hr)) return *errorText = LastErrorText(), hr;
  const std::string verifier = connection->PasswordVerifier(WideToUtf8(newPassword));
  if (!IsScramVerifier(verifier))
    return Refuse(KSCI_E_SQL_ERROR, u"The new password could not be prepared for the database server.", errorText);
  hr = connection->Exec("ALTER ROLE CURRENT_USER PASSWORD '" + verifier + "'");
  if (FAILED(hr)) return *errorText = LastErrorText(), hr;
  return S_OK;
}

extern "C" CV_EXPORT HRESULT SQL_ChangePassword(const char16_t* containerKey, const char16_t* server,
                                                const char16_t* oldPassword, const char16_t* newPassword,
                                                BSTR* errorText) {
  return CvComBoundary([&] {
    if (errorText) *errorText = nullptr;
    std::u16string text;
    HRESULT hr;
    if (!containerKey || !server || !oldPassword || !newPassword) {
      text = u"Invalid arguments.";
      hr = CvSetErrorInfo(E_INVALIDARG, u"Engine", text.c_str());
    } else {
      hr = ServerPasswordChange(containerKey, server, oldPassword, newPassword, &text);
    }
    if (FAILED(hr) && errorText && !text.empty())
      *errorText = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return hr;
  });
}
