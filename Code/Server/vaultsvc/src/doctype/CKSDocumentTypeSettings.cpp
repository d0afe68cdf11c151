// The settings of a document type: numbering, workflow and duplication defaults, each one property of the type's
// property set, with the ranges the type accepts. A type is the vault's configuration: each setter asks the
// configuration check first (CheckWrite), before it looks at the value.
#include "CKSDocumentType.h"

#include "doctype/KsDocTypeIds.h"
#include "script/KsNumberingScript.h"
#include "workflow/KsPartProperties.h"

#include <Com/BStr.h>

namespace edm {

namespace {

constexpr HRESULT kNotBound = KSEDM_E_DOCUMENTTYPENOTINITIALIZED;

constexpr UINT kNumberingOfLevel[] = {kIdsNumberingBase, kIdsNumberingFirst, kIdsNumberingSubsequent};
constexpr UINT kBlankFirstOfLevel[] = {kIdsBlankFirstBase, kIdsBlankFirstFirst, kIdsBlankFirstSubsequent};

bool InRange(LONG value, LONG low, LONG high) { return value >= low && value <= high; }
bool IsLevel(LONG level) { return InRange(level, 0, 2); }

// Initial workflow states a derived or restored document may start in: a working copy of its creator, a quick
// change, or released at once.
constexpr LONG kStateUnderChange = 16, kStateQuickChange = 512, kStateReleased = 1024;

}  // namespace

HRESULT CKSDocumentType::get_VersionMoment(LONG* moment) {
  return KsGetPartLong(*this, kNotBound, kIdsVersionMoment, moment);
}

HRESULT CKSDocumentType::put_VersionMoment(LONG moment) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  if (!InRange(moment, 0, 2)) return Error().Raise(E_INVALIDARG);
  return KsPutPartLong(*this, kNotBound, kIdsVersionMoment, moment);
}

HRESULT CKSDocumentType::get_VersionNumberSystem(LONG* system) {
  return KsGetPartLong(*this, kNotBound, kIdsVersionSystem, system);
}

// Numbering by script (1) starts only with a stored script that passes the check (an empty one does not), so a
// type never switches to a script that cannot run.
HRESULT CKSDocumentType::put_VersionNumberSystem(LONG system) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  if (!InRange(system, 0, 4)) return Error().Raise(E_INVALIDARG);
  if (system == 1) {
    BStr script;
    HRESULT hr = get_VersioningScript(&script);
    if (SUCCEEDED(hr)) hr = KsCheckNumberingScript(Error(), Module(), script.Get());
    if (FAILED(hr)) return hr;
  }
  return KsPutPartLong(*this, kNotBound, kIdsVersionSystem, system);
}

HRESULT CKSDocumentType::get_Numbering(LONG level, LONG* numbering) {
  if (!numbering) return Error().Raise(E_POINTER);
  *numbering = 0;
  if (!IsLevel(level)) return Error().Raise(E_INVALIDARG);
  return KsGetPartLong(*this, kNotBound, kNumberingOfLevel[level], numbering);
}

HRESULT CKSDocumentType::put_Numbering(LONG level, LONG numbering) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  if (!IsLevel(level) || !InRange(numbering, 0, 6)) return Error().Raise(E_INVALIDARG);
  return KsPutPartLong(*this, kNotBound, kNumberingOfLevel[level], numbering);
}

HRESULT CKSDocumentType::get_BlankFirstVersion(LONG level, VARIANT_BOOL* blank) {
  if (!blank) return Error().Raise(E_POINTER);
  *blank = VARIANT_FALSE;
  if (!IsLevel(level)) return Error().Raise(E_INVALIDARG);
  return KsGetPartBool(*this, kNotBound, kBlankFirstOfLevel[level], blank);
}

HRESULT CKSDocumentType::put_BlankFirstVersion(LONG level, VARIANT_BOOL blank) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  if (!IsLevel(level)) return Error().Raise(E_INVALIDARG);
  return KsPutPartBool(*this, kNotBound, kBlankFirstOfLevel[level], blank);
}

HRESULT CKSDocumentType::get_VersionSeparator(BSTR* separator) {
  return KsGetPartString(*this, kNotBound, kIdsVersionSeparator, separator);
}

HRESULT CKSDocumentType::put_VersionSeparator(BSTR separator) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  if (!separator || !*separator) return Error().Raise(E_INVALIDARG);
  return KsPutPartString(*this, kNotBound, kIdsVersionSeparator, separator);
}

HRESULT CKSDocumentType::get_BlankCode(BSTR* code) { return KsGetPartString(*this, kNotBound, kIdsBlankCode, code); }

