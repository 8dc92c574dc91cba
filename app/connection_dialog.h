#pragma once
// TfrmConexao, the "Conexão" dialog, and editConexao, which runs it: the
// options of the FTP connection (the `Conexao` section). It is reached from
// the menu behind the access code, like the server settings.
#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ftp_client.h"
#include "settings/config.h"
#include "transfer/connection_check.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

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
    QRadioButton* rbtSemSeguranca;  // Seguranca = 0
    QRadioButton* rbtFtps;          // Seguranca = 1
    QRadioButton* rbtAtivo;         // Modo = 0
    QRadioButton* rbtPassivo;       // Modo = 1
    QSpinBox* spnSimultaneos;       // Simultaneos, 1 to 4
    // The last certificate the FTP client refused for the configured host,
    // and the button that trusts it; hidden when there is none.
    QLabel* lblCertificado;
    QPushButton* btnConfiar;
    QPushButton* btnTestar;
    QLabel* lblTeste;  // the last test's steps
    QPushButton* btnSalvar;
    QPushButton* btnCancelar;

    // Runs the connection check with the options chosen now (not saved).
    using Tester = std::function<std::vector<CheckStep>(const TConexao&)>;
    void setTester(Tester tester, std::string host);

    // `host` is the server settings' Hostname (a port after ":" is left out);
    // a refused certificate of another host is not offered.
    void setRefusedCertificate(const std::string& host,
                               const std::optional<RefusedCertificate>& refused);

private:
    void trustRefused();
    void testConnection();

    Tester tester_;
    std::string testerHost_;
    TConexao conexao_;
    std::string refusedHost_;
    std::string refusedFingerprint_;
};

// The host of a Hostname "name" or "name:port", in lower case, as the FTP
// client names it to the certificate check.
std::string certificateHost(const std::string& hostname);

// Shows the dialog modal with the current options. Cancel (Cancelar, Esc, the
// close box): false, nothing changes. Salvar: saves the options with
// saveConexao, then takes them over into `settings` (an upload run reads them
// at its start, so one in progress goes on as it began); a failed write ends
// in pelicarta::Abort with `settings` unchanged. `thumb` is the main window's
// TSitePaths.Thumb, for the examples.
// `refused`: the FTP client's last refused certificate, offered for trust
// when it is the configured host's (Confiar neste certificado, kept by Salvar).
// `tester`: "Testar conexão" (the button is off without it).
bool editConexao(Settings& settings, SettingsFile& settingsFile, const std::string& thumb,
                 const std::optional<RefusedCertificate>& refused = std::nullopt,
                 const TfrmConexao::Tester& tester = {});

}  // namespace pelicarta
