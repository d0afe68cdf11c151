// The console window: a scope tree of the loaded snap-ins' nodes on the left, the selected node's result pane
// (a list, or a message view) on the right, the snap-ins' toolbars above. It loads snap-ins by class id through
// the registry, gives them the console interfaces of <Console/ConsoleHost.h> and keeps what the user opened in a
// console file.
#pragma once

#include <Console/ConsoleHost.h>

#include <Base/Export.h>
#include <Com/ComPtr.h>

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class CConsoleSite;
class CConsoleVerb;
class CImageList;
class CMessageView;
class PropertySheetDialog;

class CV_EXPORT ConsoleWindow : public QMainWindow {
  Q_OBJECT

 public:
  // consoleFile: where what was opened is kept; empty for the default file under the user's configuration folder.
  explicit ConsoleWindow(const QString& consoleFile = QString(), QWidget* parent = nullptr);
  ~ConsoleWindow() override;

  // The default console file: <configuration folder>/corvana/console/Default.json.
  static QString DefaultConsoleFile();
  const QString& consoleFile() const { return file_; }

  // Creates the snap-in (CoCreateInstance of its registered in-process class), gives it the console and shows
  // its root node. state: what the snap-in saved last time (IPersistStream), or empty.
  HRESULT addSnapin(const CLSID& clsid, const QByteArray& state = QByteArray());
  // Loads the console file: its snap-ins, then the nodes that were expanded and the one that was selected.
  // S_FALSE when there is no file.
  HRESULT open();
  // Writes the console file.
  HRESULT save();
  // Saves, then destroys every snap-in (also done by closing the window).
  void closeSnapins();
  // Lets the user pick one of the registered stand-alone snap-ins and adds it.
  void chooseSnapin();

  QTreeWidget* scopeTree() const { return scope_; }
  QTreeWidget* resultList() const { return results_; }
  // The context menu of a scope item (scope true) or result item; the caller owns and runs it.
  QMenu* contextMenuFor(QTreeWidgetItem* item, bool scope);
  // Opens (or brings forward) the property sheet of a scope or result item; null when it has no pages.
  PropertySheetDialog* openProperties(QTreeWidgetItem* item, bool scope);
  // Where help topics go; by default the desktop's browser.
  void setHelpHandler(std::function<void(const QString&)> handler) { help_ = std::move(handler); }
  // The scope item by its path of names from a snap-in's root; null when not found.
  QTreeWidgetItem* findScopeItem(const QStringList& path) const;
  QStringList scopePath(QTreeWidgetItem* item) const;
  QWidget* messageView() const;
  // The texts the status bar's panes show, in order, those that show one joined by a blank.
  QString statusText() const;
  // Writes what the selected node shows into file as text: the list's column titles and then its rows, one line
  // each with the columns separated by tabs; or, where the node shows a message instead, the message's texts.
  // False when the file cannot be written.
  bool exportList(const QString& file) const;
  // The text of one of the status bar's panes (kStatusPanes of them); empty for another index.
  static constexpr int kStatusPanes = 3;
  QString statusPaneText(int pane) const;

  // ---- for the console's COM objects ----
  struct ScopeNode {
    HSCOPEITEM id = 0;
    LPARAM cookie = 0;
    CConsoleSite* site = nullptr;
    QTreeWidgetItem* item = nullptr;
    bool expandedOnce = false;
    bool callbackName = false;
  };
  HRESULT insertScopeItem(CConsoleSite* site, SCOPEDATAITEM* item);
  HRESULT deleteScopeItem(HSCOPEITEM id, bool deleteThis);
  HRESULT setScopeItem(const SCOPEDATAITEM* item);
  HRESULT getScopeItem(SCOPEDATAITEM* item) const;
  HRESULT relativeScopeItem(HSCOPEITEM id, int which, HSCOPEITEM* out, MMC_COOKIE* cookie) const;
  HRESULT expandScopeItem(HSCOPEITEM id, bool expand);
  HRESULT selectScopeItem(HSCOPEITEM id);

  HRESULT insertResultItem(RESULTDATAITEM* item);
  HRESULT deleteResultItem(HRESULTITEM id);
  HRESULT findResultItem(LPARAM cookie, HRESULTITEM* id) const;
  HRESULT deleteAllResultItems();
  HRESULT setResultItem(const RESULTDATAITEM* item);
  HRESULT getResultItem(RESULTDATAITEM* item) const;
  HRESULT nextResultItem(RESULTDATAITEM* item) const;
  HRESULT modifyResultItemState(int index, HRESULTITEM id, UINT add, UINT remove);
  HRESULT updateResultItem(HRESULTITEM id);
  HRESULT sortResults(int column, DWORD options);
  void setDescriptionText(const QString& text);
  // A snap-in's status text fills the panes from the left, one part between "|" separators each ("||Items: 3"
  // shows only in the third); a part beyond the last pane stays with it, separator and all.
  void setStatusText(const QString& text);

