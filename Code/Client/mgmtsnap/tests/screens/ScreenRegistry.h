// The pictures of the snap-in that mgmtsnap_screens writes: each group registers its pictures in a file of its own
// (tests/screens/<Group>Screens.cpp) with MGMTSNAP_SCREENS, and the program runs every registered group once per
// scale, in the order of their names.
//
//   MGMTSNAP_SCREENS(VaultList) {
//     if (!screens.StartVaultServer()) return false;
//     std::unique_ptr<ConsoleWindow> console = screens.NewConsole();
//     ...
//     return screens.Save(console.get(), QStringLiteral("vault-list"));
//   }
#pragma once

#include <string>
#include <vector>

class ScreenContext;

class ScreenRegistry {
 public:
  // A group's pictures: false when one of them could not be made or written.
  using Draw = bool (*)(ScreenContext& screens);
  struct Entry {
    std::string name;
    Draw draw;
  };

  // Every registered group, sorted by name.
  static std::vector<Entry> Entries();

  // Registers a group when the program starts (what MGMTSNAP_SCREENS expands to).
  struct Add {
    Add(const char* name, Draw draw);
  };
};

#define MGMTSNAP_SCREENS(Group)                                                  \
  static bool Group##Screens(ScreenContext& screens);                           \
  static const ScreenRegistry::Add kRegistered##Group(#Group, &Group##Screens); \
  static bool Group##Screens(ScreenContext& screens)
