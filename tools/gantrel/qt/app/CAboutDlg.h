#pragma once
// The about box: the program's title and version, and OK.
#include <QDialog>

namespace gantrel::qt {

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace gantrel::qt
