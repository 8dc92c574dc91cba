#pragma once
// TUfrmConfigPelic, the modeless site paths dialog. It lives from start-up to
// the end of the program; closing it only hides it. It works on the settings
// file alone: reads the four `Config` keys each time it turns visible, writes
// them on Salvar. The main window's TSitePaths are not changed.
#include <QDialog>

#include "platform/ui.h"

class QLineEdit;
class QPushButton;

namespace pelicarta {

class SettingsFile;

class TUfrmConfigPelic : public QDialog {
    Q_OBJECT
public:
    TUfrmConfigPelic(SettingsFile& settingsFile, Ui& ui, QWidget* parent = nullptr);

    // Hidden: reads the file into the fields and shows the dialog. Visible:
    // brings it to the front; the fields keep what they hold.
    void showModeless();

    QLineEdit* edtGaleria;
    QLineEdit* edtInsere;
    QLineEdit* edtFoto;
    QLineEdit* edtThumb;
    QPushButton* btnSalvar;
    QPushButton* btnCancelar;

private:
    void FormShow();
    void btnSalvarClick();
    SettingsFile& settingsFile_;
    Ui& ui_;
};

}  // namespace pelicarta
