#include "CICGroups.h"

#include "CICGroup.h"
#include "KsAccountSids.h"
#include "KsProviderAnswers.h"

#include <Base/Errors.h>
#include <Com/ErrorInfo.h>

#include <new>

const CvInterfaceEntry* CICGroups::Table() {
  static const CvInterfaceEntry table[] = {CvEntryAs<CICGroups, IICGroups>(IID_IICCollection),
                                           CvEntry<CICGroups, IICGroups>(), CvEndEntry()};
  return table;
}

HRESULT CICGroups::Create(std::vector<cvsec::DirectoryGroup> groups, REFIID iid, void** ppv) {
  *ppv = nullptr;
  CICGroups* made = new (std::nothrow) CICGroups(std::move(groups));
  if (!made) return E_OUTOFMEMORY;
  return CvFinishCreation(made, iid, ppv);
}

HRESULT CICGroups::get_Count(LONG* count) {
  if (!count) return E_POINTER;
  *count = static_cast<LONG>(groups_.size());
  return S_OK;
}

HRESULT CICGroups::get_Names(VARIANT* names) {
  std::vector<KsNumberedName> entries;
  for (const cvsec::DirectoryGroup& group : groups_) entries.push_back({KsGroupNumber(group), group.name});
  return KsAnswerNameTable(entries, names);
}

HRESULT CICGroups::get_Sids(VARIANT* sids) {
  std::vector<std::u16string> texts;
  for (const cvsec::DirectoryGroup& group : groups_) texts.push_back(KsSidText(group.sid));
  return KsAnswerTexts(texts, sids);
}

HRESULT CICGroups::get_Item(VARIANT key, IICGroup** group) {
  if (!group) return E_POINTER;
  *group = nullptr;
  LONG index = 0;
  if (KsKeyIndex(key, &index)) {
    if (index < 0 || index >= static_cast<LONG>(groups_.size())) return E_INVALIDARG;
    return CICGroup::Create(groups_[index], IID_IICGroup, reinterpret_cast<void**>(group));
  }
  std::u16string text;
  if (FAILED(KsKeyText(key, &text))) return E_INVALIDARG;
  for (const cvsec::DirectoryGroup& member : groups_) {
    if (member.name == text || (KsIsSidText(text) && KsSidText(member.sid) == text))
      return CICGroup::Create(member, IID_IICGroup, reinterpret_cast<void**>(group));
  }
  const std::u16string message = u"The group '" + text + u"' is not in this collection.";
  return CvSetErrorInfo(HRESULT_FROM_WIN32(NERR_GroupNotFound), u"UserDatabase", message.c_str());
}
