#include "PamCheck.h"

#include <Base/Errors.h>

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>

namespace cvsec {

namespace {

constexpr char kService[] = "corvana";

// Answers every hidden prompt with the password and every other one with nothing. PAM frees the answers.
int Converse(int count, const pam_message** messages, pam_response** responses, void* data) {
  if (count <= 0) return PAM_CONV_ERR;
  auto* answers = static_cast<pam_response*>(calloc(static_cast<size_t>(count), sizeof(pam_response)));
  if (!answers) return PAM_BUF_ERR;
  const auto* password = static_cast<const std::string*>(data);
  for (int i = 0; i < count; ++i) {
    if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF) answers[i].resp = strdup(password->c_str());
  }
  *responses = answers;
  return PAM_SUCCESS;
}

DWORD ErrorOf(int pamResult, bool accountStep) {
  if (pamResult == PAM_SUCCESS) return ERROR_SUCCESS;
  if (accountStep) return ERROR_ACCOUNT_DISABLED;
  return pamResult == PAM_ACCT_EXPIRED ? ERROR_ACCOUNT_DISABLED : ERROR_LOGON_FAILURE;
}

}  // namespace

DWORD CheckWithPam(const std::string& user, const std::string& password) {
  std::string secret = password;
  pam_conv conversation{Converse, &secret};
  pam_handle_t* handle = nullptr;
  if (pam_start(kService, user.c_str(), &conversation, &handle) != PAM_SUCCESS) return ERROR_LOGON_FAILURE;
  int result = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
  DWORD error = ErrorOf(result, false);
  if (error == ERROR_SUCCESS) {
    result = pam_acct_mgmt(handle, PAM_SILENT);
    error = ErrorOf(result, true);
  }
  pam_end(handle, result);
  // The copy given to PAM goes: callers wipe their own.
  volatile char* p = secret.data();
  for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  return error;
}

DWORD CheckAccountWithPam(const std::string& user) {
  std::string none;
  pam_conv conversation{Converse, &none};
  pam_handle_t* handle = nullptr;
  if (pam_start(kService, user.c_str(), &conversation, &handle) != PAM_SUCCESS) return ERROR_ACCOUNT_DISABLED;
  const int result = pam_acct_mgmt(handle, PAM_SILENT);
  pam_end(handle, result);
  return ErrorOf(result, true);
}

}  // namespace cvsec
