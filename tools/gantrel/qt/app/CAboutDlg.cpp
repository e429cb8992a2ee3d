/*
 * Builds the about box from top to bottom: the title from the string table in bold, the version
 * line and an OK button that closes it.
 */
#include "CAboutDlg.h"

#include "app/StringTable.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace gantrel::qt {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  const QString title = QString::fromStdString(LoadString(IDS_APP_TITLE));
  setWindowTitle(QStringLiteral("About ") + title);
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(title, this);
  name->setObjectName("title");
  // Works on a copy of the label's own font, so only the weight differs from the other text.
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  auto* version = new QLabel(QStringLiteral("Version 2.0 (build 201)"), this);
  version->setObjectName("version");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(name);
  layout->addWidget(version);
  layout->addWidget(buttons);
}

}  // namespace gantrel::qt
