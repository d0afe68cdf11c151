// The walk through the vault's contexts. A document worked on in a work area or a user's work list is visible as
// that version only to a section opened there, so every context is read in a section of its own, with the caller's
// account: what the caller may not read there stays out, and a context it may not enter at all is named in the log
// rather than passed over.
#include "recovery/CKSRecoveryLog.h"

#include "CKSError.h"
#include "KsModelIds.h"
#include "multictx/KsOwnContextDocuments.h"
#include "KsPropertyNames.h"
#include "edm/KsQuerySets.h"
#include "KsRecoveryLogText.h"
#include "workflow/KsToDoPersons.h"

#include <Com/BStr.h>
#include <Com/ComBase.h>
#include <Base/WideString.h>
#include <Com/VariantValue.h>
#include <objsrv/KsomObjectQuery.h>
#include <objsrv/KsomSchema.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace edm {

namespace {

constexpr OLECHAR kWorkflowSet[] = u"KSDocumentWorkFlowPropertySet";
constexpr OLECHAR kToDoPerson[] = u"_PET2_REMOTE_TODOPERSON";
constexpr OLECHAR kSharedUserContext[] = u"*";
constexpr OLECHAR kNoToDoPerson[] = u"{NO TODOPERSON}";

std::u16string JoinedPlace(const std::u16string& parent, const std::u16string& component) {
  return parent + (!parent.empty() && parent.back() == u'\\' ? u"" : u"\\") + component;
}

std::u16string HexCode(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return std::u16string(text, text + 10);
}

// The name a context has in the places of the log: a user context by its internal name (its user's, "*" for a
// shared work list), any other by the name users see; one the caller may not open by its ID, its names being
// hidden from the caller.
std::u16string PlaceName(const KsContextNode& node) {
  if (FAILED(node.refused)) return CvGuidToString(node.id);
  if (node.user || node.displayName.empty()) return node.name;
  return node.displayName;
}

// The context's path of names from the vault's root context ("\\") down, each name escaped as one component.
std::u16string NamedPlace(const KsContextTree& tree, const KsContextNode& node) {
  if (node.parent == GUID{}) return u"\\";
  const KsContextNode* parent = tree.Find(node.parent);
  const std::u16string above = parent ? NamedPlace(tree, *parent) : std::u16string(u"\\");
  return JoinedPlace(above, KsRecoveryLogEscape(PlaceName(node), true));
}

}  // namespace

HRESULT CKSRecoveryLog::WriteContexts(IKSObject* rootFolder) {
  KsContextTree tree;
  HRESULT hr = tree.Load(error_, section_, true);
  if (FAILED(hr)) return hr;
  ComPtr<IKSContext> current;
  if (FAILED(hr = section_->get_Context(&current))) return error_.TakeOver(hr, section_);
  if (!current) return error_.Raise(E_UNEXPECTED);
  BStr idText;
  if (FAILED(hr = current->get_ID(&idText))) return error_.TakeOver(hr, current.Get());
  GUID id{};
  if (FAILED(hr = section_->IdFromString(idText.Get() ? idText.Get() : u"", &id))) {
    return error_.TakeOver(hr, section_);
  }
  ownContext_ = id;
  const KsContextNode* start = tree.Find(id);
  if (!start || tree.Nodes().empty()) return error_.Raise(E_UNEXPECTED);
  // The current form covers the whole vault from its root context, where the tree begins; the older one starts at
  // the section's context, a user's work list at its work area, so that the area's own documents come with it.
  if (!options_.older) {
    id = tree.Nodes().front().id;
  } else if (start->user) {
    id = start->parent;
  }
  return WalkContext(tree, id, rootFolder);
}

bool CKSRecoveryLog::IsOthersWorkList(const KsContextNode& node) const {
  return node.user && !options_.otherWorkLists && node.name != kSharedUserContext &&
         !CvIEquals(node.name, options_.user);
}

HRESULT CKSRecoveryLog::RemarkContextLeftOut(const std::u16string& place, HRESULT refused) {
  ++counts_.contextsLeftOut;
  if (options_.older) return file_.WriteLine(u"REM Failed to get context " + place + u" (" + HexCode(refused) + u").");
  // The place is escaped already: the remark's own escaping would escape it twice.
  return file_.WriteLine(u"rem RecoveryLog: Context " + place + u" is not in this log: the caller may not open it (" +
                         HexCode(refused) + u")");
}

HRESULT CKSRecoveryLog::SectionAt(const GUID& id, ComPtr<IKSSection>& section) {
  section.Reset();
  if (id == ownContext_) {
    section = section_;
    return S_OK;
  }
  ComPtr<IKSExtendedSection> extended;
  HRESULT hr = error_.Ask(section_, IID_IKSExtendedSection, &extended);
  if (FAILED(hr)) return hr;
  hr = extended->OpenSectionAtContext(id, 0, section.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr) && !section) hr = E_UNEXPECTED;
  if (FAILED(hr)) {
    // The caller may not work there: the context is named by the caller of this step.
    error_.ClearErrorInfo();
    section.Reset();
    refused_ = hr;
  }
  return S_OK;
}

