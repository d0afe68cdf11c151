// What the test snap-in records for the tests that drive the console: the notifications it was given, on which
// thread, and the names of its nodes. The module exports TestSnapinGetProbe() so a test reaches it by name.
#pragma once

#include <Base/Types.h>
#include <Com/ComBase.h>
#include <Com/StdInterfaces.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

// {5A0C7E31-9B2D-4E58-A1C4-7F3D2B6E9A10}
inline constexpr CLSID CLSID_TestSnapin = {
    0x5A0C7E31, 0x9B2D, 0x4E58, {0xA1, 0xC4, 0x7F, 0x3D, 0x2B, 0x6E, 0x9A, 0x10}};

// {5A0C7E32-9B2D-4E58-A1C4-7F3D2B6E9A10}
inline constexpr CLSID CLSID_TestSnapinAbout = {0x5A0C7E32, 0x9B2D, 0x4E58, {0xA1, 0xC4, 0x7F, 0x3D, 0x2B, 0x6E, 0x9A, 0x10}};

// The cookies of the snap-in's fixed nodes.
enum TestCookie : LPARAM { kRootCookie = 0, kAlphaCookie = 1, kBetaCookie = 2, kGammaCookie = 3 };
// Context-menu and toolbar commands.
enum TestCommand : LONG { kAddChild = 100, kCountTask = 101, kMarkItem = 200, kButtonRefresh = 1, kButtonMark = 2 };

struct TestSnapinProbe {
  std::vector<std::string> events;
  std::thread::id windowThread;   // the thread the snap-in was created on
  int changesOnOtherThreads = 0;  // property-change notifications that arrived on another thread
  bool notifyFromWorker = false;  // the pages post their change from a thread of their own
  std::map<LPARAM, std::u16string> names;
  std::map<LPARAM, int> sizes;
  int pagesAlive = 0;
  int handlesFreed = 0;
  std::u16string lastTopic;
  IUnknown* console = nullptr;  // what the console gave Initialize, while the snap-in holds it (no reference)
  void Clear() {
    events.clear();
    changesOnOtherThreads = 0;
  }
};

extern "C" TestSnapinProbe* TestSnapinGetProbe();
