// The sample local server's class and the members of its late-bound object (shared by the server, its client
// helper and the tests).
#pragma once

#include <Base/Guid.h>

// {7C1D3A52-9E44-4B0F-8F21-6A3C5D0E9B17}
constexpr CLSID CLSID_RpcSample = {0x7c1d3a52, 0x9e44, 0x4b0f, {0x8f, 0x21, 0x6a, 0x3c, 0x5d, 0x0e, 0x9b, 0x17}};

enum RpcSampleMember : int {
  kEcho = 1,        // Echo(text) -> text
  kCallBack = 2,    // CallBack(sink, text) -> what sink's Notify(text) returned
  kCallerUid = 3,   // the calling process's uid, as the server sees it
  kCallerPid = 4,   // the calling process's pid
  kFail = 5,        // fails with DISP_E_EXCEPTION, description "sample failure"
  kHold = 6,        // Hold(sink): keeps the sink until the object goes
  kSelf = 7,        // the object itself
  kIsHeld = 8,      // IsHeld(x): whether x is the same object as the held sink
  kReturn = 9,      // Return(x) -> x
  kDeny = 10,       // fails with E_ACCESSDENIED, leaving an error object (source "Sample", "denied here")
  kCallerGid = 11,  // the calling process's primary group
  kCallerGroups = 12,  // how many supplementary groups the calling process has
  kClientName = 13,    // "DOMAIN\\user" of CoImpersonateClient's token, with " network" for a NETWORK logon
  kBumpRef = 14,    // BumpRef(ref x): an I4 gains 1, a BSTR gains "!", a VARIANT becomes the BSTR "replaced"
  kDisconnect = 16,     // the object disconnects itself (CoDisconnectObject)
  kClientBlanket = 15,  // "DOMAIN\\user" CoQueryClientBlanket names as the caller (not impersonating)
  kLiveObjects = 17,    // how many of the server's objects are alive now
  kWatch = 18,          // Watch(sink): as the object goes, sink's Notify("gone") is called before it stops counting
                        // ("gone elsewhere" for an object of a single-threaded apartment let go off its thread)
  kInApartment = 19,    // a new object living in a single-threaded apartment of its own (a thread of the server),
                        // handed back through the server's MTA, as a server that runs its objects in apartments
  kEndApartments = 20,  // the apartments kInApartment made end (their threads leave them); returns once they have
  // ClientGroups(disable) -> how many groups of CoImpersonateClient's token are enabled; disable true first
  // disables every group of that token that can be
  kClientGroups = 21,
  kAwaitHeldCall = 22,  // as the object goes, it waits (bounded) until a client's call waits for a release, and
                        // stops counting only then
};
// The sink's member the server calls.
constexpr int kSinkNotify = 1;
