#pragma once
// TfrmAutentica, the access-code dialog, and Authenticate, which runs it.
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace pelicarta {

class AccessGate;

class TfrmAutentica : public QDialog {
    Q_OBJECT
public:
    TfrmAutentica(AccessGate& gate, QWidget* parent = nullptr);

    QLineEdit* edtAutentica;
    QPushButton* btnOk;

protected:
    // There is no cancel button: Esc does nothing; only the close box cancels.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void btnOkClick();
    AccessGate& gate_;
};

// Starts the gate's attempt counter and shows the dialog modal: true when the
// right code was entered, false after three wrong codes or the close box.
bool Authenticate(AccessGate& gate);

}  // namespace pelicarta
