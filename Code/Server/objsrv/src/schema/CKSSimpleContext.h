// CKSSimpleContext: a context path, the in-memory form of one branch of a vault's context tree: the chain of
// contexts from the section's root context down to one context. Each level keeps the context's 128-bit ID, its
// user-context flag, its context flags and its internal name; the path also knows whether a user context on it
// belongs to the caller, and gives a text form that names the chain ("\" for the root alone, then one
// "\" + 32 hexadecimal digits per level below the root).
//
// A path is no COM object: it lives by value inside its owner (the persistent object, the section) or on the
// stack, and is used on its owner's thread. Each path owns its level names; copies never share them.
//
// States: empty (after construction and Clear) -> loaded (Load / SetFromContext, which clear first). A failed
// Load leaves the levels appended so far; callers treat such a path as unusable and clear or reload it. The
// cached text lives until the next Clear.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>
#include <Com/BStr.h>

#include <string>
#include <vector>
#include "KsModelIds.h"

class CKSError;

// One level of a context path.
struct KSContextLevel {
  LONG userContext = 0;  // 1 when the context's "_USER_CONTEXT" is true
  LONG flags = 3;        // the context's flags; 3 when the context has none
  BStr name;             // the context's internal name; null for a level made without a context object
};

class CKSSimpleContext {
 public:
  CKSSimpleContext() = default;
  CKSSimpleContext(const CKSSimpleContext&) = delete;
  CKSSimpleContext& operator=(const CKSSimpleContext&) = delete;
  ~CKSSimpleContext() = default;

  // Frees every level, the IDs and the cached text.
  void Clear();

  // Builds the path from context (a persistent context object, any interface of it; null: the root alone) up
  // its unique parents to the context whose ID is rootId. Failures are raised on or taken over into error:
  // the object's and section's failures as they report them, E_UNEXPECTED for a flags or "_USER_CONTEXT" value
  // of another type, KSOM_E_NOTINTHISCONTEXT when the chain of parents ends elsewhere than at rootId,
  // E_OUTOFMEMORY.
  HRESULT Load(CKSError& error, IUnknown* context, REFGUID rootId);
  // Load from a context wrapper (anything answering IPersistKSObject; null: the root alone). The wrapper's
  // failure to give its persistent object is taken over into error.
  HRESULT SetFromContext(CKSError& error, IUnknown* wrapper, REFGUID rootId);

  // Makes target a copy of this path (levels with their own copies of the names, IDs, own flag); the cached
  // text is not copied. E_OUTOFMEMORY (target left empty then).
  HRESULT CopyLevelsTo(CKSSimpleContext& target) const;
  HRESULT CopyTo(CKSSimpleContext& target) const { return CopyLevelsTo(target); }
  // Hands the levels to target and leaves this path empty. E_OUTOFMEMORY never happens.
  HRESULT MoveTo(CKSSimpleContext& target);

  // The text form into *path (a new BSTR the caller frees), computed once and cached. E_POINTER for a null
  // out pointer, E_OUTOFMEMORY.
  HRESULT GetPath(BSTR* path);

  LONG GetLevelCount() const { return static_cast<LONG>(ids_.size()); }
  // The level IDs, root first (GetLevelCount of them); null for an empty path.
  const GUID* GetLevelIds() const { return ids_.empty() ? nullptr : ids_.data(); }
  // The level's user-context flag; 1 for an index outside the path.
  LONG GetLevelValue(LONG index) const;
  // The level's name; "" for an index outside the path or a level without a name.
  const OLECHAR* GetLevelName(LONG index) const;
  // The level's context flags; 0 for an index outside the path.
  LONG GetLevelFlags(LONG index) const;
  // 1 when the user context on the path nearest the root belongs to the caller (or is the shared one, "*").
  LONG OwnUserContext() const { return ownUserContext_; }
  // Whether the last level is a user context.
  bool IsInUserContext() const { return GetLevelValue(GetLevelCount() - 1) == 1; }

 private:
  bool InRange(LONG index) const { return index >= 0 && index < GetLevelCount(); }
  HRESULT Append(REFGUID id, KSContextLevel level);
  HRESULT LoadChain(CKSError& error, IUnknown* context, REFGUID rootId);
  HRESULT FinishChain(CKSError& error, HRESULT walk, REFGUID rootId);

  std::vector<KSContextLevel> levels_;  // root first
  std::vector<GUID> ids_;               // root first; as long as levels_
  LONG ownUserContext_ = 0;
  BStr pathText_;  // null until GetPath computes it
};

// Whether context (a persistent context object) is a user context ("_USER_CONTEXT" true; empty or VT_NULL
// false; another type E_UNEXPECTED raised), and, when own is given, whether it belongs to the caller: its name
// is "*" or equals the section's current user's name ignoring case (0 when it is no user context). Failures
// of the object and its section are taken over into error.
HRESULT KsIsUserContext(CKSError& error, IUnknown* context, VARIANT_BOOL* userContext, LONG* own);

// The link classes below a context: ordinary sub-contexts and user contexts.
