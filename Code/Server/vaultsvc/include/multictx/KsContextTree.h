// KsContextTree: the contexts of a vault as a multi-context search sees them, read once through a section: the
// vault's root context (the main area), every work area below it at any depth, and the user contexts (work lists)
// below each of them. Documents worked on in a work area or a user context are visible only to a section opened
// there, so the search visits every context the vault has rather than those the caller's own section can see.
//
// Selection (Select) decides which contexts a search reports: every context, or the work areas whose display
// name meets a criterion, each with the user contexts below it that the caller works in: its own one where the
// area isolates work, the shared one ("*") where it does not, or every one when all contexts are asked for.
//
// Failures are raised on (or taken over into) the error object given and returned. Threads: the caller's.
#pragma once

#include <Base/Types.h>
#include <Com/AutomationTypes.h>
#include <Com/ComPtr.h>
#include <objsrv/KsomSchema.h>
#include <objsrv/KsomSection.h>

#include <string>
#include <vector>

class CKSError;

namespace edm {

struct KsContextNode {
  GUID id{};
  GUID parent{};  // the null ID for the root context
  bool user = false;
  bool isolated = false;      // work areas: work isolation is on
  std::u16string name;        // internal name (a user context: its user's name, "*" for the shared one)
  std::u16string displayName;
  // Loaded with keepRefused: why the section may not open this context (S_OK when it may). Such a node has its
  // ID, parent and kind only; nothing below it is known.
  HRESULT refused = S_OK;
};

// How Select chooses: nameOp is the engine's operator code for the display-name criterion (name empty: none).
struct KsContextChoice {
  std::u16string name;
  LONG nameOp = 1;
  bool allContexts = false;
  std::u16string user;  // the caller's user name, as its user contexts are named
};

class KsContextTree {
 public:
  // Reads every context of the vault of section, from its root context down. A context the section may not open
  // (E_ACCESSDENIED) fails the load, or with keepRefused is kept as a refused node and the walk goes on.
  HRESULT Load(CKSError& error, IKSSection* section, bool keepRefused = false);

  const std::vector<KsContextNode>& Nodes() const { return nodes_; }
  const KsContextNode* Find(const GUID& id) const;
  bool Contains(const GUID& id) const { return Find(id) != nullptr; }
  // The contexts directly below id (work areas first, then user contexts, each in the vault's order).
  std::vector<GUID> ChildrenOf(const GUID& id) const;

  // The IDs of the contexts choice selects. The display-name criterion is applied by the engine (matches holds
  // the IDs of the work areas it keeps) so that its operators mean what they mean in a property filter.
  std::vector<GUID> Select(const KsContextChoice& choice, const std::vector<GUID>& matches) const;
  // The IDs of the work areas (not user contexts), for the display-name criterion.
  std::vector<GUID> WorkAreas() const;

 private:
  HRESULT Walk(CKSError& error, IKSSection* section, IKSContext* root, IKSContext* context, const GUID& parent,
               bool user);
  HRESULT AddChildren(CKSError& error, IKSSection* section, IKSContext* root, IKSContext* context,
                      const GUID& id);

  std::vector<KsContextNode> nodes_;
  bool keepRefused_ = false;
};

}  // namespace edm
