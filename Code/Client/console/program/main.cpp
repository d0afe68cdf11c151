// The console program: opens the console file (by default the user's) with the snap-ins it names, adds those
// given with --add {class id}, and keeps what was opened when the window closes. With --export-list it writes
// what the node selected in the console file shows into a text file instead of showing the window, and ends.
// With --transcript it runs unattended instead: it runs the context-menu commands given with --command (by their
// text; "Properties" opens the property sheet) on the selected node, or on the row of its list that --item names,
// writes every dialog they open into the transcript as it answers them (see UnattendedDialogs.h), and ends.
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

// Runs the commands on the target and writes the transcript; false when a target or command is not there.
bool RunUnattended(ConsoleWindow& window, const Options& options, UnattendedDialogs& dialogs) {
  const bool scope = options.item.isEmpty();
  QTreeWidgetItem* target = scope ? window.scopeTree()->currentItem() : ResultRow(window, options.item);
  bool found = target != nullptr;
  if (!found) dialogs.note(QStringLiteral("missing: ") + (scope ? QStringLiteral("the selected node") : options.item));
  for (const QString& command : found ? options.commands : QStringList{}) {
    dialogs.note(QStringLiteral("command: ") + command);
    std::unique_ptr<QMenu> menu(window.contextMenuFor(target, scope));
    QAction* action = menu ? MenuAction(menu.get(), command) : nullptr;
    if (!action || !action->isEnabled()) {
      dialogs.note(QStringLiteral("missing: ") + command + QStringLiteral(" (offered: ") +
                   (menu ? MenuTexts(menu.get()).join(QStringLiteral(", ")) : QString()) + u')');
      found = false;
      break;
    }
    action->trigger();
    dialogs.settle();
  }
  if (!dialogs.write(options.transcript)) {
    std::fprintf(stderr, "console: %s cannot be written\n", qPrintable(options.transcript));
    return false;
  }
  return found;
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
    if (dialogs) dialogs->settle();
    if (unattended && !RunUnattended(window, options, *dialogs)) status = 2;
    if (!options.exported.isEmpty() && !window.exportList(options.exported)) {
      std::fprintf(stderr, "console: %s cannot be written\n", qPrintable(options.exported));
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