HRESULT CKSDocumentType::put_BlankCode(BSTR code) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  if (!code) return Error().Raise(E_INVALIDARG);
  return KsPutPartString(*this, kNotBound, kIdsBlankCode, code);
}

HRESULT CKSDocumentType::get_WizardFlags(LONG* flags) {
  return KsGetPartLong(*this, kNotBound, kIdsWizardFlags, flags);
}
HRESULT CKSDocumentType::put_WizardFlags(LONG flags) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  return KsPutPartLong(*this, kNotBound, kIdsWizardFlags, flags);
}

HRESULT CKSDocumentType::get_WorkflowControlFlags(LONG* flags) {
  return KsGetPartLong(*this, kNotBound, kIdsWorkflowControlFlags, flags);
}
HRESULT CKSDocumentType::put_WorkflowControlFlags(LONG flags) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  return KsPutPartLong(*this, kNotBound, kIdsWorkflowControlFlags, flags);
}

HRESULT CKSDocumentType::get_TitleBlockUpdateFlags(LONG* flags) {
  return KsGetPartLong(*this, kNotBound, kIdsTitleBlockFlags, flags);
}
HRESULT CKSDocumentType::put_TitleBlockUpdateFlags(LONG flags) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  return KsPutPartLong(*this, kNotBound, kIdsTitleBlockFlags, flags);
}

HRESULT CKSDocumentType::get_IncreaseRevisionOnQuickChange(VARIANT_BOOL* increase) {
  return KsGetPartBool(*this, kNotBound, kIdsIncreaseOnQuickChange, increase);
}
HRESULT CKSDocumentType::put_IncreaseRevisionOnQuickChange(VARIANT_BOOL increase) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsIncreaseOnQuickChange, increase);
}

HRESULT CKSDocumentType::get_ResetRevisionOnReplacement(VARIANT_BOOL* reset) {
  return KsGetPartBool(*this, kNotBound, kIdsResetOnReplacement, reset);
}

HRESULT CKSDocumentType::get_IsHybridDocumentType(VARIANT_BOOL* hybrid) {
  return KsGetPartBool(*this, kNotBound, kIdsIsHybridType, hybrid);
}

// A type that stops being a hybrid type loses its extension mapping once the flag is written.
HRESULT CKSDocumentType::put_IsHybridDocumentType(VARIANT_BOOL hybrid) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  HRESULT hr = KsPutPartBool(*this, kNotBound, kIdsIsHybridType, hybrid);
  if (FAILED(hr) || hybrid) return hr;
  return putref_ExtensionMapping(nullptr);
}

// The duplication rules are read and written without the binding test: unbound, the accessor's E_UNEXPECTED.
HRESULT CKSDocumentType::get_DefaultDuplicationRules(LONG* rules) {
  if (!rules) return Error().Raise(E_POINTER);
  *rules = 0;
  return GetPropertyLong(kIdsDuplicationRules, rules);
}
HRESULT CKSDocumentType::put_DefaultDuplicationRules(LONG rules) {
  if (const HRESULT checked = CheckWrite(E_UNEXPECTED); FAILED(checked)) return checked;
  return PutPropertyLong(kIdsDuplicationRules, rules);
}

HRESULT CKSDocumentType::get_Description(BSTR* text) {
  return KsGetPartString(*this, kNotBound, kIdsTypeDescription, text);
}
HRESULT CKSDocumentType::put_Description(BSTR text) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsTypeDescription, text);
}

HRESULT CKSDocumentType::get_Availability(LONG* availability) {
  return KsGetPartLong(*this, kNotBound, kIdsAvailability, availability);
}
HRESULT CKSDocumentType::put_Availability(LONG availability) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  return KsPutPartLong(*this, kNotBound, kIdsAvailability, availability);
}

HRESULT CKSDocumentType::get_DerivativeState(LONG* state) {
  HRESULT hr = KsGetPartLong(*this, kNotBound, kIdsDerivativeState, state);
  if (SUCCEEDED(hr) && *state == 0) *state = kStateReleased;
  return hr;
}
HRESULT CKSDocumentType::put_DerivativeState(LONG state) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  if (state != kStateUnderChange && state != kStateQuickChange && state != kStateReleased) {
    return Error().Raise(E_INVALIDARG);
  }
  return KsPutPartLong(*this, kNotBound, kIdsDerivativeState, state);
}

