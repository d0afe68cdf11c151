// The console program: opens the console file (by default the user's) with the snap-ins it names, adds those
// given with --add {class id}, and keeps what was opened when the window closes. The node the console file left
// selected is shown; where it names none (no file), the first snap-in's root. With --export-list it writes what
// the selected node shows into a text file instead of showing the window, and ends (nothing shown, no snap-in: an
// error). With --transcript it runs unattended instead: it runs the context-menu commands given with --command (by
// their text; "Properties" opens the property sheet) on the selected node, or on the row of its list that --item
// names ("A/B/NAME": the row NAME of node B below node A below the selected node), writes every dialog they open
// into the transcript as it answers them (see UnattendedDialogs.h), and ends. A command that is not there, or an
// operation that fails (a wizard that refuses to finish, an error message), ends the run with status 2 and says
// why on the standard error.
//   console [--file PATH] [--add {CLSID}]... [--export-list PATH]
//           [--transcript PATH [--item NAME] [--command TEXT]...]
#include "UnattendedDialogs.h"

#include <Console/ConsoleWindow.h>

#include <Com/ComBase.h>
#include <ComRuntime/Apartments.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTreeWidget>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr char kUsage[] =
    "usage: console [--file PATH] [--add {CLSID}]... [--export-list PATH]\n"
    "               [--transcript PATH [--item NAME] [--command TEXT]...]\n";

struct Options {
  QString file;
  QStringList added;
  QString exported;
  QString transcript;
  QString item;
  QStringList commands;
};

bool Parse(const QStringList& args, Options* options) {
  for (int i = 1; i < args.size(); ++i) {
    const QString& name = args[i];
    if (i + 1 >= args.size()) return false;
    const QString value = args[++i];
    if (name == QLatin1String("--file")) options->file = value;
    else if (name == QLatin1String("--add")) options->added << value;
    else if (name == QLatin1String("--export-list")) options->exported = value;
    else if (name == QLatin1String("--transcript")) options->transcript = value;
    else if (name == QLatin1String("--item")) options->item = value;
    else if (name == QLatin1String("--command")) options->commands << value;
    else return false;
  }
  return options->transcript.isEmpty() ? options->item.isEmpty() && options->commands.isEmpty() : true;
}

void AddSnapins(ConsoleWindow& window, const QStringList& added) {
  for (const QString& text : added) {
    CLSID clsid{};
    const std::u16string wide = text.toStdU16String();
    HRESULT hr = CLSIDFromString(wide.c_str(), &clsid);
    if (SUCCEEDED(hr)) hr = window.addSnapin(clsid);
    if (FAILED(hr)) std::fprintf(stderr, "console: snap-in %s: 0x%08X\n", qPrintable(text), static_cast<unsigned>(hr));
  }
}

// The row of the selected node's list that shows name in one of its columns; null when none does.
QTreeWidgetItem* ResultRow(const ConsoleWindow& window, const QString& name) {
  QTreeWidget* list = window.resultList();
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    for (int c = 0; c < list->columnCount(); ++c)
      if (list->topLevelItem(i)->text(c) == name) return list->topLevelItem(i);
  return nullptr;
}

// The texts of the menu's commands, those of its submenus with them.
QStringList MenuTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->findChildren<QAction*>())
    if (!action->isSeparator() && !action->menu()) texts << UnattendedDialogs::Plain(action->text());
  texts.removeDuplicates();
  return texts;
}

// The menu's entry (in it or in a submenu) whose text is text; null when none. Every entry the console adds is
// made by the menu or a submenu of it, so its children are all of them.
QAction* MenuAction(QMenu* menu, const QString& text) {
  for (QAction* action : menu->findChildren<QAction*>())
    if (UnattendedDialogs::Plain(action->text()) == text) return action;
  return nullptr;
}

// The scope item below parent named name; null when none is.
QTreeWidgetItem* ScopeChild(QTreeWidgetItem* parent, const QString& name) {
  for (int c = 0; parent && c < parent->childCount(); ++c)
    if (parent->child(c)->text(0) == name) return parent->child(c);
  return nullptr;
}

