// Forgetting the facts the process keeps per class (the role-based settings, CRoleBasedClassInfo; the inheritance
// facts, CClassInheritanceInfo) when what they were read from is written through the object layer; the writes
// that change a property set's definitions also make the writing section forget the ones it keeps
// (KsKeptDefinitions).
//
// Forgetting at the write alone leaves a hole: until the writing section commits, another section still reads
// the old committed value and could keep it for good. So the writing section's forgetting is remembered until
// its transaction ends: meanwhile no section keeps facts of those classes (a lookup reads them and uses them
// once), and when the transaction ends (committed or aborted) they are forgotten once more. A section is known
// by its IKSInternalSection pointer, which is its COM identity; it is never counted here, since a section ends its
// transaction while it is being destroyed.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>

struct IKSInternalSection;
struct IKSItem;
struct IUnknown;

// Forgets every cached fact of classId, now and when section's transaction ends.
void KsForgetClassFacts(IKSInternalSection* section, REFGUID classId);
// Forgets the inheritance facts of every class, now and when section's transaction ends.
void KsForgetEveryClassInheritance(IKSInternalSection* section);

// After name was written on item: forgets what depends on it (a role-based class attribute or the class's style:
// the class item's facts; a storage's style: every class's inheritance facts; an internal name of a property set
// or definition: the definitions section keeps for its unit of work, KsKeptDefinitions).
void KsForgetClassFactsOfAttribute(IKSInternalSection* section, IKSItem* item, const OLECHAR* name);
// After a link of role below parent was added or ended: a storage link changes the parent class's facts; a
// definition or definition-order link, the definitions section keeps for its unit of work.
void KsForgetClassFactsOfLink(IKSInternalSection* section, IKSItem* parent, REFGUID role);
// After the items ids were purged: each may have been a class, and any a storage.
void KsForgetClassFactsOfPurge(IKSInternalSection* section, LONG count, const GUID* ids);

// Section's transaction ended: what it forgot is forgotten once more and may be kept again. A section whose
// work joined a coordinator's transaction hands its forgetting on to the coordinator, whose end commits it.
void KsEndClassFactsTransaction(IKSInternalSection* section, IUnknown* coordinator);

// Whether facts of classId that section has just read may be kept: it reads the present (a section shown at a
// past moment reads them as they were then), and no open transaction forgot them (inheritance: nor every class's
// inheritance facts).
bool KsMayKeepClassFacts(IKSInternalSection* section, REFGUID classId, bool inheritance);
