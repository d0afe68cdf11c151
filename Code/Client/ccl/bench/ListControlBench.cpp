// The list control against a plain Qt list view doing the same work: 100,000 rows of two texts filled in,
// sorted by the first text, and scrolled through page by page with every page drawn. The plain list is a
// QTreeView over a QStandardItemModel sorted by its model; the list control sorts through its owner's compare
// function, which compares the same texts the same way (QString's ordering). Taking the lists down is left out
// of the times: a QStandardItemModel that was sorted takes seconds to destroy 100,000 rows.
#include <Ccl/CcListCtrl.h>

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <memory>

#include <random>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kPages = 50;

// The texts of every row, in a fixed shuffled order, the same for both lists.
const std::vector<QString>& Texts() {
  static const std::vector<QString> texts = [] {
    std::vector<QString> out;
    out.reserve(kRows);
    std::mt19937 random(42);
    for (int i = 0; i < kRows; ++i)
      out.push_back(QStringLiteral("Item %1").arg(static_cast<unsigned>(random() % 1000000), 6, 10, QLatin1Char('0')));
    return out;
  }();
  return texts;
}

// Row data is the address of the row's text, as an owner keeps a pointer to its record.
int CompareTexts(LPARAM first, LPARAM second, LPARAM) {
  const auto& a = *reinterpret_cast<const QString*>(first);
  const auto& b = *reinterpret_cast<const QString*>(second);
  return a < b ? -1 : b < a ? 1 : 0;
}

void Fill(CcListCtrl& list) {
  const std::vector<QString>& texts = Texts();
  for (int i = 0; i < kRows; ++i) {
    const int at = list.InsertItem(i, texts[i], reinterpret_cast<LPARAM>(&texts[i]));
    list.SetItemText(at, 1, QString::number(i));
  }
}

void Fill(QStandardItemModel& model) {
  const std::vector<QString>& texts = Texts();
  for (int i = 0; i < kRows; ++i)
    model.appendRow({new QStandardItem(texts[i]), new QStandardItem(QString::number(i))});
}

void Scroll(QAbstractItemView& view) {
  QScrollBar* bar = view.verticalScrollBar();
  QPixmap page(view.viewport()->size());
  for (int i = 0; i < kPages; ++i) {
    bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) * i / kPages);
    view.viewport()->render(&page);
  }
}

// Runs make() and work() timed and lets what make() made go untimed.
template <typename Make, typename Work>
void TimedWithoutTeardown(benchmark::State& state, Make make, Work work) {
  for (auto _ : state) {
    auto made = make();
    work(*made);
    state.PauseTiming();
    made.reset();
    state.ResumeTiming();
  }
}

struct PlainList {
  QStandardItemModel model{0, 2};
  QTreeView view;
  explicit PlainList(bool attached) {
    model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.resize(400, 600);
    if (attached) view.setModel(&model);
  }
  ~PlainList() { view.setModel(nullptr); }
};

void ListControlFillAndSort(benchmark::State& state) {
  TimedWithoutTeardown(
      state,
      [] {
        auto list = std::make_unique<CcListCtrl>();
        list->InsertColumn(0, QStringLiteral("Name"));
        list->InsertColumn(1, QStringLiteral("Value"));
        list->resize(400, 600);
        return list;
      },
      [](CcListCtrl& list) {
        Fill(list);
        list.SortItems(&CompareTexts, 0);
        benchmark::DoNotOptimize(list.GetItemText(0, 0));
      });
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(ListControlFillAndSort)->Unit(benchmark::kMillisecond);

void PlainQtListFillAndSort(benchmark::State& state) {
  TimedWithoutTeardown(
      state, [] { return std::make_unique<PlainList>(true); },
      [](PlainList& list) {
        Fill(list.model);
        list.model.sort(0);
        benchmark::DoNotOptimize(list.model.item(0, 0)->text());
      });
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(PlainQtListFillAndSort)->Unit(benchmark::kMillisecond);

// The plain list at its best: the model filled and sorted before the view is given it.
void PlainQtListFillBeforeShowingAndSort(benchmark::State& state) {
  TimedWithoutTeardown(
      state, [] { return std::make_unique<PlainList>(false); },
      [](PlainList& list) {
        Fill(list.model);
        list.model.sort(0);
        list.view.setModel(&list.model);
        benchmark::DoNotOptimize(list.model.item(0, 0)->text());
      });
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(PlainQtListFillBeforeShowingAndSort)->Unit(benchmark::kMillisecond);

void ListControlScroll(benchmark::State& state) {
  CcListCtrl list;
  list.InsertColumn(0, QStringLiteral("Name"));
  list.InsertColumn(1, QStringLiteral("Value"));
  list.resize(400, 600);
  Fill(list);
  list.SortItems(&CompareTexts, 0);
  list.show();
  QApplication::processEvents();
  for (auto _ : state) Scroll(list);
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(ListControlScroll)->Unit(benchmark::kMillisecond);

void PlainQtListScroll(benchmark::State& state) {
  static PlainList* list = new PlainList(true);  // left alive: its teardown would dominate the program's time
  if (list->model.rowCount() == 0) {
    Fill(list->model);
    list->model.sort(0);
  }
  list->view.show();
  QApplication::processEvents();
  for (auto _ : state) Scroll(list->view);
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(PlainQtListScroll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
