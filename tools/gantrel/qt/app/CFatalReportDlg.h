#pragma once
// The fatal-error report window: the report's lines in list 1002, Continue (1003) and Exit
// (1004). Its first size is its smallest; on resizing the buttons keep their distance to the
// right edge and the list grows with the window; a size grip sits in the corner. Closing the
// window answers 1004.
#include <QDialog>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class QSizeGrip;

namespace gantrel::qt {

class CFatalReportDlg : public QDialog {
 public:
  enum : int { kContinue = 1003, kEnd = 1004 };

  explicit CFatalReportDlg(const std::vector<std::string>& lines, QWidget* parent = nullptr);
  // Shows the window modally; kContinue or kEnd.
  int Run();
  int Answer() const { return answer_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void reject() override;

 private:
  QListWidget* list_;
  QPushButton* continue_;
  QPushButton* end_;
  QSizeGrip* grip_;
  QSize first_;
  int answer_ = kEnd;
};

}  // namespace gantrel::qt
