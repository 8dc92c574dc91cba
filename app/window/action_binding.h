#pragma once
// Controls bound to an action: they take its caption (buttons) and always
// share its enabled state; using the control executes the action.
#include <QString>

class QAbstractButton;
class QAction;
class QMenu;
class QObject;
class QWidget;

namespace pelicarta {

void bindButton(QAbstractButton* button, QAction* action);
// A menu item that executes `action` but shows a caption of its own.
QAction* menuItemWithCaption(QAction* action, const QString& caption, QObject* parent);
// A menu headed by `action`: its title is the action's caption, and it is
// enabled while the action is.
QMenu* menuHeadedBy(QAction* action, QWidget* parent);

}  // namespace pelicarta
