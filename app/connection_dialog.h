#pragma once
// TfrmConexao, the "Conexão" dialog, and editConexao, which runs it: the
// options of the FTP connection (the `Conexao` section). It is reached from
// the menu behind the access code, like the server settings.
#include <QDialog>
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

    // "Testar conexão": a check through `checks` with the options chosen now
    // (not saved) and the server settings and site paths given. The button is
    // off without checks, and while a check runs; the dialog keeps answering
    // meanwhile. Closing the dialog drops a check under way.
    void setChecks(ConnectionChecks* checks, const TConfig& config, const TSitePaths& sitePaths);
    ~TfrmConexao() override;
    void done(int result) override;

    // `host` is the server settings' Hostname (a port after ":" is left out);
    // a refused certificate of another host is not offered.
    void setRefusedCertificate(const std::string& host,
                               const std::optional<RefusedCertificate>& refused);

private:
    void trustRefused();
    void testConnection();
    void showSteps(const std::vector<CheckStep>& steps);
    void dropCheck();

    ConnectionChecks* checks_ = nullptr;
    TConfig config_;
    TSitePaths sitePaths_;
    ConnectionChecks::Id check_ = 0;  // the check under way, if any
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
// in pelicarta::Abort with `settings` unchanged. `sitePaths` are the main
// window's (their Thumb for the examples).
// `refused`: the FTP client's last refused certificate, offered for trust
// when it is the configured host's (Confiar neste certificado, kept by Salvar).
// `checks`: what runs "Testar conexão" (the button is off without it).
bool editConexao(Settings& settings, SettingsFile& settingsFile, const TSitePaths& sitePaths,
                 const std::optional<RefusedCertificate>& refused = std::nullopt,
                 ConnectionChecks* checks = nullptr);

}  // namespace pelicarta
