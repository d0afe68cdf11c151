// Which stored vault schema versions each step of a schema upgrade runs for. A vault's stored version is read once
// when its upgrade starts; every gate compares that version, so an upgrade that failed and runs again from the same
// version runs the same steps (each of which adds only what is missing).
#pragma once

#include <Base/Types.h>

#include <cstddef>

namespace edm {

// The oldest vault schema version an upgrade starts from, and the one version that is never upgraded (it was
// never released with a schema this server can read).
inline constexpr LONG kKsOldestUpgradableVersion = 28;
inline constexpr LONG kKsRefusedVaultVersion = 44;
// The object layer's data version this server works with.
inline constexpr LONG kKsObjectLayerVersion = 39;

// A step runs for stored versions lowest..highest (both included).
struct KsUpgradeGate {
  LONG lowest;
  LONG highest;
  bool Holds(LONG from) const { return from >= lowest && from <= highest; }
};

// The data-store-wide steps, in the order an upgrade runs them.
enum KsGlobalUpgradeStep : size_t {
  kKsCoreLinkClasses,
  kKsClassSecurity,
  kKsWorkflowData,
  kKsWorkIsolation,
  kKsSequenceCounter,
  kKsResetBehaviors,
  kKsUpgradePrivileges,
  kKsSectionSteps,
  kKsCoreLinkClassesAgain,
  kKsExtendedLinkClasses,
  kKsPropertyDefTypes,
  kKsGlobalUpgradeStepCount
};
extern const KsUpgradeGate kKsGlobalUpgradeGates[kKsGlobalUpgradeStepCount];

// The per-section steps (CKSSectionUpgrade), in the order they run in each section.
inline constexpr size_t kKsSectionUpgradeStepCount = 31;
extern const KsUpgradeGate kKsSectionUpgradeGates[kKsSectionUpgradeStepCount];

}  // namespace edm