HRESULT CKSDocumentType::get_RevisionBehaviourOnReplace(LONG* behaviour) {
  return KsGetPartLong(*this, kNotBound, kIdsRevisionOnReplace, behaviour);
}
// Behaviour 1 resets the revision on replacement; the reset switch follows the behaviour.
HRESULT CKSDocumentType::put_RevisionBehaviourOnReplace(LONG behaviour) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  HRESULT hr = KsPutPartLong(*this, kNotBound, kIdsRevisionOnReplace, behaviour);
  if (FAILED(hr)) return hr;
  hr = KsPutPartBool(*this, kNotBound, kIdsResetOnReplacement, behaviour == 1 ? VARIANT_TRUE : VARIANT_FALSE);
  if (FAILED(hr)) GetSection()->Abort();  // the behaviour is written already
  return hr;
}

HRESULT CKSDocumentType::get_IncreaseVersionOnInitialSubmit(VARIANT_BOOL* increase) {
  return KsGetPartBool(*this, kNotBound, kIdsIncreaseOnInitialSubmit, increase);
}
HRESULT CKSDocumentType::put_IncreaseVersionOnInitialSubmit(VARIANT_BOOL increase) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsIncreaseOnInitialSubmit, increase);
}

HRESULT CKSDocumentType::get_IncreaseVersionOnInitialReleaseFromWorkArea(VARIANT_BOOL* increase) {
  return KsGetPartBool(*this, kNotBound, kIdsIncreaseOnInitialReleaseFromWorkArea, increase);
}
HRESULT CKSDocumentType::put_IncreaseVersionOnInitialReleaseFromWorkArea(VARIANT_BOOL increase) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsIncreaseOnInitialReleaseFromWorkArea, increase);
}

HRESULT CKSDocumentType::get_RestoredState(LONG* state) {
  HRESULT hr = KsGetPartLong(*this, kNotBound, kIdsRestoredState, state);
  if (SUCCEEDED(hr) && *state != kStateUnderChange) *state = kStateQuickChange;
  return hr;
}
HRESULT CKSDocumentType::put_RestoredState(LONG state) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  if (state != kStateUnderChange && state != kStateQuickChange) return Error().Raise(E_INVALIDARG);
  return KsPutPartLong(*this, kNotBound, kIdsRestoredState, state);
}

HRESULT CKSDocumentType::get_WorkflowKind(LONG* kind) {
  return KsGetPartLong(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, kIdsWorkflowKind, kind);
}
HRESULT CKSDocumentType::put_WorkflowKind(LONG kind) {
  if (const HRESULT checked = CheckWrite(KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED); FAILED(checked)) return checked;
  if (kind != 0 && kind != 1) return Error().Raise(E_INVALIDARG);
  return KsPutPartLong(*this, KSEDM_E_WORKFLOWTRANSITIONNOTINITIALIZED, kIdsWorkflowKind, kind);
}

HRESULT CKSDocumentType::put_ConfigKeywords(BSTR keywords) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsConfigKeywords, keywords);
}
HRESULT CKSDocumentType::get_ConfigKeywords(BSTR* keywords) {
  return KsGetPartString(*this, kNotBound, kIdsConfigKeywords, keywords);
}

HRESULT CKSDocumentType::put_ExcludeHardToReadChars(VARIANT_BOOL exclude) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsExcludeHardToRead, exclude);
}
HRESULT CKSDocumentType::get_ExcludeHardToReadChars(VARIANT_BOOL* exclude) {
  return KsGetPartBool(*this, kNotBound, kIdsExcludeHardToRead, exclude);
}

HRESULT CKSDocumentType::put_HybridFileNamePostfix(BSTR postfix) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  return KsPutPartString(*this, kNotBound, kIdsHybridPostfix, postfix);
}
HRESULT CKSDocumentType::get_HybridFileNamePostfix(BSTR* postfix) {
  return KsGetPartString(*this, kNotBound, kIdsHybridPostfix, postfix);
}

HRESULT CKSDocumentType::put_MultipleLayoutTitleBlockSupport(VARIANT_BOOL support) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  return KsPutPartBool(*this, kNotBound, kIdsMultipleLayoutTitleBlocks, support);
}
HRESULT CKSDocumentType::get_MultipleLayoutTitleBlockSupport(VARIANT_BOOL* support) {
  return KsGetPartBool(*this, kNotBound, kIdsMultipleLayoutTitleBlocks, support);
}

HRESULT CKSDocumentType::put_DefaultConcurrentEngineeringOption(LONG option) {
  if (const HRESULT checked = CheckWrite(kNotBound); FAILED(checked)) return checked;
  if (!InRange(option, 0, 5)) return Error().Raise(E_INVALIDARG);
  return KsPutPartLong(*this, kNotBound, kIdsConcurrentEngineeringOption, option);
}
HRESULT CKSDocumentType::get_DefaultConcurrentEngineeringOption(LONG* option) {
  return KsGetPartLong(*this, kNotBound, kIdsConcurrentEngineeringOption, option);
}

}  // namespace edm
