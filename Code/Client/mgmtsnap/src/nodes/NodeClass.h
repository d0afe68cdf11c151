// What a node class configures for the node framework: its type, names, image, menu, toolbar, verbs, help topic
// and result columns. One constant record per class; the framework answers the console from it.
#pragma once

#include <Base/Guid.h>
#include <Base/Types.h>

#include <vector>

// Where a menu item goes in the console's context menu.
enum class MenuPlace { Top, New, Task, View };

struct MenuItem {
  MenuPlace place;
  LONG command;
  const char16_t* text;  // the item text; the status-bar text is the string of the command's id
  bool grayed = false;   // added grey, as an item defined grey in a menu resource
};

struct Column {
  UINT title;  // string id
  int width;
};

// The console verbs a node enables when it is selected.
constexpr DWORD kVerbProperties = 0x1;
constexpr DWORD kVerbRefresh = 0x2;
constexpr DWORD kVerbDelete = 0x4;

struct NodeClass {
  GUID nodeType;
  UINT displayNameId;  // 0: the class sets its name itself
  UINT descriptionId;
  int image;
  std::vector<MenuItem> menu;
  // The toolbar (its id, the key of the component's toolbar map) and its buttons by command id, 0 a separator.
  // No buttons: no toolbar.
  int toolbarId;
  std::vector<LONG> toolbar;
  DWORD verbs;
  LONG helpTopic;
  std::vector<Column> columns;
};
