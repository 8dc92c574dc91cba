#pragma once
// TfrmConfig, the server settings dialog, and EditConfig, which runs it.
#include <QDialog>

#include "settings/config_rules.h"

class QLineEdit;
class QPushButton;

namespace pelicarta {

class SettingsFile;

class TfrmConfig : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConfig(QWidget* parent = nullptr);

    void setFields(const ConfigFields& fields);
    ConfigFields fields() const;

    QLineEdit* edtUser;
    QLineEdit* edtPasswd;
    QLineEdit* edtServer;
    QLineEdit* edtPath;
    QLineEdit* edtSite;
    QLineEdit* edtLargImagem;
    QLineEdit* edtAltImagem;
    QLineEdit* edtLargThumb;
    QLineEdit* edtAltThumb;
    QPushButton* btnSalvar;
    QPushButton* btnCancelar;

private:
    void applySalvarRule();
};

// Shows the dialog modal with the current settings. Cancel: false, nothing
// changes. Salvar: takes the fields over, saves with SaveConfig (also after a
// failed size conversion), then raises the conversion error, if any, as
// pelicarta::Error; a failed write ends in pelicarta::Abort. True otherwise.
bool EditConfig(Settings& settings, SettingsFile& settingsFile);

}  // namespace pelicarta
