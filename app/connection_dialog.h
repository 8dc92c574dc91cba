#pragma once
// TfrmConexao, the "Conexão" dialog, and EditConexao, which runs it: the
// options of the FTP connection (the `Conexao` section). It is reached from
// the menu behind the access code, like the server settings.
#include <QDialog>
#include <string>

#include "settings/config.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace pelicarta {

class SettingsFile;

class TfrmConexao : public QDialog {
    Q_OBJECT
public:
    // `basePath` and `thumb` only make the example paths shown beside each
    // choice.
    TfrmConexao(const std::string& basePath, const std::string& thumb, QWidget* parent = nullptr);

    void setConexao(const TConexao& conexao);
    // The options given to setConexao, with the choices of the dialog.
    TConexao conexao() const;

    QRadioButton* rbtBarraInvertida;  // PastaMiniaturas = 0
    QRadioButton* rbtSubpasta;        // PastaMiniaturas = 1
    QLabel* lblExemploBarra;
    QLabel* lblExemploSubpasta;
    QPushButton* btnSalvar;
    QPushButton* btnCancelar;

private:
    TConexao conexao_;
};

// Shows the dialog modal with the current options. Cancel (Cancelar, Esc, the
// close box): false, nothing changes. Salvar: saves the options with
// SaveConexao, then takes them over into `settings` (an upload run reads them
// at its start, so one in progress goes on as it began); a failed write ends
// in pelicarta::Abort with `settings` unchanged. `thumb` is the main window's
// TSitePaths.Thumb, for the examples.
bool EditConexao(Settings& settings, SettingsFile& settingsFile, const std::string& thumb);

}  // namespace pelicarta
