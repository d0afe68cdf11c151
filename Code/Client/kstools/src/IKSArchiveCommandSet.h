// The archiving interface of the in-process archiving class (ArchiveTemplateCommandSet), which lives outside this
// library: its one method, the first after IDispatch's.
#pragma once

#include <Com/AutomationTypes.h>
#include <Base/Guid.h>
#include <Com/StdAutomation.h>

struct IKSProgress;

// {5FC69ABC-7540-4C11-B163-36D95E7D0EB9}
inline constexpr IID IID_IKSArchiveCommandSet = {
    0x5FC69ABC, 0x7540, 0x4C11, {0xB1, 0x63, 0x36, 0xD9, 0x5E, 0x7D, 0x0E, 0xB9}};
// {EA066E65-231D-4F73-9FC4-B1C44C2F828A}
inline constexpr CLSID CLSID_ArchiveTemplateCommandSet = {
    0xEA066E65, 0x231D, 0x4F73, {0x9F, 0xC4, 0xB1, 0xC4, 0x4C, 0x2F, 0x82, 0x8A}};

struct IKSArchiveCommandSet : IDispatch {
  virtual HRESULT ArchiveVaultFolder(LONG value, IKSProgress* progress, BSTR computer, BSTR dataStore,
                                     BSTR vaultFolder, BSTR destination, VARIANT selector, LONG format,
                                     LONG options) = 0;
};
