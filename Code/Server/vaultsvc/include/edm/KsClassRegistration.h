// KsClassRegistration: the schema registration's rules for the classes other rooms make in a vault (a folder type's
// class, a work-area template's class, a project's folder class), so that such a class carries what a class the
// registration wrote itself carries. They are defined by the schema registration (src/registration/), which applies
// the same rules to a new vault. Each call runs on one register object, which adopts the section of object (a wrapper
// or persistent object of the vault): the caller's, where a rule takes one (a run of rules over many classes makes
// one with KsMakeClassRegister), or else one the call makes; a register object that cannot be made is raised on
// error (E_OUTOFMEMORY).
// Threads: the apartment of object's section.
#pragma once

#include "CKSError.h"

#include <objsrv/KsomAutomation.h>
#include <objsrv/KsomSchema.h>

#include <Com/ComPtr.h>

#include <span>

namespace edm {

// A register object for a run of rules over many classes (registration, counted).
HRESULT KsMakeClassRegister(CKSError& error, IKSRegisterBehavior** registration);
// Adds the property sets named by the texts of setNameIds to cls, in order, each taken from the vault's meta store
// and added only when cls lacks it. The first failure ends the run; the register's error is assigned to error and
// published.
HRESULT KsAddPropertySetsToClass(CKSError& error, IUnknown* object, std::span<const UINT> setNameIds, IKSClass* cls);
// The folder table and enclosure settings of a folder type's class. The register's error is assigned to error and
// published.
HRESULT KsRegisterFolderClassSecurity(CKSError& error, IUnknown* object, IKSClass* cls);
// The work-area table and enclosure settings of a work-area template's class, on registration (null: one of its
// own). A failure is taken over from the register object (and logged when its code is a logged one).
HRESULT KsRegisterWorkAreaClassSecurity(CKSError& error, IUnknown* object, IKSClass* cls,
                                        IKSRegisterBehavior* registration = nullptr);
// The document table and enclosure link of a document type's class, on registration (null: one of its own). A
// failure is taken over from the register object.
HRESULT KsRegisterDocumentClassSecurity(CKSError& error, IUnknown* object, IKSClass* cls,
                                        IKSRegisterBehavior* registration = nullptr);
// Adds the property set named by the text of setNameId to each of classes (each its own object), by one register
// object; the first failure ends the run and is taken over from the register object.
HRESULT KsAddPropertySetToEachClass(CKSError& error, std::span<const ComPtr<IKSClass>> classes, UINT setNameId);
// The privileges an upgrade from storedVersion grants every role of the section of object (its root object). A
// failure is taken over from the register object.
HRESULT KsAddUpgradePrivileges(CKSError& error, IUnknown* object, LONG storedVersion);

}  // namespace edm
