// The combo box: the string enumerator of the autocompletion, the completion options, type-ahead, the bound
// edit's arrow keys and list opening and closing, the flat frame and its hover tracking, and a combo box
// subclassed into a dialog.
#include <Ccl/CcAutoComplete.h>
#include <Ccl/CcComboBox.h>
#include <Ccl/CcComboEdit.h>
#include <Ccl/CcDialog.h>
#include <Ccl/DialogApi.h>
#include <Ccl/SysColor.h>

#include "ComContract.h"
#include "Screens.h"
#include "data/TestDialogIds.h"

#include <Com/ComBase.h>

#include <QApplication>
#include <QCompleter>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

ComPtr<CcAutoComplete> Enumerator(const QStringList& strings) {
  ComPtr<CcAutoComplete> e(new CcAutoComplete);
  e->SetStrings(strings);
  return e;
}

// Next's strings as texts, each freed.
QStringList Take(LPOLESTR* strings, ULONG count) {
  QStringList out;
  for (ULONG i = 0; i < count; ++i) {
    out.append(QString::fromUtf16(strings[i]));
    CoTaskMemFree(strings[i]);
  }
  return out;
}

TEST(CcAutoComplete, IsAStringEnumerator) {
  ComPtr<CcAutoComplete> e = Enumerator({"alpha", "beta", "gamma"});
  CvExpectComContract(static_cast<IEnumString*>(e.Get()), {IID_IEnumString});
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(e->QueryInterface(IID_IAutoComplete, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(e->QueryInterface(IID_IEnumString, nullptr), E_POINTER);
}

TEST(CcAutoComplete, NextSkipResetAndClone) {
  struct Step {
    char op;  // n: Next, s: Skip, r: Reset
    ULONG count;
    HRESULT hr;
    QStringList got;
    ULONG position;
  };
  struct Case {
    const char* what;
    QStringList strings;
    std::vector<Step> steps;
  } cases[] = {
      {"empty", {}, {{'n', 1, S_FALSE, {}, 0}, {'s', 1, S_FALSE, {}, 0}, {'n', 0, S_FALSE, {}, 0}}},
      {"three",
       {"a", "b", "c"},
       {{'n', 0, S_OK, {"a"}, 1},  // 0 counts as 1
        {'n', 1, S_OK, {"b"}, 2},
        {'n', 5, S_FALSE, {"c"}, 3},
        {'n', 1, S_FALSE, {}, 3},
        {'r', 0, S_OK, {}, 0},
        {'s', 2, S_OK, {}, 2},
        {'s', 2, S_FALSE, {}, 3},  // stops at the end
        {'r', 0, S_OK, {}, 0},
        {'n', 3, S_OK, {"a", "b", "c"}, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComPtr<CcAutoComplete> e = Enumerator(c.strings);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(testing::Message() << step.op << step.count);
      LPOLESTR strings[8] = {};
      ULONG fetched = 99;
      HRESULT hr = step.op == 'n' ? e->Next(step.count, strings, &fetched)
                   : step.op == 's' ? e->Skip(step.count)
                                    : e->Reset();
      EXPECT_EQ(hr, step.hr);
      if (step.op == 'n') EXPECT_EQ(Take(strings, fetched), step.got);
      EXPECT_EQ(e->Position(), step.position);
    }
  }
}

TEST(CcAutoComplete, ACloneStartsAtTheSamePositionAndMovesOnItsOwn) {
  ComPtr<CcAutoComplete> e = Enumerator({"a", "b", "c"});
  e->Skip(1);
  ComPtr<IEnumString> clone;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  LPOLESTR strings[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(clone->Next(2, strings, &fetched), S_OK);
  EXPECT_EQ(Take(strings, fetched), (QStringList{"b", "c"}));
  EXPECT_EQ(e->Position(), 1u);
  EXPECT_EQ(e->Clone(nullptr), E_POINTER);
  EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);
  EXPECT_EQ(fetched, 0u);
}

QLineEdit* ShownEdit(CcComboBox& combo) {
  combo.resize(200, combo.sizeHint().height());
  combo.show();
  QApplication::processEvents();
  return combo.EditWindow();
}

TEST(CcComboBox, AutoCompletionOptionsAsATable) {
  struct Case {
    DWORD flags;
    DWORD completion;  // the completion object's options
    bool made;
    QCompleter::CompletionMode mode;
  } cases[] = {
      {0, 0, false, {}},
      {CcComboBox::kFlat | CcComboBox::kTypeAhead, 0, false, {}},
      {CcComboBox::kSuggest, ACO_AUTOSUGGEST, true, QCompleter::PopupCompletion},
      {CcComboBox::kAppend, ACO_AUTOAPPEND, true, QCompleter::InlineCompletion},
      {CcComboBox::kSuggest | CcComboBox::kAppend, ACO_AUTOSUGGEST | ACO_AUTOAPPEND, true, QCompleter::PopupCompletion},
      {CcComboBox::kSearch, ACO_SEARCH, true, {}},
      {CcComboBox::kUpDownDropsList, ACO_UPDOWNKEYDROPSLIST, true, {}},
      {0x3C | CcComboBox::kBoundEdit, ACO_AUTOSUGGEST | ACO_AUTOAPPEND | ACO_SEARCH | ACO_UPDOWNKEYDROPSLIST, true,
       QCompleter::PopupCompletion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    EXPECT_EQ(CcComboBox::AutoCompleteOptions(c.flags), c.completion);
    CcComboBox combo(nullptr, c.flags & ~CcComboBox::kBoundEdit);
    if (c.flags & CcComboBox::kBoundEdit) combo.BindEdit();
    else combo.setEditable(true);
    QLineEdit* edit = ShownEdit(combo);
    EXPECT_EQ(combo.AutoComplete() != nullptr, c.made);
    if (!c.made) {
      EXPECT_EQ(edit->completer(), nullptr);  // no completion of Qt's own either
      continue;
    }
    ASSERT_TRUE(combo.AutoComplete()->IsAttached());
    ComPtr<IAutoComplete2> completion;
    ASSERT_EQ(combo.AutoComplete()->CompletionObject()->QueryInterface(IID_IAutoComplete2,
                                                                       reinterpret_cast<void**>(&completion)),
              S_OK);
    DWORD options = 0;
    completion->GetOptions(&options);
    EXPECT_EQ(options, c.completion == 0 ? ACO_AUTOSUGGEST : c.completion);
    const bool completes = c.completion & (ACO_AUTOSUGGEST | ACO_AUTOAPPEND);
    ASSERT_EQ(edit->completer() != nullptr, completes);
    if (completes) EXPECT_EQ(edit->completer()->completionMode(), c.mode);
  }
}

TEST(CcComboBox, TheCompletionOffersTheEnumeratorsStrings) {
  CcComboBox combo(nullptr, CcComboBox::kSuggest);
  combo.setEditable(true);
  QLineEdit* edit = ShownEdit(combo);
  ASSERT_NE(combo.AutoComplete(), nullptr);
  combo.AutoComplete()->SetStrings({"Alpha", "alphabet", "Beta"});
  edit->setFocus();
  QTest::keyClicks(edit, "al");
  QCompleter* completer = edit->completer();
  ASSERT_NE(completer, nullptr);
  EXPECT_EQ(completer->completionCount(), 2);
  EXPECT_EQ(completer->currentCompletion(), QStringLiteral("Alpha"));
}

TEST(CcComboBox, TypeAheadCompletesFromTheFirstEntryBeginningWithTheText) {
  struct Case {
    const char* what;
    const char* typed;
    Qt::Key last;
    Qt::KeyboardModifiers modifiers;
    int selected;
    const char* text;
    const char* highlighted;
  } cases[] = {
      {"a, b", "ab", Qt::Key_unknown, {}, 0, "Abc", "c"},
      {"a", "a", Qt::Key_unknown, {}, 0, "Abc", "bc"},
      {"b", "b", Qt::Key_unknown, {}, 2, "bravo", "ravo"},
      {"no entry", "x", Qt::Key_unknown, {}, -1, "x", ""},
      {"an arrow key", "", Qt::Key_Right, {}, -1, "", ""},
      {"Ctrl held", "", Qt::Key_B, Qt::ControlModifier, -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CcComboBox combo(nullptr, CcComboBox::kTypeAhead);
    combo.setEditable(true);
    combo.addItems({"Abc", "abd", "bravo"});
    combo.setCurrentIndex(-1);
    QLineEdit* edit = ShownEdit(combo);
    edit->setFocus();
    QTest::keyClicks(edit, c.typed);
    if (c.last != Qt::Key_unknown) {
      // The release of the key alone, as it comes while the modifier is still down.
      edit->setText(QStringLiteral("a"));
      QKeyEvent release(QEvent::KeyRelease, c.last, c.modifiers);
      QApplication::sendEvent(edit, &release);
      EXPECT_EQ(combo.currentIndex(), -1);
      EXPECT_EQ(edit->text(), QStringLiteral("a"));
      continue;
    }
    EXPECT_EQ(combo.currentIndex(), c.selected);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(edit->selectedText(), QString::fromUtf8(c.highlighted));
  }
}

TEST(CcComboBox, TheBoundEditStepsThroughTheListWithTheArrows) {
  struct Case {
    const char* text;
    Qt::Key key;
    int selected;
    const char* shown;
  } cases[] = {
      {"two", Qt::Key_Down, 2, "three"}, {"two", Qt::Key_Up, 0, "one"},  {"three", Qt::Key_Down, 2, "three"},
      {"one", Qt::Key_Up, 0, "one"},     {"t", Qt::Key_Down, 1, "two"},  {"zzz", Qt::Key_Up, 0, "one"},
      {"TWO", Qt::Key_Down, 2, "three"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.key);
    CcComboBox combo;
    CcComboEdit* edit = combo.BindEdit();
    EXPECT_EQ(edit->ComboBox(), &combo);
    EXPECT_TRUE(combo.Options() & CcComboBox::kBoundEdit);
    combo.addItems({"one", "two", "three"});
    ShownEdit(combo);
    const int start = combo.FindStringExact(QString::fromUtf8(c.text));
    if (start >= 0) combo.SetCurSel(start);
    edit->setText(QString::fromUtf8(c.text));
    QTest::keyClick(edit, c.key);
    EXPECT_EQ(combo.currentIndex(), c.selected);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
  }
}

TEST(CcComboBox, OpeningAndClosingTheListKeepTheBoundEditInStep) {
  CcComboBox combo;
  CcComboEdit* edit = combo.BindEdit();
  combo.addItems({"one", "two", "three"});
  ShownEdit(combo);
  edit->setText(QStringLiteral("th"));
  combo.showPopup();
  EXPECT_EQ(combo.currentIndex(), 2);
  EXPECT_EQ(edit->text(), QStringLiteral("three"));
  combo.SetCurSel(1);
  edit->setText(QStringLiteral("typed"));
  combo.hidePopup();
  EXPECT_EQ(edit->text(), QStringLiteral("two"));
}

QColor Pixel(CcComboBox& combo, QPoint at) { return QColor(combo.grab().toImage().pixel(at)); }

TEST(CcComboBox, TheFlatFrameFollowsFocusAndPointer) {
  QWidget window;
  auto* other = new QLineEdit(&window);
  auto* combo = new CcComboBox(&window, CcComboBox::kFlat);
  combo->addItems({"one", "two"});
  combo->setGeometry(10, 40, 160, combo->sizeHint().height());
  window.resize(200, 100);
  window.show();
  QApplication::setActiveWindow(&window);
  QCursor::setPos(window.mapToGlobal(QPoint(190, 5)));
  other->setFocus();
  QApplication::processEvents();
  const QColor face = CcQColor(GetSysColor(COLOR_BTNFACE));
  const QColor shadow = CcQColor(GetSysColor(COLOR_BTNSHADOW));
  const QColor light = CcQColor(GetSysColor(COLOR_BTNHIGHLIGHT));
  const QPoint corner(0, 0), far(combo->width() - 1, combo->height() - 1);
  EXPECT_EQ(Pixel(*combo, corner), face);
  EXPECT_EQ(combo->FrameKind(), CcComboBox::kFrameNormal);
  combo->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(Pixel(*combo, corner), shadow);
  EXPECT_EQ(Pixel(*combo, far), light);
  EXPECT_EQ(combo->FrameKind(), CcComboBox::kFrameHot);
  other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(Pixel(*combo, corner), face);

  // The pointer: a move over the combo box starts the hover timer, which ends once the pointer has left.
  QCursor::setPos(combo->mapToGlobal(QPoint(20, 5)));
  QMouseEvent move(QEvent::MouseMove, QPointF(20, 5), combo->mapToGlobal(QPointF(20, 5)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(combo, &move);
  EXPECT_TRUE(combo->HoverTimerRunning());
  EXPECT_EQ(Pixel(*combo, corner), shadow);
  QCursor::setPos(window.mapToGlobal(QPoint(190, 5)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !combo->HoverTimerRunning(); }, 5000));
  EXPECT_EQ(Pixel(*combo, corner), face);
}

TEST(CcComboBox, SubclassedIntoADialogItKeepsItsStyleAndMessages) {
  std::optional<DialogTemplate> found = DialogTemplate::Load(nullptr, IDD_EVERY_CONTROL);
  ASSERT_TRUE(found);
  CcDialog dialog(*found);
  auto* combo = new CcComboBox(nullptr, CcComboBox::kTypeAhead);
  ASSERT_TRUE(dialog.subclassItem(IDC_DROPDOWN, combo));
  EXPECT_TRUE(combo->isEditable());
  const HWND h = dialog.handle();
  for (const char16_t* text : {u"delta", u"Alpha", u"charlie"})
    SendDlgItemMessageW(h, IDC_DROPDOWN, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(combo->itemText(0), QStringLiteral("Alpha"));  // CBS_SORT still holds
  EXPECT_EQ(combo->currentIndex(), -1);
  dialog.show();
  QApplication::processEvents();
  combo->EditWindow()->setFocus();
  QTest::keyClicks(combo->EditWindow(), "c");
  EXPECT_EQ(SendDlgItemMessageW(h, IDC_DROPDOWN, CB_GETCURSEL, 0, 0), 1);
  WCHAR text[32] = {};
  GetDlgItemTextW(h, IDC_DROPDOWN, text, 32);
  EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(text)), QStringLiteral("charlie"));
}

TEST(CcComboBox, Pictures) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* flat = new CcComboBox(&window, CcComboBox::kFlat);
  flat->addItems({"Flat drop-down list", "Second"});
  layout->addWidget(flat);
  auto* focused = new CcComboBox(&window, CcComboBox::kFlat | CcComboBox::kTypeAhead);
  focused->setEditable(true);
  focused->addItems({"Flat with the focus", "Second"});
  layout->addWidget(focused);
  auto* typed = new CcComboBox(&window, CcComboBox::kTypeAhead);
  typed->BindEdit();
  typed->addItems({"Completed by type-ahead", "Other"});
  typed->setCurrentIndex(-1);
  layout->addWidget(typed);
  window.resize(260, 120);
  window.show();
  QApplication::setActiveWindow(&window);
  QCursor::setPos(window.mapToGlobal(QPoint(-20, -20)));
  typed->EditWindow()->setFocus();
  QTest::keyClicks(typed->EditWindow(), "Comp");
  focused->setFocus();
  QApplication::processEvents();
  SaveScreens(window, QStringLiteral("combo-boxes"));
}

}  // namespace
