/*
 * Gives AssetDetails its Qt controls: each control is known by an id, and the view methods turn
 * that id into a widget to read or change. BuildControls makes the controls at fixed coordinates,
 * and OnInitDialog anchors them on its first run and has details_ show the asset. After that,
 * clicks, rating changes and focus losses go to details_, which answers through SetText,
 * LoadPicture, SetTools and their like. Tooltips are kept as rectangles with texts in tools_ and
 * looked up by event(), so they have to be built again whenever the controls move.
 */
#include "CDlgAssetDetails.h"
#include "MainListDetailsHost.h"
#include "panels/KELAssetDetailsDatabase.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolTip>
#include <algorithm>

#include "AssetDetailsControls.h"
#include "PanelDialogFactories.h"
#include "app/CGantrelApp.h"
#include "frame/DialogSupport.h"
#include "frame/QtAdapters.h"
#include "images/CPictureEx.h"
#include "lists/CCtrlStatusIcons.h"
#include "platform/FileSystem.h"

namespace gantrel::qt {

using namespace details;

namespace {

// The panel's column is 295 pixels wide at its default and at its least: the dialog's initial
// size, which is also its least, fits in it with the scroll bar beside the content.
constexpr int kWidth = 290;
// Labels start at x 4 and are 106 wide, so they end at 110, two pixels short of the values.
constexpr int kValueLeft = 112;
// The right edge of the content: the scroll bar stands beside it.
constexpr int kRight = kWidth - 22;
constexpr int kLabelWidth = kValueLeft - 6;
// The least width of the text buttons; a font that needs more gets more.
constexpr int kButtonWidth = 84;
// Rows below the category: the location, then the thumbnail under its label (240 x 180 does
// not fit beside the labels), the status icons, the KUID and the description.
constexpr int kLocationTop = 198;
constexpr int kThumbnailLabelTop = 234;
constexpr int kThumbnailTop = 254;
// The tops build on each other: status icons at 444, KUID at 468, description label at 494,
// description at 518, and a height of 638. Moving the thumbnail moves all of these.
constexpr int kStatusTop = kThumbnailTop + 180 + 10;
constexpr int kKuidTop = kStatusTop + 24;
constexpr int kDescriptionLabelTop = kKuidTop + 26;
constexpr int kDescriptionTop = kDescriptionLabelTop + 24;
constexpr int kHeight = kDescriptionTop + 120;

// A fixed caption. Its id is also what OnInitDialog anchors it by, so the two tables have to
// agree.
struct Label {
  int id;
  const char* text;
  int x, y;
};

// The labels in their places; the values sit at kValueLeft beside them.
constexpr Label kLabels[] = {
    {1100, "Asset Name:", 4, 34},        {1101, "Author Name:", 4, 60},
    {1102, "Your Rating:", 4, 86},       {1103, "Asset Size:", 4, 110},
    {1104, "Asset Region:", 4, 132},     {1105, "Asset Category:", 4, 162},
    {1106, "Asset Location:", 4, kLocationTop}, {1107, "Thumbnail:", 4, kThumbnailLabelTop},
    {1108, "Status Icons:", 4, kStatusTop},     {kKuidLabel, "Asset Kuid:", 4, kKuidTop + 2},
    {kDescriptionLabel, "Description:", 4, kDescriptionLabelTop + 2},
};

}  // namespace

// The host and the database are borrowed here and must outlive the dialog, since details_ and
// host_ keep working with them. The owning pointers stay null.
CDlgAssetDetails::CDlgAssetDetails(AssetDetailsHost& host, AssetDetailsDatabase& database, CGantrelApp* app,
                                   QWidget* parent)
    : CAutoSizingAndScrollingDialog(kTemplateId, parent), host_(host), app_(app), details_(*this, host, database) {
  resize(kWidth, kHeight);
  BuildControls();
}

// The owned objects are declared before host_ and details_, so they exist when those are bound to
// them and are destroyed only after details_ is gone. Reordering the members would break both.
CDlgAssetDetails::CDlgAssetDetails(std::unique_ptr<AssetDetailsHost> host,
                                   std::unique_ptr<AssetDetailsDatabase> database, CGantrelApp* app,
                                   QWidget* parent)
    : CAutoSizingAndScrollingDialog(kTemplateId, parent),
      ownedHost_(std::move(host)),
      ownedDatabase_(std::move(database)),
      host_(*ownedHost_),
      app_(app),
      details_(*this, *ownedHost_, *ownedDatabase_) {
  resize(kWidth, kHeight);
  BuildControls();
}

CDlgAssetDetails::~CDlgAssetDetails() = default;

// The drawer is shared by all status controls, so one that is already set is kept. The new dialog
// belongs to its Qt parent.
CDlgAssetDetails* CDlgAssetDetails::CreateForMainList(QWidget* parent, CGantrelApp& app) {
  if (!CCtrlStatusIcons::Drawer()) CCtrlStatusIcons::Drawer() = &MainListDetailsHost::DrawStatusStrip;
  auto* dialog = new CDlgAssetDetails(std::make_unique<MainListDetailsHost>(app),
                                      std::make_unique<KELAssetDetailsDatabase>(), &app, parent);
  // A QDialog is a window of its own by default; the plain widget flag lets it sit inside the
  // panel.
  dialog->setWindowFlags(Qt::Widget);
  dialog->setModal(false);
  // Laid out at the size its controls were placed for, before the panel sizes it: a first show
  // in a column already wider would take that width as the least and stretch nothing.
  dialog->OnInitDialog();
  return dialog;
}

// The factory keeps a reference to the app, which must live as long as panels can still be made.
void CDlgAssetDetails::InstallPanelFactory(CGantrelApp& app) {
  PanelDialogs().assetDetails = [&app](QWidget* parent) -> AssetDetailsPanelDialog* {
    return CreateForMainList(parent, app);
  };
}

// The first selected row is shown from the main list itself; the panel's copy of its item is
// not needed.
void CDlgAssetDetails::UpdateFromSelection(int selectionCount, int firstRow, const CContentLabelItem*) {
  details_.TakeSelection(selectionCount, firstRow);
}

// Unlike CreateForMainList, this does not run OnInitDialog: the anchors are registered and the
// asset is shown only once that is called. The host and the database stay the caller's.
CDlgAssetDetails* CDlgAssetDetails::CreateChild(QWidget* parent, AssetDetailsHost& host,
                                                AssetDetailsDatabase& database, CGantrelApp* app) {
  auto* dialog = new CDlgAssetDetails(host, database, app, parent);
  dialog->setWindowFlags(Qt::Widget);
  dialog->setModal(false);
  return dialog;
}

// Runs once, from the constructors, and must set every control pointer before a view method uses
// it. The ids given through NameControl are how Control() finds the widgets later.
void CDlgAssetDetails::BuildControls() {
  labelFont_ = font();
  labelFont_.setPointSize(8);
  labelFont_.setBold(true);

  auto button = [this](int id, const char* text, QRect where) {
    auto* b = new QPushButton(text, this);
    NameControl(b, id);
    b->setGeometry(where);
    return b;
  };
  auto label = [this](int id, const QString& text, QRect where) {
    auto* l = new QLabel(text, this);
    NameControl(l, id);
    l->setGeometry(where);
    return l;
  };
  auto picture = [this](int id, QRect where) {
    auto* p = new CPictureEx(this);
    NameControl(p, id);
    p->setGeometry(where);
    return p;
  };

  QPushButton* previous = button(kPrevious, "<", QRect(4, 4, 24, 22));
  // The line runs from 32 to 240 and the next arrow from 244 to 268, which leaves the same gap of
  // 4 on both sides.
  selectionLine_ = label(kSelectionLine, QString(), QRect(32, 4, kRight - 60, 22));
  selectionLine_->setAlignment(Qt::AlignCenter);
  QPushButton* next = button(kNext, ">", QRect(kRight - 24, 4, 24, 22));
  for (const Label& l : kLabels) label(l.id, l.text, QRect(l.x, l.y, kLabelWidth, 20))->setFont(labelFont_);
  label(kNoSelection, "There are no selected items.", QRect(4, 34, kRight - 4, 20));

  name_ = new QLineEdit(this);
  NameControl(name_, kName);
  name_->setGeometry(kValueLeft, 32, kRight - kValueLeft, 22);
  // The text buttons end at the content's right edge, as wide as their text needs.
  auto textButton = [&button](int id, const char* text, int top) {
    QPushButton* b = button(id, text, QRect());
    // At the least width of 84 the button runs from 184 to 268. A wider text moves the left edge
    // and leaves the right one in place.
    const int width = std::max(kButtonWidth, b->sizeHint().width());
    b->setGeometry(kRight - width, top, width, 22);
    return b;
  };
  QPushButton* profile = textButton(kViewProfile, "View Profile", 58);
  // The author takes what the button leaves: with the button at 184 that is 184 - 4 - 112 = 68
  // pixels. So the button has to be made first.
  author_ = label(kAuthor, QString(), QRect(kValueLeft, 60, profile->x() - 4 - kValueLeft, 20));

  DetailsControlMakers& makers = AssetDetailsControlMakers();
  // The rating and status controls come from replaceable makers and are held by their interfaces,
  // so the id and the geometry go to the widget inside them.
  rating_ = makers.rating(this, [this] { OnRatingChanged(); });
  NameControl(rating_->Widget(), kRating);
  rating_->Widget()->setGeometry(kValueLeft, 84, 90, 20);

  size_ = label(kSize, QString(), QRect(kValueLeft, 110, kRight - kValueLeft, 20));
  region_ = label(kRegion, QString(), QRect(kValueLeft, 132, kRight - kValueLeft, 20));
  // The pictures are 32 high and stand 6 above their labels (156 against 162), so that the label
  // text sits near their middle.
  category_ = picture(kCategory, QRect(kValueLeft, 156, 32, 32));
  location_ = picture(kLocation, QRect(kValueLeft, kLocationTop - 6, 32, 32));
  thumbnail_ = picture(kThumbnail, QRect(4, kThumbnailTop, 240, 180));

  status_ = makers.status(this);
  NameControl(status_->Widget(), kStatusIcons);
  status_->Widget()->setGeometry(kValueLeft, kStatusTop, 6 * 18, 18);

  kuid_ = new QLineEdit(this);
  NameControl(kuid_, kKuid);
  kuid_->setReadOnly(true);
  kuid_->setGeometry(kValueLeft, kKuidTop, kRight - kValueLeft, 22);

  viewLicense_ = textButton(kViewLicense, "View License", kDescriptionLabelTop);
  viewLicense_->setCheckable(true);
  description_ = new QPlainTextEdit(this);
  NameControl(description_, kDescription);
  description_->setGeometry(4, kDescriptionTop, kRight - 4, kHeight - kDescriptionTop - 4);

  QObject::connect(previous, &QPushButton::clicked, this, [this] { OnPrevious(); });
  QObject::connect(next, &QPushButton::clicked, this, [this] { OnNext(); });
  QObject::connect(profile, &QPushButton::clicked, this, [this] { OnViewProfile(); });
  QObject::connect(viewLicense_, &QPushButton::clicked, this, [this] { OnViewLicense(); });
  // The edits write back when they lose the focus.
  name_->installEventFilter(this);
  description_->installEventFilter(this);
}

bool CDlgAssetDetails::OnInitDialog() {
  // Every show calls it again: the anchors are registered the first time only.
  const bool first = !Layout().IsInitialised();
  CAutoSizingAndScrollingDialog::OnInitDialog();
  if (app_) {
    category_->Load(DataPath("zaldata/categories/animals.bmp"), 32, 32);
    location_->Load(DataPath("zaldata/categories/animals.bmp"), 32, 32);
    if (thumbnail_->Load(app_->NoPreviewImagePath())) thumbnail_->Draw();
  }
  struct Anchor {
    int id, horizontal, vertical;
  } anchors[] = {
      {kSelectionLine, 1, 0}, {kPrevious, 0, 0}, {kNext, 2, 0},       {kName, 1, 0},      {kAuthor, 1, 0},
      {kRegion, 1, 0},        {kSize, 1, 0},     {kRating, 0, 0},     {kCategory, 0, 0},  {kLocation, 0, 0},
      {kThumbnail, 4, 0},     {kKuidLabel, 0, 0}, {kKuid, 1, 0},      {kDescriptionLabel, 1, 0},
      {kDescription, 1, 0},   {kViewLicense, 2, 0}, {kStatusIcons, 0, 0}, {kNoSelection, 1, 0},
      {1100, 1, 0}, {1101, 1, 0}, {1102, 1, 0}, {1103, 1, 0}, {1104, 1, 0}, {1105, 1, 0},
      {1106, 1, 0}, {1107, 1, 0}, {1108, 1, 0}, {kViewProfile, 2, 0},
  };
  if (first) {
    for (const Anchor& a : anchors) AnchorControl(a.id, a.horizontal, a.vertical, 1);
    SetKeepMinimumHeight(true);
  }
  // Both pictures are emptied again before the asset is shown, so the images loaded above do not
  // stay behind as its category and location. ShowAsset comes last because it fills the controls
  // prepared here.
  category_->Clear();
  location_->Clear();
  details_.ShowAsset();
  return true;
}

// The base class lays the controls out first; the tool rectangles are then taken from their new
// places. In the other order the tooltips would answer at the old ones.
void CDlgAssetDetails::OnSize() {
  CAutoSizingAndScrollingDialog::OnSize();
  if (details_.HasTools()) details_.BuildTools();
}

// Reads the row from the host again instead of keeping a copy. With no current row, or one the
// host cannot read, the picture stays as it is.
void CDlgAssetDetails::RefreshThumbnail() {
  AssetDetailsRow row;
  int current = details_.GetCurrentRow();
  if (current >= 0 && host_.ReadRow(current, row)) RenderThumbnail(row.kuid);
}

// The shown KUID is asked of the host each time, so a preview that arrives after the selection
// moved on is ignored.
void CDlgAssetDetails::RefreshThumbnail(const KUID& kuid) {
  KUID shown;
  const int current = details_.GetCurrentRow();
  if (current >= 0 && host_.RowKUID(current, shown) && shown == kuid) RefreshThumbnail();
}

void CDlgAssetDetails::UpdateTooltips() {
  if (details_.HasTools()) details_.BuildTools();
}

void CDlgAssetDetails::ReleaseTooltips() {
  details_.ReleaseTools();
  QToolTip::hideText();
}

// The point and the rectangles are both in the dialog's coordinates. Where rectangles overlap, the
// first tool in the list wins.
std::string CDlgAssetDetails::ToolTipAt(QPoint at) const {
  if (!tooltipsActive_) return std::string();
  for (const DetailsTool& tool : tools_)
    if (tool.rect.Contains(Point{at.x(), at.y()})) return tool.text;
  return std::string();
}

// Qt passes a tooltip event that a child does not take on to its parent, with the position mapped,
// so this also answers for points over the labels and pictures. The event counts as handled even
// without a text, and a tip still showing is then hidden.
bool CDlgAssetDetails::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    std::string text = ToolTipAt(help->pos());
    if (text.empty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), FromUtf8(text), this);
    return true;
  }
  return CAutoSizingAndScrollingDialog::event(e);
}

