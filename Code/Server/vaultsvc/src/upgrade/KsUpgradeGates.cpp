#include "KsUpgradeGates.h"

#include <cstdint>

namespace edm {

namespace {

constexpr KsUpgradeGate UpTo(LONG highest) { return {INT32_MIN, highest}; }
constexpr KsUpgradeGate kAlways = {INT32_MIN, INT32_MAX};

}  // namespace

const KsUpgradeGate kKsGlobalUpgradeGates[kKsGlobalUpgradeStepCount] = {
    UpTo(41),   // core link classes
    UpTo(43),   // role-based security of document classes, contexts and work areas
    UpTo(112),  // per-context workflow properties, workflow and viewer property sets
    UpTo(116),  // work isolation of work-area templates
    UpTo(116),  // the vault's unnamed sequence counter
    kAlways,    // schema registration run again at the next open
    UpTo(139),  // vault privileges older schemas lack
    kAlways,    // the per-section steps (each gated below)
    UpTo(128),  // core link classes (a vault below 42 gets them twice)
    UpTo(177),  // further link classes
    UpTo(159),  // property definitions' data types written back
};

const KsUpgradeGate kKsSectionUpgradeGates[kKsSectionUpgradeStepCount] = {
    UpTo(124),   // 1 part-reference kinds
    UpTo(156),   // 2 document-type privileges, first run
    UpTo(127),   // 3 class names
    UpTo(131),   // 4 level icons
    UpTo(136),   // 5 duplicate rules default
    UpTo(138),   // 6 reference kind default
    UpTo(138),   // 7 optional workflow repair
    UpTo(142),   // 8 duplicator grants
    UpTo(144),   // 9 replacement behaviour
    UpTo(151),   // 10 manual folder creation
    UpTo(153),   // 11 work-area template privilege
    UpTo(156),   // 12 context paths
    UpTo(159),   // 13 secured document classes
    UpTo(159),   // 14 duplicator extension
    UpTo(160),   // 15 user database
    UpTo(161),   // 16 project-copy property set
    UpTo(161),   // 17 retention property set
    {165, 166},  // 18 rendition privilege keys
    UpTo(170),   // 19 document-type privileges, second run
    UpTo(161),   // 20 duplicator flags
    UpTo(162),   // 21 project workflow privilege
    UpTo(165),   // 22 "AsTag" definition
    UpTo(165),   // 23 rendition property set
    UpTo(166),   // 24 master management privilege
    UpTo(166),   // 25 shared workspace privileges
    UpTo(166),   // 26 script folder privilege
    UpTo(167),   // 27 reference types
    UpTo(173),   // 28 "MultiTB" and "PAGEVIEWXOD" definitions
    UpTo(173),   // 29 document-type privileges, third run
    UpTo(177),   // 30 document-type privileges, fourth run
    UpTo(178),   // 31 document-type privileges, fifth run
};

}  // namespace edm
