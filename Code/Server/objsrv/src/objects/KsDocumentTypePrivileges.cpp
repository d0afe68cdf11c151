#include "KsDocumentTypePrivileges.h"

#include "KsModuleServices.h"

#include <cstdlib>

KsPrivilegeRow KsDocumentTypePrivilegeTable[kKsDocumentTypePrivilegeCount] = {
    {u"_DOCUMENT_VIEWCONTENT", 1},      {u"_DOCUMENT_EDITCONTENT", 1},
    {u"_DOCUMENT_VIEWREDLINES", 1},     {u"_DOCUMENT_EDITREDLINESOUTSIDEWF", 1},
    {u"_DOCUMENT_CHANGETYPE", 1},       {u"_DOCUMENT_SHOWREVISIONS", 1},
    {u"_HYBRID_ATTACH", 1},             {u"_HYBRID_DETACH", 1},
    {u"_HYBRID_DELETE", 1},             {u"_DOCUMENT_COPYOUTSIDEVAULT", 1},
    {u"_DOCUMENT_RENAME", 1},           {u"_DOCUMENT_CHANGEREVNUMBER", 1},
    {u"_DOCUMENT_DRAFTPRINT", 1},       {u"_DOCUMENT_EDIT", 1},
};

void KsSortDocumentTypePrivileges() {
  std::qsort(KsDocumentTypePrivilegeTable, kKsDocumentTypePrivilegeCount, sizeof(KsPrivilegeRow),
             &KsCompareStringPointers);
}

const KsPrivilegeRow* KsFindDocumentTypePrivilege(const OLECHAR* name) {
  if (!name) return nullptr;
  KsPrivilegeRow key{name, 0};
  return static_cast<const KsPrivilegeRow*>(std::bsearch(&key, KsDocumentTypePrivilegeTable,
                                                         kKsDocumentTypePrivilegeCount, sizeof(KsPrivilegeRow),
                                                         &KsCompareStringPointers));
}
