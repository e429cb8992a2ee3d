/*
 * Moves the log-in and proxy settings between the user-settings record and the controls.
 * LoadSettings fills the controls from the record, Values reads them back into an
 * InternetSettings, and SaveSettings writes that to the record, so edits stay in the controls
 * until then. Two rules follow the input as it changes: the password warning depends on the
 * password text, and the proxy address and port are enabled only with the manual choice.
 */
#include "CDlgSettingsInternet.h"

#include <QButtonGroup>
#include <QFont>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/StringTable.h"
#include "frame/DialogSupport.h"

namespace gantrel::qt {

CDlgSettingsInternet::CDlgSettingsInternet(QWidget* parent) : QDialog(parent) {
  // Without this the page would be a top-level window, as a QDialog is by default.
  setWindowFlags(Qt::Widget);
  boldFont_ = std::make_unique<QFont>(font());
  boldFont_->setPointSize(8);
  boldFont_->setBold(true);
  auto label = [this](const char* text, int id, QRect at, bool bold) {
    auto* l = new QLabel(text, this);
    // An id of 0 leaves the label without a control name.
    if (id) NameControl(l, id);
    l->setGeometry(at);
    if (bold) l->setFont(*boldFont_);
    return l;
  };
  QLabel* userLabel = label("&User name:", 0, QRect(8, 10, 80, 20), true);
  userName_ = new QLineEdit(this);
  NameControl(userName_, 1022);
  userName_->setGeometry(92, 8, 200, 22);
  userName_->setMaxLength(static_cast<int>(kUserNameLimit));
  QLabel* passwordLabel = label("&Password:", 0, QRect(8, 38, 80, 20), true);
  password_ = new QLineEdit(this);
  NameControl(password_, 1045);
  password_->setGeometry(92, 36, 200, 22);
  password_->setEchoMode(QLineEdit::Password);
  password_->setMaxLength(static_cast<int>(kPasswordLimit));
  // The buddy takes the focus when the label's underlined key is pressed.
  userLabel->setBuddy(userName_);
  passwordLabel->setBuddy(password_);
  warning_ = label("", 0, QRect(8, 62, 520, 40), false);
  warning_->setWordWrap(true);
  warning_->setText(FromUtf8(LoadString(IDS_FTP_PASSWORD_WARNING)));
  warning_->hide();
  // textChanged also fires for setText, so a password loaded from the record updates the warning
  // as typing does. An empty password put into the empty field fires nothing, and the warning
  // stays hidden.
  QObject::connect(password_, &QLineEdit::textChanged, this,
                   [this](const QString& text) { warning_->setVisible(ShowsPasswordWarning(text.toUtf8().toStdString())); });

  group_ = new QButtonGroup(this);
  QButtonGroup* group = group_;
  auto radio = [&](const char* text, int id, int y) {
    auto* r = new QRadioButton(text, this);
    NameControl(r, id);
    r->setGeometry(8, y, 260, 22);
    group->addButton(r);
    // Changing the choice toggles two buttons, so the update runs for the one going off and the
    // one going on. It reads manual_ and the four proxy controls, so no button may be checked
    // before the constructor has made them all.
    QObject::connect(r, &QRadioButton::toggled, this, [this] { UpdateProxyFields(); });
    return r;
  };
  useIE_ = radio("Use Internet Explorer Settings", 1046, 108);
  noProxy_ = radio("No Proxy Server", 1047, 132);
  manual_ = radio("Manual Proxy Settings", 1048, 156);
  addressLabel_ = label("&Address:", 0, QRect(24, 184, 64, 20), false);
  address_ = new QLineEdit(this);
  NameControl(address_, 1049);
  address_->setGeometry(92, 182, 200, 22);
  address_->setMaxLength(static_cast<int>(kProxyAddressLimit));
  portLabel_ = label("P&ort:", 0, QRect(24, 212, 64, 20), false);
  port_ = new QLineEdit(this);
  NameControl(port_, 1050);
  port_->setGeometry(92, 210, 60, 22);
  port_->setMaxLength(static_cast<int>(kProxyPortLimit));
  // Keeps typed text to whole numbers from 0 to 99999. An empty field can still be left, and
  // Values then gives an empty port. The port field owns the validator.
  port_->setValidator(new QIntValidator(0, 99999, port_));
  addressLabel_->setBuddy(address_);
  portLabel_->setBuddy(port_);
  UpdateProxyFields();
}

CDlgSettingsInternet::~CDlgSettingsInternet() = default;

void CDlgSettingsInternet::UpdateProxyFields() {
  const bool manual = manual_->isChecked();
  // The casts give the list one element type, as line edits and labels mix here.
  for (QWidget* w : {static_cast<QWidget*>(address_), static_cast<QWidget*>(port_),
                     static_cast<QWidget*>(addressLabel_), static_cast<QWidget*>(portLabel_)})
    w->setEnabled(manual);
}

void CDlgSettingsInternet::LoadSettings(const UserSettings& record) {
  const InternetSettings page = LoadInternetSettings(record);
  userName_->setText(FromUtf8(page.userName));
  password_->setText(FromUtf8(page.password));
  address_->setText(FromUtf8(page.proxyAddress));
  port_->setText(FromUtf8(page.proxyPort));
  // Not exclusive while set, so that a record with no choice leaves all three clear.
  group_->setExclusive(false);
  useIE_->setChecked(page.proxy == ProxyChoice::UseIE);
  noProxy_->setChecked(page.proxy == ProxyChoice::NoProxy);
  manual_->setChecked(page.proxy == ProxyChoice::Manual);
  group_->setExclusive(true);
  // Called directly because toggled fires only on a change: if all three buttons were clear and
  // stay clear, no signal comes.
  UpdateProxyFields();
}

InternetSettings CDlgSettingsInternet::Values() const {
  InternetSettings page;
  page.userName = userName_->text().toUtf8().toStdString();
  page.password = password_->text().toUtf8().toStdString();
  // Address and port are read even while disabled, so text typed under the manual choice is still
  // in the result after switching to another one.
  page.proxyAddress = address_->text().toUtf8().toStdString();
  page.proxyPort = port_->text().toUtf8().toStdString();
  // The group lets at most one button be checked, so the order of the tests does not matter. With
  // none checked the result is None, which keeps a record without a choice as it was loaded.
  page.proxy = useIE_->isChecked()     ? ProxyChoice::UseIE
               : noProxy_->isChecked() ? ProxyChoice::NoProxy
               : manual_->isChecked()  ? ProxyChoice::Manual
                                       : ProxyChoice::None;
  return page;
}

void CDlgSettingsInternet::SaveSettings(UserSettings& record) const { SaveInternetSettings(Values(), record); }

}  // namespace gantrel::qt
