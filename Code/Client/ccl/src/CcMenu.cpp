#include <Ccl/CcMenu.h>

CcMenu::CcMenu(QWidget* parent) : QMenu(parent) {}
CcMenu::~CcMenu() = default;