// Any loss of focus counts, also when the whole window is deactivated, and the handler is called
// whether or not the text changed. The event is then passed on to the base class.
bool CDlgAssetDetails::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusOut) {
    if (watched == name_) OnNameChanged();
    if (watched == description_) OnDescriptionChanged();
  }
  return CAutoSizingAndScrollingDialog::eventFilter(watched, e);
}

// Null when no control has the id, which the callers check. The cast is there because the search
// takes a widget that is not const.
QWidget* CDlgAssetDetails::Control(int id) const { return FindControl(const_cast<CDlgAssetDetails*>(this), id); }

// No separator is put between the two parts, so the data folder has to end with one. Without an
// app the relative path is resolved alone.
std::string CDlgAssetDetails::DataPath(const std::string& relative) const {
  std::string folder = app_ ? app_->GetDataFolder() : std::string();
  return platform::ResolvePath((folder + relative).c_str());
}

void CDlgAssetDetails::EnableControl(int id, bool enable) {
  if (QWidget* c = Control(id)) c->setEnabled(enable);
}

void CDlgAssetDetails::ShowControl(int id, bool show) {
  if (QWidget* c = Control(id)) c->setVisible(show);
}

// The edits are reached by their pointers; any other id must be a label, and an id that is neither
// is ignored.
void CDlgAssetDetails::SetText(int id, const std::string& text) {
  const QString q = FromUtf8(text);
  if (id == kName) {
    name_->setText(q);
  } else if (id == kKuid) {
    kuid_->setText(q);
  } else if (id == kDescription) {
    // Setting the same text again would still reset the cursor, the scroll position and the undo
    // history.
    if (description_->toPlainText() != q) description_->setPlainText(q);
  } else if (auto* l = dynamic_cast<QLabel*>(Control(id))) {
    l->setText(q);
  }
}

