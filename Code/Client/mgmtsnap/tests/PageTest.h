// What the page tests share: the page in a window of its own, as the console's sheet shows it, with the snap-in's
// message boxes answered OK and their texts kept in shown_. Fixture is the test's base (the snap-in alone, or
// with a running vault server).
#pragma once

#include "PageCreators.h"

#include <Ccl/CcPropertyPage.h>

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class PageTestSupport {
 public:
  // Answers every message box of the snap-in OK and keeps its text in *shown, until Forget.
  static void KeepMessageBoxTexts(std::vector<std::string>* shown);
  static void ForgetMessageBoxes();
  // Creates page's window in a new *host, as the sheet does; null when page is null.
  static CcPropertyPage* Show(const PageHandle& page, std::unique_ptr<QWidget>* host);
  // The text of a control of page's dialog.
  static std::u16string ItemText(CcPropertyPage* page, int id);
};

template <class Fixture>
class PageTest : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    PageTestSupport::KeepMessageBoxTexts(&shown_);
  }
  void TearDown() override {
    page_ = PageHandle();
    host_.reset();
    PageTestSupport::ForgetMessageBoxes();
    Fixture::TearDown();
  }
  CcPropertyPage* Show(PageHandle page) {
    page_ = std::move(page);
    return PageTestSupport::Show(page_, &host_);
  }
  CcPropertyPage* Page() const { return static_cast<CcPropertyPage*>(page_.Get()); }
  std::u16string Text(int id) const { return PageTestSupport::ItemText(Page(), id); }

  std::vector<std::string> shown_;
  std::unique_ptr<QWidget> host_;
  PageHandle page_;
};