HRESULT CKSRecoveryLog::WalkContext(const KsContextTree& tree, const GUID& id, IKSObject* rootFolder) {
  const KsContextNode* node = tree.Find(id);
  if (!node) return error_.Raise(E_UNEXPECTED);
  const bool vaultRoot = node->parent == GUID{};
  const KsContextNode* area = vaultRoot ? nullptr : tree.Find(node->parent);
  const std::u16string place = NamedPlace(tree, *node);
  ComPtr<IKSSection> section;
  HRESULT hr = S_OK;
  if (FAILED(node->refused)) {
    refused_ = node->refused;  // the caller may not read the context itself: nothing of it is written
  } else if (IsOthersWorkList(*node)) {
    refused_ = E_ACCESSDENIED;  // the vault's entry for other users' work lists does not let the caller view them
  } else if (FAILED(hr = SectionAt(id, section))) {
    return hr;
  }
  if (!section) {
    if (FAILED(hr = RemarkContextLeftOut(place, refused_))) return hr;
  } else if (vaultRoot) {
    ComPtr<IKSObject> folder;
    if (section.Get() == section_) {
      folder = rootFolder;
    } else {
      ComPtr<IKSObject> root;
      if (FAILED(hr = section->get_RootObject(&root))) return error_.TakeOver(hr, section.Get());
      if (FAILED(hr = root->GetUniqueChild(kKsRootFolderLink, &folder))) return error_.TakeOver(hr, root.Get());
    }
    IKSSection* own = section_;
    section_ = section.Get();
    userContext_ = u"/";  // the root context, as the recover tool expects it
    walkedRoot_ = true;
    ++counts_.contexts;
    hr = WalkFolder(folder.Get(), u"\\");
    section_ = own;
    if (FAILED(hr)) return hr;
  } else {
    const bool shared = node->user && area && !area->isolated && node->name == kSharedUserContext;
    ++counts_.contexts;
    if (FAILED(hr = WriteContextDocuments(section.Get(), place, shared))) return hr;
  }
  if (node->user) return S_OK;
  for (const GUID& child : tree.ChildrenOf(id)) {
    if (FAILED(hr = WalkContext(tree, child, rootFolder))) return hr;
  }
  return S_OK;
}

HRESULT CKSRecoveryLog::WriteContextDocuments(IKSSection* section, const std::u16string& place, bool shared) {
  ComPtr<IKSObjectQuery> own;
  HRESULT hr = KsQueryOwnContextDocuments(error_, section, own);
  std::vector<GUID> ids;
  if (SUCCEEDED(hr)) hr = KsIdsOfQuery(error_, own.Get(), &ids);
  if (FAILED(hr)) return hr;
  IKSSection* kept = section_;
  section_ = section;
  std::set<GUID> written;
  for (const GUID& id : ids) {
    if (!written.insert(id).second) continue;
    if (documents_.insert(id).second) Advance();
    ComPtr<IKSObject> document;
    if (FAILED(hr = section->OpenObject(id, &document))) {
      hr = error_.TakeOver(hr, section);
      break;
    }
    std::u16string folderPath;
    if (FAILED(hr = FolderPathOf(document.Get(), &folderPath))) break;
    userContext_ = place;
    if (shared) {
      // A shared work list holds the work of several people: each document is recovered below its to-do person.
      std::u16string person;
      if (FAILED(hr = ToDoPersonOf(document.Get(), &person))) break;
      if (person.empty()) {
        BStr name;
        document->GetDisplayName(&name);
        if (options_.older) {
          ++counts_.unreadable;
          error_.ClearErrorInfo();
          hr = file_.WriteLine(u"REM Failed to get document " +
                               JoinedPlace(KsRecoveryLogEscapePath(folderPath),
                                           KsRecoveryLogEscape(name.Get() ? name.View() : u"", true)) +
                               u" (no to-do person in " + place + u").");
          if (FAILED(hr)) break;
          continue;
        }
        // The current form recovers such a document all the same, below a place that says what is missing.
        ++counts_.noToDoPerson;
        if (FAILED(hr = Remark(u"RecoveryLog: ToDoPerson for document " +
                               std::u16string(name.Get() ? name.View() : u"") + u" is empty"))) {
          break;
        }
        person = kNoToDoPerson;
      }
      const size_t cut = place.rfind(u'\\');
      userContext_ = place.substr(0, cut + 1) + KsRecoveryLogEscape(person, true);
    }
    if (FAILED(hr = WriteDocument(document.Get(), folderPath))) break;
  }
  section_ = kept;
  return hr;
}

HRESULT CKSRecoveryLog::FolderPathOf(IKSObject* document, std::u16string* path) {
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = error_.Ask(document, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  BStr full;
  hr = extended->GetObjectPath(BStr(u"CommonPropertySet._DISPLAYNAME").Get(), kKsDocumentContainmentLink,
                               kKsFolderContainmentLink, &full);
  if (FAILED(hr)) return error_.TakeOver(hr, extended.Get());
  // "\\" and the names down to the document; "\\" alone for a document in no folder.
  const std::u16string text = full.Get() ? std::u16string(full.View()) : std::u16string();
  const size_t cut = text.rfind(u'\\');
  *path = cut == std::u16string::npos || cut == 0 ? u"\\" : text.substr(0, cut);
  return S_OK;
}

HRESULT CKSRecoveryLog::ToDoPersonOf(IKSObject* document, std::u16string* person) {
  person->clear();
  ComPtr<IKSExtendedObject> extended;
  HRESULT hr = error_.Ask(document, IID_IKSExtendedObject, &extended);
  if (FAILED(hr)) return hr;
  BStr path;
  if (FAILED(hr = KsPropertyPathOfText(error_, kWorkflowSet, kToDoPerson, &path, nullptr, nullptr))) return hr;
  VariantValue value;
  if (FAILED(hr = extended->GetAttribute(path.Get(), value.Ptr()))) return error_.TakeOver(hr, extended.Get());
  if (!KsPersonsGiven(value.Ptr())) return S_OK;
  BStr first;
  if (FAILED(KsGetFirstToDoPerson(&error_, value.Ptr(), &first))) {
    error_.ClearErrorInfo();
    return S_OK;
  }
  if (first.Get()) *person = first.View();
  return S_OK;
}

}  // namespace edm
