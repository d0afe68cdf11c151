#include "NewNames.h"

#include "SnapinMessageBox.h"
#include "SnapinStrings.h"
#include "UserInputBox.h"

#include <Ccl/Names.h>

namespace {

constexpr UINT kIdsNewUserCaption = 1062;
constexpr UINT kIdsNewUserPrompt = 1063;
constexpr UINT kIdsInvalidUserName = 1069;
constexpr UINT kIdsNewGroupCaption = 1071;
constexpr UINT kIdsNewGroupPrompt = 1072;
constexpr UINT kIdsInvalidGroupName = 1075;
constexpr int kMaxUserName = 2000;

}  // namespace

CString KsFilterUserName(const CString& text) {
  return CcFilterChars(text.GetString(), kMaxUserName,
                       CC_FILTER_UNICODE_LETTERS | CC_FILTER_BLANK | CC_FILTER_DOLLAR | CC_FILTER_HYPHEN |
                           CC_FILTER_DOT | CC_FILTER_AT);
}

bool KsAskNewUserName(QWidget* owner, CString* name) {
  CString text;
  for (;;) {
    if (!UserInputBox::Ask(owner, LoadSnapinString(kIdsNewUserCaption), LoadSnapinString(kIdsNewUserPrompt), text))
      return false;
    const CString filtered = KsFilterUserName(text);
    if (filtered != text || filtered.IsEmpty()) {
      text = filtered;
      continue;
    }
    if (!CcIsValidFileName(text.GetString())) {
      SnapinMessageBox::Show(owner, LoadSnapinString(kIdsInvalidUserName), kMbOk | kMbIconWarning);
      continue;
    }
    *name = text;
    return true;
  }
}

bool KsAskNewGroupName(QWidget* owner, CString* name) {
  CString text;
  for (;;) {
    if (!UserInputBox::Ask(owner, LoadSnapinString(kIdsNewGroupCaption), LoadSnapinString(kIdsNewGroupPrompt),
                           text))
      return false;
    text.Trim();
    if (!CcIsValidFileName(text.GetString())) {
      SnapinMessageBox::Show(owner, LoadSnapinString(kIdsInvalidGroupName), kMbOk | kMbIconWarning);
      continue;
    }
    *name = text;
    return true;
  }
}
