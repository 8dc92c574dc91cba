#pragma once
// pelicarta::Ui on Qt Widgets: QMessageBox for the boxes, the application's
// override cursor for the busy pointer.
#include <QPointer>
#include <QWidget>

#include "platform/ui.h"

namespace pelicarta {

class QtUi : public Ui {
public:
    // The window that owns boxes asked "owned by the main window"; until it is
    // set (or after it is gone) such boxes are centred on the screen.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

    MsgResult messageBox(const MessageBoxRequest& request) override;
    // Balanced: each busy(false) restores one busy(true); extra restores are ignored.
    void setBusyCursor(bool busy) override;
    void processEvents() override;
    // A modal box or dialog of the application is open.
    bool modalOpen() override;

private:
    QPointer<QWidget> mainWindow_;
    int busyDepth_ = 0;
};

// The program's texts break lines with "\r" (or "\r\n"); Qt breaks at "\n".
QString messageText(const std::string& cp1252);

}  // namespace pelicarta
