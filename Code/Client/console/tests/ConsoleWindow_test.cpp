// The console with the test snap-in: nodes, result columns and items, the message view, context menus, the
// toolbar, help, the property sheet's page protocol and change notification, and what is kept between runs.
#include "ConsoleFixture.h"

#include <Console/PropertySheetDialog.h>
#include <Console/SnapinRegistry.h>

#include <Registry/Registry.h>

#include "ComContract.h"

#include <Com/OleAuto.h>
#include <Com/ObjectRoot.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

namespace {

const QString kRoot = QStringLiteral("Test Snap-in");

QStringList Texts(QTreeWidgetItem* item) {
  QStringList out;
  for (int c = 0; c < item->columnCount(); ++c) out << item->text(c);
  return out;
}

QStringList Rows(QTreeWidget* list) {
  QStringList out;
  for (int i = 0; i < list->topLevelItemCount(); ++i) out << Texts(list->topLevelItem(i)).join(QLatin1Char('|'));
  return out;
}

QStringList Children(QTreeWidgetItem* item) {
  QStringList out;
  for (int c = 0; c < item->childCount(); ++c) out << item->child(c)->text(0);
  return out;
}

QAction* Find(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (QString(action->text()).remove(QLatin1Char('&')) == text) return action;
    if (action->menu())
      if (QAction* inner = Find(action->menu(), text)) return inner;
  }
  return nullptr;
}

QToolBar* SnapinToolbar(ConsoleWindow& console) {
  return console.findChild<QToolBar*>(QStringLiteral("SnapinToolbar"));
}

// One object answers every console interface a snap-in may ask of another; the image list and the verbs are
// objects of their own.
TEST_F(ConsoleTest, ConsoleInterfacesKeepTheComRules) {
  auto console = NewConsole();
  IUnknown* site = probe_->console;
  ASSERT_NE(nullptr, site);
  {
    SCOPED_TRACE("console");
    CvExpectComContract(
        site,
        {IID_IConsole, IID_IConsole2, IID_IConsoleNameSpace, IID_IConsoleNameSpace2, IID_IResultData, IID_IHeaderCtrl,
         IID_IHeaderCtrl2, IID_IDisplayHelp, IID_IPropertySheetProvider, IID_IControlbar},
        {IID_IComponent, IID_IImageList, IID_IConsoleVerb});
  }
  ComPtr<IConsole2> asConsole;
  ASSERT_EQ(S_OK, site->QueryInterface(IID_IConsole2, reinterpret_cast<void**>(&asConsole)));
  ComPtr<IImageList> images;
  ASSERT_EQ(S_OK, asConsole->QueryScopeImageList(&images));
  CvExpectComContract(images.Get(), {IID_IImageList});
  ComPtr<IConsoleVerb> verbs;
  ASSERT_EQ(S_OK, asConsole->QueryConsoleVerb(&verbs));
  CvExpectComContract(verbs.Get(), {IID_IConsoleVerb});
  console.reset();
  // After the console closed, what a snap-in kept fails instead of reaching a window that is gone.
  EXPECT_EQ(E_UNEXPECTED, asConsole->SelectScopeItem(1));
}

TEST_F(ConsoleTest, ShowsTheSnapinsNodesColumnsAndItems) {
  auto console = NewConsole();
  QTreeWidgetItem* root = Scope(*console, {kRoot});
  ASSERT_NE(nullptr, root);
  EXPECT_EQ(probe_->events, std::vector<std::string>({"initialize", "init-new"}))
      << "a snap-in added afresh starts new state; nothing is expanded before the user asks";
  root->setExpanded(true);
  EXPECT_TRUE(Logged("expand 0"));
  EXPECT_EQ(Children(root), QStringList({"Alpha", "Beta"}));
  EXPECT_FALSE(root->child(0)->icon(0).isNull()) << "the scope image list gives the nodes their pictures";

  Select(*console, {kRoot, "Alpha"});
  QTreeWidget* list = console->resultList();
  EXPECT_EQ(Texts(list->headerItem()), QStringList({"Name", "Size"}));
  // The child node first, then the snap-in's items with their texts asked column by column.
  EXPECT_EQ(Rows(list), QStringList({"Gamma|(node)", "Item 1|1024 KB", "Item 2|2048 KB"}));
  EXPECT_FALSE(list->topLevelItem(1)->icon(0).isNull());
  EXPECT_TRUE(Logged("show 1"));
  EXPECT_TRUE(Logged("select scope 1 on"));

  // The root asks for its child nodes to stay out of its list.
  Select(*console, {kRoot});
  EXPECT_EQ(Rows(list), QStringList({"Item 1|1024 KB", "Item 2|2048 KB"}));
  Select(*console, {kRoot, "Alpha"});

  // Another node: the first is told it is hidden, and the list holds only the new node's rows.
  Select(*console, {kRoot, "Alpha", "Gamma"});
  EXPECT_TRUE(Logged("hide 1"));
  EXPECT_EQ(Rows(list), QStringList({"Item 1|1024 KB", "Item 2|2048 KB"}));
}

