#pragma once
// Small helpers of the program's dialogs: template sizes in dialog units, controls named by
// their ids, and the dialogs' small icons drawn by the program itself.
#include <QIcon>
#include <QString>
#include <string>

class QTreeWidget;
class QWidget;

namespace gantrel::qt {

// Pixels of a size given in dialog units, through the program's one conversion.
QSize DialogSize(int widthUnits, int heightUnits);
// Gives the control its id (as property and object name).
void NameControl(QWidget* control, int id);
// Icons by resource id: 127 the program, 274-276 message, warning and error, 409 and 411 an
// added and a present keyword.
QIcon ProgramIcon(int id);
// Makes `list` a flat list of one column titled "Item", as wide as the list less `frames` dialog
// frames (see ItemColumn), selecting whole rows.
void SetUpItemColumn(QTreeWidget* list, int frames);
// Brings a top-level window in front of the others, where the windowing system stacks windows:
// the off-screen and minimal ones do not, and would only warn.
void RaiseWindow(QWidget* window);
inline QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace gantrel::qt