// The row --item names: a row of the selected node's list by its whole name, else by a path of names below the
// selected node (each node before the last selected in turn, which lists its children). Null when it is not
// there; *missing then names the part that is not.
QTreeWidgetItem* ItemTarget(ConsoleWindow& window, const QString& item, UnattendedDialogs& dialogs, QString* missing) {
  if (QTreeWidgetItem* row = ResultRow(window, item)) return row;
  const QStringList path = item.split(u'/');
  for (const QString& name : path.mid(0, path.size() - 1)) {
    QTreeWidgetItem* node = ScopeChild(window.scopeTree()->currentItem(), name);
    if (!node) {
      *missing = name;
      return nullptr;
    }
    window.scopeTree()->setCurrentItem(node);
    dialogs.settle();
  }
  QTreeWidgetItem* row = path.size() > 1 ? ResultRow(window, path.last()) : nullptr;
  if (!row) *missing = path.last();
  return row;
}

// Runs the commands on the target and writes the transcript; false when a target or command is not there.
bool RunUnattended(ConsoleWindow& window, const Options& options, UnattendedDialogs& dialogs) {
  const bool scope = options.item.isEmpty();
  QString missing = QStringLiteral("the selected node");
  QTreeWidgetItem* target =
      scope ? window.scopeTree()->currentItem() : ItemTarget(window, options.item, dialogs, &missing);
  bool found = target != nullptr;
  if (!found) dialogs.note(QStringLiteral("missing: ") + missing);
  for (const QString& command : found ? options.commands : QStringList{}) {
    dialogs.note(QStringLiteral("command: ") + command);
    std::unique_ptr<QMenu> menu(window.contextMenuFor(target, scope));
    QAction* action = menu ? MenuAction(menu.get(), command) : nullptr;
    if (!action || !action->isEnabled()) {
      dialogs.note(QStringLiteral("missing: ") + command + QStringLiteral(" (offered: ") +
                   (menu ? MenuTexts(menu.get()).join(QStringLiteral(", ")) : QString()) + u')');
      missing = QStringLiteral("the command ") + command;
      found = false;
      break;
    }
    action->trigger();
    dialogs.settle();
    // What the command started failed: the commands after it would work on what it left.
    if (dialogs.failed()) break;
  }
  if (!found) std::fprintf(stderr, "console: %s is not there\n", qPrintable(missing));
  if (!dialogs.write(options.transcript)) {
    std::fprintf(stderr, "console: %s cannot be written\n", qPrintable(options.transcript));
    return false;
  }
  return found;
}

// Shows the node the console file left selected, or, where it names none, the first snap-in's root.
void SelectANode(ConsoleWindow& window) {
  QTreeWidget* tree = window.scopeTree();
  if (!tree->currentItem() && tree->topLevelItemCount() > 0) tree->setCurrentItem(tree->topLevelItem(0));
}

// Writes the selected node's list; false (said why) when nothing is shown or the file cannot be written.
bool ExportList(ConsoleWindow& window, const QString& file) {
  if (!window.scopeTree()->currentItem()) {
    std::fputs("console: no node is shown, so there is no list to write (add a snap-in with --add or --file)\n",
               stderr);
    return false;
  }
  if (window.exportList(file)) return true;
  std::fprintf(stderr, "console: %s cannot be written\n", qPrintable(file));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Options options;
  if (!Parse(QApplication::arguments(), &options)) {
    std::fputs(kUsage, stderr);
    return 255;
  }
  // The window's thread is the snap-ins' apartment.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
  int status = 0;
  {
    const bool unattended = !options.transcript.isEmpty();
    // Nobody answers a run that only writes a list either: a question the snap-ins ask as the console opens (the
    // first connection's question about global groups) would wait for ever. Such runs take each dialog's default.
    std::optional<UnattendedDialogs> dialogs;
    if (unattended || !options.exported.isEmpty()) dialogs.emplace();
    ConsoleWindow window(options.file);
    window.open();
    AddSnapins(window, options.added);
    SelectANode(window);
    if (dialogs) dialogs->settle();
    if (unattended && !RunUnattended(window, options, *dialogs)) status = 2;
    if (!options.exported.isEmpty() && !ExportList(window, options.exported)) status = 2;
    if (dialogs && dialogs->failed()) {
      for (const QString& reason : dialogs->reasons())
        std::fprintf(stderr, "console: failed: %s\n", qPrintable(reason));
      status = 2;
    }
    if (unattended || !options.exported.isEmpty()) {
      window.closeSnapins();
    } else {
      window.show();
      status = app.exec();
    }
  }
  CoUninitialize();
  return status;
}