TEST_F(ConsoleTest, StatusTextFillsThePanesBetweenItsSeparators) {
  auto console = NewConsole();
  const struct {
    const char* text;
    QStringList panes;
  } cases[] = {
      {"Ready", {"Ready", "", ""}},
      {"||Items: 1", {"", "", "Items: 1"}},
      {"Left|Middle", {"Left", "Middle", ""}},
      {"a|b|c|d", {"a", "b", "c|d"}},
      {"<b>1</b>||", {"<b>1</b>", "", ""}},
      {"", {"", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    console->setStatusText(QString::fromUtf8(c.text));
    QStringList panes;
    for (int pane = 0; pane < ConsoleWindow::kStatusPanes; ++pane) panes << console->statusPaneText(pane);
    EXPECT_EQ(c.panes, panes);
  }
  console->setStatusText(QStringLiteral("|Two|Items: 2"));
  EXPECT_EQ(QStringLiteral("Two Items: 2"), console->statusText());
}

TEST_F(ConsoleTest, NodeCanShowTheMessageViewInsteadOfTheList) {
  auto console = NewConsole();
  Select(*console, {kRoot, "Beta"});
  QWidget* view = console->messageView();
  ASSERT_NE(nullptr, view);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->findChild<QLabel*>("MessageTitle")->text(), "Beta has no list");
  EXPECT_EQ(view->findChild<QLabel*>("MessageBody")->text(), "This node shows a message instead of items.");
  Select(*console, {kRoot, "Alpha"});
  EXPECT_EQ(nullptr, console->messageView());
  EXPECT_TRUE(console->resultList()->isVisible());
}

TEST_F(ConsoleTest, ContextMenusCarryTheSnapinsItemsAndTheEnabledVerbs) {
  auto console = NewConsole();
  QTreeWidgetItem* alpha = Select(*console, {kRoot, "Alpha"});
  std::unique_ptr<QMenu> menu(console->contextMenuFor(alpha, true));
  ASSERT_NE(nullptr, menu);
  ASSERT_NE(nullptr, Find(menu.get(), "Add Child"));
  ASSERT_NE(nullptr, Find(menu.get(), "Count"));
  EXPECT_FALSE(Find(menu.get(), "Count")->isEnabled()) << "a greyed task is shown but cannot be chosen";
  EXPECT_NE(nullptr, Find(menu.get(), "Properties"));
  ASSERT_NE(nullptr, Find(menu.get(), "Refresh"));

  Find(menu.get(), "Add Child")->trigger();
  EXPECT_TRUE(Logged("command 100 1"));
  EXPECT_EQ(Children(alpha), QStringList({"Gamma", "New 10"}));
  EXPECT_EQ(Rows(console->resultList()).mid(0, 2), QStringList({"Gamma|(node)", "New 10|(node)"}))
      << "the shown node's list follows its new child";
  Find(menu.get(), "Refresh")->trigger();
  EXPECT_TRUE(Logged("refresh"));

  // The root has no pages: no Properties.
  std::unique_ptr<QMenu> rootMenu(console->contextMenuFor(Scope(*console, {kRoot}), true));
  EXPECT_EQ(nullptr, Find(rootMenu.get(), "Properties"));

  // A result item's menu comes from the component; its command updates the row through the result data.
  Select(*console, {kRoot, "Alpha"});
  const QList<QTreeWidgetItem*> found = console->resultList()->findItems("Item 1", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  QTreeWidgetItem* item = found.front();
  std::unique_ptr<QMenu> itemMenu(console->contextMenuFor(item, false));
  ASSERT_NE(nullptr, Find(itemMenu.get(), "Mark Item"));
  EXPECT_EQ(nullptr, Find(itemMenu.get(), "Add Child"));
  Find(itemMenu.get(), "Mark Item")->trigger();
  EXPECT_EQ(item->text(0), "Item 1 *");
}

// Refresh rebuilds a node: its children go and come again. The selection on a child that goes moves to the node.
TEST_F(ConsoleTest, RebuildingANodeMovesTheSelectionOffItsDeletedChildren) {
  auto console = NewConsole();
  Select(*console, {kRoot, "Alpha", "Gamma"});
  QTreeWidgetItem* alpha = Scope(*console, {kRoot, "Alpha"});
  std::unique_ptr<QMenu> menu(console->contextMenuFor(alpha, true));
  ASSERT_NE(nullptr, Find(menu.get(), "Refresh"));
  Find(menu.get(), "Refresh")->trigger();
  EXPECT_EQ(Children(alpha), QStringList({"Gamma"}));
  EXPECT_EQ(console->scopeTree()->currentItem(), alpha);
  EXPECT_TRUE(Logged("hide 3")) << "the deleted node's view was told it is hidden";
  EXPECT_EQ(Rows(console->resultList()).mid(0, 1), QStringList({"Gamma|(node)"}));
}

TEST_F(ConsoleTest, ToolbarIsAttachedOnSelectionAndReportsClicks) {
  auto console = NewConsole();
  QToolBar* bar = SnapinToolbar(*console);
  ASSERT_NE(nullptr, bar);
  EXPECT_FALSE(bar->isVisible()) << "shown only while the snap-in's node is selected";
  Select(*console, {kRoot, "Alpha"});
  EXPECT_TRUE(bar->isVisible());
  ASSERT_EQ(bar->actions().size(), 2);
  EXPECT_EQ(bar->actions()[0]->toolTip(), "Refresh the node");
  EXPECT_FALSE(bar->actions()[0]->icon().isNull());
  QTest::mouseClick(bar->widgetForAction(bar->actions()[1]), Qt::LeftButton);
  EXPECT_TRUE(Logged("button 2 1")) << "the click names the button and the selected node";
}

TEST_F(ConsoleTest, HelpGoesToTheSnapinsTopic) {
  auto console = NewConsole();
  QStringList shown;
  console->setHelpHandler([&](const QString& topic) { shown << topic; });
  Select(*console, {kRoot, "Alpha"});
  QAction* help = nullptr;
  for (QAction* menu : console->menuBar()->actions())
    if (menu->menu() && (help = Find(menu->menu(), "Help Topics"))) break;
  ASSERT_NE(nullptr, help);
  help->trigger();
  EXPECT_EQ(shown, QStringList({"https://help.invalid/testsnapin/node1.html"}));
}

// Apply writes through to the snap-in; the page's change notification reaches the snap-in on the window's thread
// and only after the apply returned, whether the page posts it from its own thread or another.
TEST_F(ConsoleTest, ApplyWritesThroughAndTheChangeNoticeIsQueuedToTheWindowThread) {
  for (bool fromWorker : {false, true}) {
    SCOPED_TRACE(fromWorker ? "posted from a worker thread" : "posted from the window thread");
    *probe_ = TestSnapinProbe();
    probe_->notifyFromWorker = fromWorker;
    auto console = NewConsole();
    QTreeWidgetItem* alpha = Select(*console, {kRoot, "Alpha"});
    PropertySheetDialog* sheet = console->openProperties(alpha, true);
    ASSERT_NE(nullptr, sheet);
    EXPECT_EQ(sheet->tabs()->count(), 2);
    EXPECT_EQ(sheet->tabs()->tabText(0), "General");
    EXPECT_EQ(sheet->tabs()->tabText(1), "Details");
    EXPECT_EQ(console->openProperties(alpha, true), sheet) << "the open sheet is brought forward, not doubled";

    auto* name = sheet->findChild<QLineEdit*>("NameEdit");
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(name->text(), "Alpha");
    name->setText("Alpha Renamed");
    QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
    EXPECT_TRUE(Logged("apply general"));
    EXPECT_TRUE(Logged("apply details"));
    EXPECT_FALSE(Logged("property-change 1")) << "the notice is queued, never delivered inside the apply";
    EXPECT_EQ(alpha->text(0), "Alpha");
    QApplication::processEvents();
    EXPECT_TRUE(Logged("property-change 1"));
    EXPECT_EQ(probe_->changesOnOtherThreads, 0);
    EXPECT_EQ(alpha->text(0), "Alpha Renamed");

    QPointer<PropertySheetDialog> watch(sheet);
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    console.reset();
    QApplication::processEvents();
    EXPECT_EQ(probe_->pagesAlive, 0);
    EXPECT_EQ(probe_->handlesFreed, 1);
  }
}

// Apply has nothing to do until a page reports a change, and again once the change is written.
TEST_F(ConsoleTest, ApplyIsEnabledOnlyWhileAPageHoldsAChange) {
  auto console = NewConsole();
  QTreeWidgetItem* alpha = Select(*console, {kRoot, "Alpha"});
  PropertySheetDialog* sheet = console->openProperties(alpha, true);
  ASSERT_NE(nullptr, sheet);
  EXPECT_FALSE(sheet->applyButton()->isEnabled());
  auto* name = sheet->findChild<QLineEdit*>("NameEdit");
  ASSERT_NE(nullptr, name);
  name->setText("Alpha Changed");
  EXPECT_TRUE(sheet->applyButton()->isEnabled());
  QTest::mouseClick(sheet->applyButton(), Qt::LeftButton);
  EXPECT_TRUE(Logged("apply general"));
  EXPECT_FALSE(sheet->applyButton()->isEnabled());
  sheet->close();
}

// A notice still queued when the console closes never reaches the snap-in it destroyed.
TEST_F(ConsoleTest, ChangeNoticeQueuedWhenTheConsoleClosesIsDropped) {
  auto console = NewConsole();
  PropertySheetDialog* sheet = console->openProperties(Select(*console, {kRoot, "Alpha"}), true);
  ASSERT_NE(nullptr, sheet);
  sheet->findChild<QLineEdit*>("NameEdit")->setText("Late");
  ASSERT_TRUE(sheet->apply());
  console.reset();
  EXPECT_TRUE(Logged("destroy data"));
  QApplication::processEvents();
  EXPECT_FALSE(Logged("property-change 1"));
}

TEST_F(ConsoleTest, PageProtocolKeepsAnInvalidPageOpen) {
  auto console = NewConsole();
  PropertySheetDialog* sheet = console->openProperties(Select(*console, {kRoot, "Alpha"}), true);
  ASSERT_NE(nullptr, sheet);
  QTabWidget* tabs = sheet->tabs();
  tabs->setCurrentIndex(1);
  EXPECT_TRUE(Logged("page details active"));
  auto* size = sheet->findChild<QLineEdit*>("SizeEdit");
  size->setText("many");
  tabs->setCurrentIndex(0);
  EXPECT_EQ(tabs->currentIndex(), 1) << "a page whose values are not valid cannot be left";
  QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
  EXPECT_TRUE(sheet->isVisible()) << "OK with an invalid page keeps the sheet open";
  EXPECT_FALSE(Logged("apply general"));

  size->setText("64");
  tabs->setCurrentIndex(0);
  EXPECT_EQ(tabs->currentIndex(), 0);
  sheet->findChild<QLineEdit*>("NameEdit")->setText("  ");
  EXPECT_FALSE(sheet->apply());
  EXPECT_EQ(tabs->currentIndex(), 0) << "the refusing page is the one shown";
  sheet->findChild<QLineEdit*>("NameEdit")->setText("Alpha");
  QPointer<PropertySheetDialog> watch(sheet);
  QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
  EXPECT_EQ(probe_->sizes[kAlphaCookie], 64);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
}

TEST_F(ConsoleTest, CancelResetsThePagesAndWritesNothing) {
  auto console = NewConsole();
  QTreeWidgetItem* alpha = Select(*console, {kRoot, "Alpha"});
  PropertySheetDialog* sheet = console->openProperties(alpha, true);
  ASSERT_NE(nullptr, sheet);
  sheet->findChild<QLineEdit*>("NameEdit")->setText("Changed");
  QPointer<PropertySheetDialog> watch(sheet);
  QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
  EXPECT_TRUE(Logged("reset general"));
  EXPECT_FALSE(Logged("apply general"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(alpha->text(0), "Alpha");
  EXPECT_EQ(probe_->handlesFreed, 1);
}

TEST_F(ConsoleTest, ClosingAndReopeningRestoresWhatWasOpen) {
  {
    auto console = NewConsole();
    Select(*console, {kRoot, "Alpha", "Gamma"});
    PropertySheetDialog* sheet = console->openProperties(Scope(*console, {kRoot, "Alpha"}), true);
    ASSERT_NE(nullptr, sheet);
    sheet->findChild<QLineEdit*>("NameEdit")->setText("Renamed");
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    QApplication::processEvents();
    console->close();
    EXPECT_TRUE(Logged("controlbar released"));
    EXPECT_TRUE(Logged("destroy component"));
    EXPECT_TRUE(Logged("destroy data"));
  }
  EXPECT_TRUE(QFile::exists(config_.path() + "/corvana/console/Default.json"));

  *probe_ = TestSnapinProbe();
  auto console = NewConsole(false);
  EXPECT_EQ(S_OK, console->open());
  ASSERT_GE(probe_->events.size(), 2u);
  EXPECT_EQ(probe_->events[0], "initialize");
  EXPECT_EQ(probe_->events[1], "load") << "the snap-in gets back the state it saved, after Initialize";
  QTreeWidgetItem* alpha = Scope(*console, {kRoot, "Renamed"});
  ASSERT_NE(nullptr, alpha);
  EXPECT_TRUE(alpha->isExpanded());
  EXPECT_TRUE(alpha->parent()->isExpanded());
  EXPECT_FALSE(Scope(*console, {kRoot, "Beta"})->isExpanded());
  EXPECT_EQ(console->scopePath(console->scopeTree()->currentItem()), QStringList({kRoot, "Renamed", "Gamma"}));
  EXPECT_EQ(Rows(console->resultList()), QStringList({"Item 1|1024 KB", "Item 2|2048 KB"}));
}

TEST_F(ConsoleTest, RegisteredStandAloneSnapinsAreOffered) {
  // Beside the test snap-in: an extension-only snap-in (no "Standalone") and a key that is no class id.
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyW(HKEY_LOCAL_MACHINE,
                          u"Software\\Microsoft\\MMC\\Snapins\\{11111111-2222-3333-4444-555555555555}", &key));
  RegCloseKey(key);
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\MMC\\Snapins\\NotAClass\\Standalone", &key));
  RegCloseKey(key);
  QList<RegisteredSnapin> offered = SnapinRegistry::standAlone();
  ASSERT_EQ(offered.size(), 1);
  EXPECT_EQ(offered[0].name, kRoot);
  EXPECT_TRUE(offered[0].clsid == CLSID_TestSnapin);
  EXPECT_TRUE(offered[0].about == CLSID_TestSnapinAbout);
  EXPECT_EQ(S_OK, SnapinRegistry::describe(&offered[0]));
  EXPECT_EQ(offered[0].description, "Exercises the console's interfaces.");
  EXPECT_EQ(offered[0].provider, "Console tests");
  EXPECT_EQ(offered[0].version, "1.0.0");
  RegisteredSnapin nameless;
  EXPECT_EQ(S_FALSE, SnapinRegistry::describe(&nameless)) << "a snap-in without an about class";
}

TEST_F(ConsoleTest, ConsoleFileNamingAMissingSnapinStillOpensTheOthers) {
  {
    auto console = NewConsole();
    console->close();
  }
  QFile file(config_.path() + "/corvana/console/Default.json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QByteArray text = file.readAll();
  file.close();
  // A second entry for a class nobody registered, before the real one.
  text.replace("\"snapins\": [", "\"snapins\": [ {\"clsid\": \"{00000000-1111-2222-3333-444444444444}\"},");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  file.close();
  auto console = NewConsole(false);
  EXPECT_EQ(REGDB_E_CLASSNOTREG, console->open());
  EXPECT_NE(nullptr, console->findScopeItem({kRoot}));
}

// A snap-in's wizard: the provider asked for type false opens the pages one at a time with Back, Next and Finish.
class WizardPageFake : public CvObjectRoot, public IConsolePropertyPage {
 public:
  explicit WizardPageFake(std::vector<std::string>* log) : log_(log) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<WizardPageFake, IConsolePropertyPage>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT GetTitle(BSTR* title) override {
    *title = SysAllocString(u"Step");
    return S_OK;
  }
  HRESULT Create(void*) override { return S_OK; }
  HRESULT SetActive() override { return Log("set active"); }
  HRESULT KillActive() override { return Log("kill active"); }
  HRESULT Apply() override { return Log("apply"); }
  HRESULT Reset() override { return Log("reset"); }

 private:
  HRESULT Log(const char* what) {
    log_->push_back(what);
    return S_OK;
  }
  std::vector<std::string>* log_;
};

class WizardSnapinFake : public CvObjectRoot, public IExtendPropertySheet {
 public:
  explicit WizardSnapinFake(std::vector<std::string>* log) : log_(log) {}
  CV_IUNKNOWN_METHODS
  static const CvInterfaceEntry* Table() {
    static const CvInterfaceEntry table[] = {CvEntry<WizardSnapinFake, IExtendPropertySheet>(), CvEndEntry()};
    return table;
  }
  const CvInterfaceEntry* GetInterfaceTable() const override { return Table(); }
  HRESULT CreatePropertyPages(IPropertySheetCallback* callback, LONG_PTR, IDataObject*) override {
    for (int i = 0; i < 2; ++i) {
      ComPtr<WizardPageFake> page(new WizardPageFake(log_));
      callback->AddPage(page.Get());
    }
    return S_OK;
  }
  HRESULT QueryPagesFor(IDataObject*) override { return S_OK; }

 private:
  std::vector<std::string>* log_;
};

TEST_F(ConsoleTest, ProviderOpensAWizardForTypeFalse) {
  auto console = NewConsole();
  ComPtr<IPropertySheetProvider> provider;
  ASSERT_EQ(S_OK, probe_->console->QueryInterface(IID_IPropertySheetProvider, reinterpret_cast<void**>(&provider)));
  std::vector<std::string> log;
  ComPtr<WizardSnapinFake> snapin(new WizardSnapinFake(&log));
  ASSERT_EQ(S_OK, provider->CreatePropertySheet(u"New Item", FALSE, 0, nullptr, 0));
  ASSERT_EQ(S_OK, provider->AddPrimaryPages(static_cast<IExtendPropertySheet*>(snapin.Get()), FALSE, nullptr, TRUE));
  ASSERT_EQ(S_OK, provider->Show(0, 0));
  PropertySheetDialog* wizard = console->findChild<PropertySheetDialog*>();
  ASSERT_NE(nullptr, wizard);
  EXPECT_TRUE(wizard->isWizard());
  EXPECT_EQ(wizard->windowTitle(), QStringLiteral("New Item"));
  wizard->nextButton()->setFocus();
  QTest::mouseClick(wizard->nextButton(), Qt::LeftButton);
  EXPECT_EQ(wizard->currentPage(), 1);
  // The last page's Finish takes the focus Next had: Enter is Finish there.
  EXPECT_EQ(wizard->focusWidget(), wizard->finishButton());
  QPointer<PropertySheetDialog> watch(wizard);
  QTest::mouseClick(wizard->finishButton(), Qt::LeftButton);
  EXPECT_EQ(log, (std::vector<std::string>{"set active", "kill active", "set active", "kill active", "apply", "apply"}));
  EXPECT_TRUE(watch.isNull() || !watch->isVisible());
}

}  // namespace
