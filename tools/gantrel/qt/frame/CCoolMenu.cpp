/*
 * Turns the program's Menu objects into QMenu popups whose entries are measured and painted by the
 * menu model instead of Qt. BuildPopup converts a menu and makes its actions; Prepare then
 * attaches a shared style and event filter, which call back into the model when Qt sizes, paints
 * and shows the popup. One shared instance holds the state behind this, including the images and
 * metrics SetResources takes from a cool bar. Popups keep Qt's own look unless the model is
 * enabled before they are prepared.
 */
#include "CCoolMenu.h"

#include "CCtrlCoolBar.h"
#include "QtAdapters.h"
#include "frame/CoolPalette.h"
#include "frame/Menu.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace gantrel::qt {

namespace {

constexpr const char* kIdProperty = "gantrelCommand";
constexpr const char* kKeyProperty = "gantrelKey";

// Item sizes and drawing, and the popup's frame, from the program's menu code.
class CoolMenuStyle : public QProxyStyle {
 public:
  explicit CoolMenuStyle(CCoolMenu& owner) : owner_(owner) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // The hook flag is read at each query, whereas the bottom margin is fixed when Prepare runs.
    if (owner_.Model().IsHooked()) {
      if (metric == PM_MenuPanelWidth || metric == PM_MenuHMargin) return 1;
      if (metric == PM_MenuVMargin) return 0;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  // A disabled entry can be highlighted (the keys stop on it, and it is drawn with its frame when
  // the pointer is elsewhere), so that its command's prompt shows as well; it still runs nothing.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item) return QProxyStyle::sizeFromContents(type, option, size, widget);
    MenuItemState state;
    std::string text = item->text.toStdString();
    if (item->menuItemType != QStyleOptionMenuItem::Separator) {
      // The style option carries no command id, so an entry is measured with id 1; a separator
      // keeps the default state, without text.
      state.id = 1;
      state.text = &text;
    }
    ItemSize s = owner_.Model().MeasureItem(state);
    // The popup adds the widest shortcut's width to its items itself.
    size_t tab = text.find('\t');
    // The model measured the whole text, so the part after the tab comes off here: for
    // "Open\tCtrl+O" that is the width of "Ctrl+O", which would otherwise count twice.
    if (tab != std::string::npos) s.width -= metrics_.TextWidth(FontSpec{}, text.substr(tab + 1));
    return {s.width, s.height};
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item) return QProxyStyle::drawControl(element, option, painter, widget);
    auto* menu = qobject_cast<const QMenu*>(widget);
    // The option does not say which action it belongs to, so the action is looked up by the middle
    // of its rectangle. BuildPopup stored the id and data on it; without an action both are 0.
    QAction* action = menu ? menu->actionAt(item->rect.center()) : nullptr;
    MenuItemState state;
    std::string text = item->text.toStdString();
    if (item->menuItemType != QStyleOptionMenuItem::Separator) {
      state.text = &text;
      state.id = action ? action->property(kIdProperty).toInt() : 0;
      state.data = action ? action->property(kKeyProperty).toUInt() : 0;
      state.selected = item->state & State_Selected;
      state.enabled = item->state & State_Enabled;
      state.checked = item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked;
      state.isDefault = item->menuItemType == QStyleOptionMenuItem::DefaultItem;
      state.mouseOver = item->state & State_MouseOver;
    }
    painter->save();
    // DrawItem is given only a width and height, so the item's corner becomes the origin until the
    // restore.
    painter->translate(item->rect.topLeft());
    QtPainter p(*painter, owner_.Images());
    owner_.Model().DrawItem(p, state, item->rect.width(), item->rect.height());
    painter->restore();
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_PanelMenu) {
      painter->fillRect(option->rect, ToQColor(CurrentCoolPalette().lightFace));
      return;
    }
    if (element == PE_FrameMenu && owner_.Model().IsHooked() && widget) {
      QtPainter p(*painter);
      QPoint at = widget->mapToGlobal(QPoint(0, 0));
      owner_.Model().DrawPopupFrame(p, {at.x(), at.y()}, widget->width(), widget->height());
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

 private:
  CCoolMenu& owner_;
  mutable QtTextMetrics metrics_;
};

// Moves a popup that opens away from the announced place 1 pixel to the right as it shows.
class PopupPlacer : public QObject {
 public:
  explicit PopupPlacer(CCoolMenu& owner) : owner_(owner) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && owner_.Model().IsHooked()) {
      // The cast holds because Prepare installs this filter on QMenu objects only.
      auto* menu = static_cast<QMenu*>(watched);
      Point announced = owner_.Model().AnnouncedPosition();
      QPoint at = menu->pos();
      // Announced at (100, 40), a popup showing there stays put, while one showing at (80, 40)
      // moves to (81, 40).
      if (at.x() != announced.x || at.y() != announced.y) menu->move(at.x() + 1, at.y());
    }
    return false;
  }

 private:
  CCoolMenu& owner_;
};

}  // namespace