// The counterpart of SetText: an id that is neither an edit nor a label gives an empty string.
std::string CDlgAssetDetails::GetText(int id) const {
  QString q;
  if (id == kName)
    q = name_->text();
  else if (id == kKuid)
    q = kuid_->text();
  else if (id == kDescription)
    q = description_->toPlainText();
  else if (auto* l = dynamic_cast<QLabel*>(Control(id)))
    q = l->text();
  return q.toUtf8().toStdString();
}

void CDlgAssetDetails::SetReadOnly(int id, bool readOnly) {
  if (id == kDescription) description_->setReadOnly(readOnly);
  if (id == kName) name_->setReadOnly(readOnly);
}

// Cleared first, so an empty path or a failed load leaves the place blank and not with the
// previous asset's picture.
void CDlgAssetDetails::LoadPicture(int id, const std::string& path) {
  auto* picture = dynamic_cast<CPictureEx*>(Control(id));
  if (!picture) return;
  picture->Clear();
  if (!path.empty() && picture->Load(DataPath(path), 32, 32)) picture->Draw();
}

void CDlgAssetDetails::RenderThumbnail(const KUID& kuid) {
  if (app_) app_->RenderThumbnail(kuid, *thumbnail_);
}

void CDlgAssetDetails::SetRating(int stars) { rating_->SetRating(stars); }

int CDlgAssetDetails::GetRating() const { return rating_->GetRating(); }

bool CDlgAssetDetails::IsLicenseChecked() const { return viewLicense_->isChecked(); }

void CDlgAssetDetails::SetStatusAsset(const KUID& asset) { status_->SetAsset(asset); }

// The geometry is relative to the dialog, as ToolTipAt needs it. An unknown id gives a default
// rectangle.
Rect CDlgAssetDetails::ControlRect(int id) const {
  QWidget* c = Control(id);
  return c ? FromQRect(c->geometry()) : Rect{};
}

// Replaces the whole set. An empty one turns the tooltips off and takes down a tip that is still
// on screen.
void CDlgAssetDetails::SetTools(const std::vector<DetailsTool>& tools) {
  tools_ = tools;
  tooltipsActive_ = !tools_.empty();
  if (!tooltipsActive_) QToolTip::hideText();
}

}  // namespace gantrel::qt
