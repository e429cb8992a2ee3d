#pragma once
// The activity panels' caption icons, the program's own drawings: the title icons (idle, a
// list with rows, searching, search done), the open/close buttons and the action button, each
// plain and under the mouse.
#include <QPixmap>

namespace gantrel::qt {

// A null pixmap for an id that is not a panel icon.
QPixmap PanelIconPixmap(int id, int size);

}  // namespace gantrel::qt