CCoolMenu& CCoolMenu::Instance() {
  static CCoolMenu* instance = new CCoolMenu();  // lives as long as the process
  return *instance;
}

CCoolMenu::CCoolMenu() : style_(std::make_unique<CoolMenuStyle>(*this)), placer_(std::make_unique<PopupPlacer>(*this)) {}

CCoolMenu::~CCoolMenu() = default;

// Enabling and hooking are separate switches: the first decides whether Prepare attaches the style
// at all, the second whether that style narrows the margins and draws the frame and whether the
// popup is shifted. With the hook off, prepared popups still have their items drawn by the model.
void CCoolMenu::Install() {
  // Every system this runs on draws owner-drawn menus.
  Instance().model_.SetEnabled(true);
  SetHook(true);
}

void CCoolMenu::SetHook(bool on) { Instance().model_.SetHooked(on); }

void CCoolMenu::SetResources(CCtrlCoolBar* bar) {
  CCoolMenu& self = Instance();
  // The check mark is an image of the list in use: a new list starts from its first image.
  self.model_.SetCheckImage(0);
  if (!bar) {
    self.model_.SetResources(nullptr, nullptr);
    self.images_ = nullptr;
    return;
  }
  self.model_.SetResources(&bar->Model().Resources(), &bar->Model().Metrics());
  // This address comes from the bar and is not owned here, so call SetResources again, with null
  // or another bar, before the bar goes away.
  self.images_ = &bar->Images();
}

void CCoolMenu::AnnouncePopup(int left, int bottom, int width) { Instance().model_.AnnouncePopup(left, bottom, width); }

void CCoolMenu::Prepare(QMenu* popup) {
  if (!model_.IsEnabled()) return;
  // QMenu does not take ownership of a style, so style_ has to outlive the popup.
  popup->setStyle(style_.get());
  popup->setContentsMargins(0, 0, 0, model_.IsHooked() ? 1 : 0);
  popup->installEventFilter(placer_.get());
}

QMenu* CCoolMenu::BuildPopup(Menu& menu, QWidget* parent) {
  // Conversion has to come before the loop, which copies each item's text, data and state into an
  // action; later changes to the Menu do not reach this popup.
  model_.ConvertMenu(menu, true);
  auto* popup = new QMenu(parent);
  for (MenuItem& item : menu.Items()) {
    if (item.IsSeparator()) {
      popup->addSeparator();
      continue;
    }
    QAction* action;
    if (item.submenu) {
      // The submenu gets its own conversion and Prepare through the recursion, and is deleted with
      // its parent popup.
      QMenu* sub = BuildPopup(*item.submenu, popup);
      sub->setTitle(QString::fromStdString(item.text));
      action = popup->addMenu(sub);
    } else {
      action = popup->addAction(QString::fromStdString(item.text));
    }
    action->setProperty(kIdProperty, item.id);
    action->setProperty(kKeyProperty, item.data);
    action->setEnabled(item.enabled);
    if (item.checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    if (item.isDefault) popup->setDefaultAction(action);
  }
  Prepare(popup);
  return popup;
}

}  // namespace gantrel::qt
