/*
 * Ties buttons, menu items and menus to a QAction by copying its state once and again on each
 * changed signal, and turns use of the control into trigger().
 */
#include "app/window/action_binding.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>

namespace pelicarta {

void bindButton(QAbstractButton* button, QAction* action) {
    auto sync = [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    };
    // Runs once now so the button starts in step before any change arrives.
    sync();
    QObject::connect(action, &QAction::changed, button, sync);
    // Each connection has a context object, so it ends when either side is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, action, [action] { action->trigger(); });
}

QAction* menuItemWithCaption(QAction* action, const QString& caption, QObject* parent) {
    auto* item = new QAction(caption, parent);
    // Only the enabled state follows the action; the caption stays the one given.
    item->setEnabled(action->isEnabled());
    QObject::connect(action, &QAction::changed, item,
                     [item, action] { item->setEnabled(action->isEnabled()); });
    QObject::connect(item, &QAction::triggered, action, [action] { action->trigger(); });
    return item;
}

QMenu* menuHeadedBy(QAction* action, QWidget* parent) {
    auto* menu = new QMenu(action->text(), parent);
    menu->menuAction()->setEnabled(action->isEnabled());
    QObject::connect(action, &QAction::changed, menu, [menu, action] {
        menu->setTitle(action->text());
        menu->menuAction()->setEnabled(action->isEnabled());
    });
    // Each opening of the menu triggers the action, before the menu is shown.
    QObject::connect(menu, &QMenu::aboutToShow, action, [action] { action->trigger(); });
    return menu;
}

}  // namespace pelicarta
