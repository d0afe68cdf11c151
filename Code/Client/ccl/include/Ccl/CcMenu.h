// The library's menu: a Qt menu that goes with its object.
#pragma once

#include <Base/Export.h>

#include <QMenu>

class CV_EXPORT CcMenu : public QMenu {
  Q_OBJECT

 public:
  explicit CcMenu(QWidget* parent = nullptr);
  ~CcMenu() override;
};
