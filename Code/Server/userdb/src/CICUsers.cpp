#include "CICUsers.h"

#include "CICUser.h"
#include "KsAccountSids.h"
#include "CUserDirectory.h"
#include "KsProviderAnswers.h"
#include "KsUserTable.h"

#include <Base/Errors.h>
#include <Com/ErrorInfo.h>

#include <new>

const CvInterfaceEntry* CICUsers::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<CICUsers, IICUsers>(IID_IICCollection),
                                           CvEntry<CICUsers, IICUsers>(), CvEndEntry()};
  return table;
}

HRESULT CICUsers::Create(std::vector<cvsec::DirectoryUser> users, REFIID iid, void** ppv) {
  *ppv = nullptr;
  CICUsers* made = new (std::nothrow) CICUsers(std::move(users));
  if (!made) return E_OUTOFMEMORY;
  return CvFinishCreation(made, iid, ppv);
}

HRESULT CICUsers::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(users_.size());
  return S_OK;
}

HRESULT CICUsers::get_Names(VARIANT* names) {
  if (!names) return E_POINTER;
  std::shared_ptr<CUserDirectory> directory;
  HRESULT hr = CUserDirectory::Current(&directory);
  if (FAILED(hr)) return hr;
  std::vector<KsUserTableRow> rows;
  rows.reserve(users_.size());
  for (const cvsec::DirectoryUser& user : users_) {
    UserRecord record;
    if (FAILED(hr = directory->Record(user.name, &record))) return hr;
    // What the user's record holds beside the account: the values a user's object answers (its full name where
    // the record names one, else the account's), the same in the list as in the user's sheet. Whether the account
    // itself may log on is asked per user, too slowly for a list of every user.
    const std::u16string& fullName = record.fullName ? *record.fullName : user.fullName;
    rows.push_back({static_cast<LONG>(user.uid), user.name, fullName, record.initials, record.title, record.description,
                    record.organizationalUnit, record.active, record.locked});
  }
  return KsAnswerUserTable(rows, names);
}

HRESULT CICUsers::get_Sids(VARIANT* sids) {
  std::vector<std::u16string> texts;
  for (const cvsec::DirectoryUser& user : users_) texts.push_back(KsAccountSidText(user.name));
  return KsAnswerTexts(texts, sids);
}

HRESULT CICUsers::get_Item(VARIANT key, IICUser** user) {
  if (!user) return E_POINTER;
  *user = nullptr;
  LONG index = 0;
  if (KsKeyIndex(key, &index)) {
    if (index < 0 || index >= static_cast<LONG>(users_.size())) return E_INVALIDARG;
    return CICUser::Create(users_[index], IID_IICUser, reinterpret_cast<void**>(user));
  }
  std::u16string text;
  if (FAILED(KsKeyText(key, &text))) return E_INVALIDARG;
  for (const cvsec::DirectoryUser& member : users_) {
    if (member.name == text || (KsIsSidText(text) && KsAccountSidText(member.name) == text))
      return CICUser::Create(member, IID_IICUser, reinterpret_cast<void**>(user));
  }
  const std::u16string message = u"The user '" + text + u"' is not in this collection.";
  return CvSetErrorInfo(HRESULT_FROM_WIN32(NERR_UserNotFound), u"UserDatabase", message.c_str());
}
