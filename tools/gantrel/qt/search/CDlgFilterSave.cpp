// Headers of the program's core first: Qt's keyword macros would clash with them.
#include "app/StringTable.h"
#include "platform/Debug.h"
#include "search/FilterSaveRules.h"

#include "CDlgFilterSave.h"
#include "frame/DialogSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace gantrel::qt {

// Builds the name prompt and settles whether the entered name may be used; it stores no filter
// itself, and the caller reads the name once the dialog has been accepted. The edit is the single
// source of the name: clicks in the list only write into it, and its change signal drives the save
// button. Both the button and a double-click end in OnSave, which leaves the overwrite decision to
// FilterSaveRules.
CDlgFilterSave::CDlgFilterSave(std::vector<std::string> existing, QWidget* parent)
    : QDialog(parent), existing_(std::move(existing)) {
  setWindowTitle("Save Filter");
  setObjectName("165");
  const QSize size = DialogSize(200, 150);
  resize(size);
  edit_ = new QLineEdit(this);
  NameControl(edit_, 1065);
  edit_->setMaxLength(static_cast<int>(FilterSaveRules::kMaxNameLength));
  edit_->setGeometry(7, 7, size.width() - 14, 22);
  list_ = new QTreeWidget(this);
  NameControl(list_, 1016);
  list_->setColumnCount(1);
  list_->setHeaderLabels({FromUtf8(LoadString(253))});
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Leaves 40 pixels below for the buttons: at a height of 150 the list ends at 110 and the
  // buttons span 118 to 143.
  list_->setGeometry(7, 36, size.width() - 14, size.height() - 36 - 40);
  const QIcon icon = ProgramIcon(166);
  // Reads the member, since the parameter has already been moved from.
  for (const std::string& name : existing_) {
    auto* item = new QTreeWidgetItem(list_, {FromUtf8(name)});
    item->setIcon(0, icon);
  }
  save_ = new QPushButton("&Save", this);
  NameControl(save_, 1);
  save_->setDefault(true);
  save_->setGeometry(size.width() - 7 - 2 * 75 - 6, size.height() - 32, 75, 25);
  cancel_ = new QPushButton("&Cancel", this);
  NameControl(cancel_, 2);
  cancel_->setGeometry(size.width() - 7 - 75, size.height() - 32, 75, 25);
  // The edit starts empty and signals only changes, so the initial state is set by hand.
  save_->setEnabled(false);

  QObject::connect(edit_, &QLineEdit::textChanged, this,
                   [this](const QString& text) { save_->setEnabled(FilterSaveRules::SaveEnabled(text.toStdString())); });
  QObject::connect(list_, &QTreeWidget::itemClicked, this,
                   [this](QTreeWidgetItem* item, int) { edit_->setText(item->text(0)); });
  QObject::connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    edit_->setText(item->text(0));
    OnSave();
  });
  QObject::connect(save_, &QPushButton::clicked, this, [this] { OnSave(); });
  QObject::connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

void CDlgFilterSave::OnSave() {
  const std::string name = edit_->text().toStdString();
  // A double-click gets here without the button, so its disabled state is no guard.
  if (!FilterSaveRules::SaveEnabled(name)) return;
  const auto outcome = FilterSaveRules::Save(
      name, existing_, [] { QApplication::beep(); },
      [](const std::string& text, const std::string& caption) {
        return platform::ShowMessageBox(text.c_str(), caption.c_str(),
                                        platform::mb::YesNo | platform::mb::IconQuestion) == platform::mb::IdYes;
      });
  // The dialog stays open with the name selected, so typing replaces it.
  if (outcome == FilterSaveRules::Outcome::BackToEdit) {
    edit_->setFocus();
    edit_->selectAll();
    return;
  }
  // Set before accept() and only on this path, so a cancelled dialog leaves the name empty.
  name_ = name;
  accept();
}

}  // namespace gantrel::qt