  HRESULT insertColumn(int column, const QString& title, int format, int width);
  HRESULT deleteColumn(int column);
  HRESULT setColumnText(int column, const QString& title);
  HRESULT columnText(int column, QString* title) const;
  HRESULT setColumnWidth(int column, int width);
  HRESULT columnWidth(int column, int* width) const;

  CImageList* scopeImages() const { return scopeImages_.Get(); }
  CImageList* resultImages() const { return resultImages_.Get(); }
  CConsoleVerb* verbs() const { return verbs_.Get(); }
  IUnknown* resultView() const;
  void showHelp(const QString& topic);
  void updateAllViews(IDataObject* data, LPARAM arg, LONG_PTR hint);
  // The data object of the current selection (result item if one is selected, else the scope item).
  ComPtr<IDataObject> selectionData() const;
  // Opens the sheet a site's property-sheet provider prepared.
  PropertySheetDialog* showSheet(CConsoleSite* site, const QString& title, MMC_COOKIE cookie, bool scope,
                                 std::vector<ComPtr<IConsolePropertyPage>> pages, bool wizard = false);
  std::weak_ptr<void> life() const { return life_; }
  PropertySheetDialog* findSheet(CConsoleSite* site, MMC_COOKIE cookie, bool scope) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Snapin;
  void buildWindow();
  void onExpanded(QTreeWidgetItem* item);
  void onScopeSelected(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void onResultSelected();
  void onResultActivated(QTreeWidgetItem* item);
  void showScopeContextMenu(const QPoint& at);
  void showResultContextMenu(const QPoint& at);
  void onContextHelp();
  void clearResultPane();
  void refreshNames(QTreeWidgetItem* item) const;
  void fillResultTexts(QTreeWidgetItem* row) const;
  ScopeNode* nodeOf(QTreeWidgetItem* item) const;
  ScopeNode* nodeOf(HSCOPEITEM id) const;
  // The snap-in site that answers for item: a result row that shows a scope item stands for that scope item
  // (*item and *scope are changed to it). Null when no site with a component answers.
  CConsoleSite* siteFor(QTreeWidgetItem** item, bool* scope) const;
  QTreeWidgetItem* resultRow(HRESULTITEM id) const;
  // The result row that shows a child scope item of the shown node, and adding one.
  QTreeWidgetItem* scopeRow(HSCOPEITEM scopeId) const;
  void addScopeRow(HSCOPEITEM scopeId);
  ComPtr<IDataObject> dataOf(QTreeWidgetItem* item, bool scope) const;
  void sendSelect(bool scope, bool select, IDataObject* data, CConsoleSite* site);
  void runVerbCommand(MMC_CONSOLE_VERB verb, QTreeWidgetItem* item, bool scope);
  void restoreOpened(const QJsonObject& entry, Snapin& snapin);
  // The snap-in's saved state: IPersistStreamInit, else IPersistStream; nothing for a snap-in without state.
  static HRESULT loadState(IComponentData* data, const QByteArray& state);
  static QByteArray saveState(IComponentData* data);

  QString file_;
  QTreeWidget* scope_ = nullptr;
  QTreeWidget* results_ = nullptr;
  QStackedWidget* pane_ = nullptr;
  QWidget* messagePane_ = nullptr;
  std::vector<std::unique_ptr<Snapin>> snapins_;
  std::map<HSCOPEITEM, std::unique_ptr<ScopeNode>> nodes_;
  std::map<HRESULTITEM, QTreeWidgetItem*> rows_;
  LONG_PTR nextId_ = 1;
  ComPtr<CImageList> scopeImages_;
  ComPtr<CImageList> resultImages_;
  ComPtr<CConsoleVerb> verbs_;
  ComPtr<CMessageView> messageViewObject_;
  bool showingMessageView_ = false;
  bool columnsSet_ = false;
  bool excludeScopeRows_ = false;      // the shown node's view option
  CConsoleSite* shownSite_ = nullptr;  // the site whose component fills the result pane
  HSCOPEITEM shown_ = 0;
  std::vector<QPointer<PropertySheetDialog>> sheets_;
  std::function<void(const QString&)> help_;
  QLabel* statusPanes_[kStatusPanes] = {};
  bool closed_ = false;
  // Alive while the snap-ins are: property-change handles hold a weak reference to it.
  std::shared_ptr<void> life_;
};
