// QtUi: the message boxes it builds and the answers it returns.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/qt/qt_ui.h"
#include "tests/gui/app/window_driver.h"

namespace pelicarta::test {
namespace {

// The driver's callback runs while the modal box is open; it records the box and then clicks Yes,
// which closes the box so that confirm can return true. The expected text shows that "\r" in the
// message becomes "\n" in the box.
TEST(QtUi, ConfirmationIsAQuestionWithNoAsDefaultOwnedByTheMainWindow) {
    QtUi ui;
    QWidget mainWindow;
    mainWindow.show();
    ui.setMainWindow(&mainWindow);
    WindowDriver driver;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text, title;
    bool defaultIsNo = false;
    QWidget* owner = nullptr;
    driver.whenShown<QMessageBox>([&](QMessageBox& box) {
        buttons = box.standardButtons();
        icon = box.icon();
        text = box.text();
        title = box.windowTitle();
        // defaultButton() returns a QPushButton*, so it is cast to QAbstractButton* to compare it
        // with button(No).
        defaultIsNo =
            static_cast<QAbstractButton*>(box.defaultButton()) == box.button(QMessageBox::No);
        owner = box.parentWidget();
        box.button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(confirm(ui, "Linha um.\rLinha dois?", "Pergunta"));
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(icon, QMessageBox::Question);
    EXPECT_EQ(text, QStringLiteral("Linha um.\nLinha dois?"));
    EXPECT_EQ(title, QStringLiteral("Pergunta"));
    EXPECT_TRUE(defaultIsNo);
    EXPECT_EQ(owner, &mainWindow);
}

TEST(QtUi, ErrorBoxHasTheTitleAndTheErrorIconAndNoOwner) {
    QtUi ui;
    WindowDriver driver;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text, title;
    // Starts non-null, so the nullptr check passes only if the callback ran and found no parent.
    QWidget* owner = reinterpret_cast<QWidget*>(1);
    driver.whenShown<QMessageBox>([&](QMessageBox& box) {
        icon = box.icon();
        text = box.text();
        title = box.windowTitle();
        owner = box.parentWidget();
        box.button(QMessageBox::Ok)->click();
    });
    // The expected text shows that the box adds a full stop to the message.
    showApplicationError(ui, "Conex\xE3o recusada");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(text, QString::fromUtf8("Conexão recusada."));
    EXPECT_EQ(title, QString::fromUtf8("Transferência de Fotos via FTP"));
    EXPECT_EQ(owner, nullptr);
}

// Two true calls need two false calls before the override is lifted; a third false must not push
// the count below zero.
TEST(QtUi, BusyPointerIsBalanced) {
    QtUi ui;
    ui.setBusyCursor(true);
    ui.setBusyCursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    ui.setBusyCursor(false);
    ui.setBusyCursor(false);
    ui.setBusyCursor(false);  // one too many: ignored
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace pelicarta::test
