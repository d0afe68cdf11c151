// CKSComplexLookupList: the typed wrapper of a field-path definition, a folder structure whose folder names are
// property values. The definition names the link role under which its folders hang below each other (values
// link role) and the one under which documents are filed in them (object link role), has a root folder and a
// tree of levels (with branches at branch points). Below the root, CreateFolderPath makes the folders of a path
// of values and files a document in the last one; GetFolderPath reads the path of a filed document back.
//
// IKSComplexLookupList and IKSComplexLookupList2 are one part. An unbound wrapper answers E_UNEXPECTED; failures
// of the section and the persistent objects are taken over. Used on its apartment's thread.
#pragma once

#include "CKSMetaObject.h"
#include "KsDualForward.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomSchema.h>

#include <string>
#include <vector>

class CLibrary;
class CKSError;
struct IKSObject;

extern const GUID KsFieldPathDefinitionMetaClassId;  // {67CB6D35-B4AD-11D0-A75C-002018345407}
// The property a folder of the structure carries: "*" on the root folder, the ID text of its level's property
// definition on a field-path folder.
extern const OLECHAR kKsFieldPathValueRoleName[];  // "__COMPLEXLOOKUPVALUELINKROLE"

class CKSComplexLookupList final : public CKSMetaObject, public IKSComplexLookupList2, public IKSEventSinkHost {
 public:
  explicit CKSComplexLookupList(CLibrary* library);

  KS_FORWARD_TO_CKSBASE

  // A new wrapper bound to section and object, as IKSComplexLookupList (or IDispatch) in *out (counted; null on
  // failure). Failures are copied into errorOwner.
  static HRESULT CreateInstance(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IKSComplexLookupList** out);
  static HRESULT CreateDispatch(CKSError& errorOwner, CLibrary* library, IUnknown* section, IUnknown* object,
                                IDispatch** out);

  // IPersistKSObject: E_UNEXPECTED without a persistent object; installs the levels view and binds.
  HRESULT InitializeObject(IUnknown* section, IUnknown* object) override;

  // IKSComplexLookupList.
  HRESULT get_Name(BSTR* name) override;
  HRESULT get_DisplayName(BSTR* name) override;
  HRESULT put_DisplayName(BSTR name) override;
  HRESULT get_ID(BSTR* id) override;
  HRESULT get_ValuesLinkRole(BSTR* role) override;
  HRESULT put_ValuesLinkRole(BSTR role) override;
  HRESULT get_ObjectLinkRole(BSTR* role) override;
  HRESULT put_ObjectLinkRole(BSTR role) override;
  HRESULT get_RootFolder(IDispatch** folder) override;
  HRESULT PutRootFolder(VARIANT_BOOL owned, IUnknown* folder) override;
  HRESULT CreateFolderPath(BSTR path, IUnknown* object) override;
  HRESULT GetFolderPath(IUnknown* object, BSTR* path) override;
  HRESULT get_Levels(IDispatch** view) override;
  HRESULT AddLevel(BSTR name, LONG position, IKSComplexLookupListLevel** level) override;
  HRESULT GetLevel(BSTR name, IKSComplexLookupListLevel** level) override;
  HRESULT RefreshPropertyLinks(VARIANT* names) override;
  HRESULT AttachFolders(IUnknown* folder, IUnknown* level) override;
  HRESULT DetachFolders(IUnknown* level) override;
  HRESULT MarkRootFolder() override;

  // IKSEventSinkHost: a level taken out of the levels view (index 0) must have no branches
  // (KSOM_E_BRANCHESSTILLDEFINED); its owner links are removed then. The rest answer S_OK / allow.
  HRESULT DetachSink(LONG tag) override;
  HRESULT BeforeAdd(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT BeforeRemove(LONG tag, VARIANT* item, VARIANT_BOOL* allowed) override;
  HRESULT ItemAdded(LONG tag, LONG position, REFIID itemIid, IUnknown* item) override;
  HRESULT ItemRemoved(LONG tag, REFIID itemIid, IUnknown* item) override;
  HRESULT AfterAdd(LONG tag, VARIANT* item, LONG position) override;
  HRESULT AfterRemove(LONG tag, VARIANT* item) override;
  HRESULT ItemMoved(LONG tag, VARIANT* item, LONG position, VARIANT* argument) override;

 protected:
  ~CKSComplexLookupList() override;
  void* GetInterface(REFIID iid) override;

 private:
  HRESULT CheckBoundObject();
  // A link role property (546 / 548) as the link class it names (E_FAIL for a text that is no object ID).
  HRESULT ReadLinkRole(UINT nameId, GUID* role);
  HRESULT GetLinkRoleText(UINT nameId, BSTR* role);
  HRESULT PutLinkRoleText(UINT nameId, BSTR role);
  HRESULT RootFolder(REFGUID link, IKSObject** folder);
  // CreateFolderPath steps.
  HRESULT CutComponent(REFGUID valuesRole, std::u16string* component);
  HRESULT FindOrCreateFolder(IKSObject* parent, IKSObject* level, REFGUID valuesRole, const std::u16string& name,
                             IKSObject** folder);
  HRESULT FileObject(IKSObject* folder, IUnknown* object);
  // RefreshPropertyLinks steps.
  HRESULT RefreshChain(IKSObject* owner, std::vector<std::u16string>* names);
  HRESULT RefreshLevelLink(IKSObject* level, IKSObject* definition);

  // Folders of a level (CKSComplexLookupListFolders.cpp).
  HRESULT CandidateFolders(IKSObject* folder, REFGUID valuesRole, std::vector<GUID>* candidates);
  HRESULT ApplyFolderValueToDocuments(IKSObject* folder, REFGUID objectRole, REFGUID valuesRole, BSTR fullName,
                                      const VARIANT* value);
};
