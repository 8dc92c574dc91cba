/*
 * Builds the connection-options dialog. It has three pairs of exclusive radio choices (thumbnail
 * folder layout, security and data mode), a spin box for simultaneous uploads, a
 * refused-certificate panel and a connection test. setConexao loads a TConexao and keeps a copy in
 * conexao_, so members the dialog does not show, such as Confiaveis, come back through conexao();
 * the trust button writes into that copy. The test runs through ConnectionChecks: testConnection
 * starts a check with the current choices and keeps its id in check_, and the callback clears the
 * id and shows the steps. dropCheck cancels a check still under way when the checks are replaced,
 * the dialog closes or it is destroyed.
 */
#include "app/connection_dialog.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "app/fonts.h"
#include "platform/qt/qt_text.h"
#include "settings/settings_file.h"
#include "transfer/naming/remote_naming.h"

namespace pelicarta {

namespace {

// This gallery number is used only to build the example paths.
constexpr std::int32_t kExampleGallery = 12;
// This is the pixel width to which the example text is elided; the example labels are 6 px wider.
constexpr int kExampleWidth = 330;

// "ex.: " and the thumbnail directory of gallery 12 in that layout, cut in
// the middle when it does not fit.
void showExample(QLabel* label, const std::string& basePath, const std::string& thumb,
                 ThumbFolderLayout layout) {
    // An empty thumbnail name falls back to "thumbs", so the example always names a folder.
    const std::string dir = thumbnailDirectory(remoteBase(basePath), kExampleGallery,
                                               thumb.empty() ? "thumbs" : thumb, layout);
    const QString text = QStringLiteral("ex.: ") + toQString(dir);
    // When the text is too long, it is cut in the middle so both the base and the thumbnail end
    // stay visible; the tooltip keeps the full text.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideMiddle, kExampleWidth));
    label->setToolTip(text);
}

QRadioButton* choice(QWidget* parent, const char* name, const char* text, QRect at) {
    auto* r = new QRadioButton(toQString(text), parent);
    r->setObjectName(QLatin1StringView(name));
    r->setGeometry(at);
    return r;
}

QLabel* exampleLabel(QWidget* parent, const char* name, QRect at) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1StringView(name));
    l->setGeometry(at);
    return l;
}

}  // namespace

TfrmConexao::TfrmConexao(const std::string& basePath, const std::string& thumb, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmConexao"));
    setWindowTitle(toQString("Conex\xE3o"));
    setFont(msSansSerifFont(8));
    setFixedSize(382, 446);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* heading = new QLabel(toQString("Pasta das miniaturas no servidor"), this);
    heading->setFont(msSansSerifFont(10, true));
    heading->move(10, 0);

    rbtBarraInvertida =
        choice(this, "rbtBarraInvertida",
               "Nome com barra invertida na pasta da galeria (padr\xE3o)", {16, 24, 354, 19});
    lblExemploBarra = exampleLabel(this, "lblExemploBarra", {34, 44, kExampleWidth + 6, 15});
    rbtSubpasta =
        choice(this, "rbtSubpasta", "Subpasta da galeria (servidores que recusam \"\\\" no nome)",
               {16, 68, 354, 19});
    lblExemploSubpasta = exampleLabel(this, "lblExemploSubpasta", {34, 88, kExampleWidth + 6, 15});
    showExample(lblExemploBarra, basePath, thumb, ThumbFolderLayout::Backslash);
    showExample(lblExemploSubpasta, basePath, thumb, ThumbFolderLayout::Subfolder);
    // This is only the starting state; setConexao sets the stored choice.
    rbtBarraInvertida->setChecked(true);

    auto* security = new QLabel(toQString("Seguran\xE7"
                                          "a da conex\xE3o"),
                                this);
    security->setFont(msSansSerifFont(10, true));
    security->move(10, 110);
    rbtSemSeguranca =
        choice(this, "rbtSemSeguranca", "Nenhuma: FTP simples (padr\xE3o)", {16, 132, 354, 19});
    rbtFtps = choice(this, "rbtFtps",
                     "FTPS expl\xED"
                     "cito: senha e fotos criptografadas (TLS)",
                     {16, 152, 354, 19});
    // All six radio buttons share one parent and would otherwise be exclusive as a single set. The
    // three groups make each pair exclusive on its own.
    auto* securityGroup = new QButtonGroup(this);
    securityGroup->addButton(rbtSemSeguranca);
    securityGroup->addButton(rbtFtps);
    rbtSemSeguranca->setChecked(true);

    auto* mode = new QLabel(toQString("Modo da conex\xE3o de dados"), this);
    mode->setFont(msSansSerifFont(10, true));
    mode->move(10, 176);
    rbtAtivo = choice(this, "rbtAtivo", "Ativo: o servidor conecta ao computador (padr\xE3o)",
                      {16, 198, 354, 19});
    rbtPassivo =
        choice(this, "rbtPassivo", "Passivo: para redes com NAT ou firewall", {16, 218, 354, 19});
    auto* modeGroup = new QButtonGroup(this);
    modeGroup->addButton(rbtAtivo);
    modeGroup->addButton(rbtPassivo);
    rbtAtivo->setChecked(true);
    // The thumbnail choices are a group of their own too.
    auto* layoutGroup = new QButtonGroup(this);
    layoutGroup->addButton(rbtBarraInvertida);
    layoutGroup->addButton(rbtSubpasta);

    // Several photos at once pay the server's distance once for all of them.
    auto* simultaneous = new QLabel(toQString("Envios simult\xE2neos (1 a 4):"), this);
    simultaneous->setGeometry(16, 242, 200, 19);
    spnSimultaneos = new QSpinBox(this);
    spnSimultaneos->setObjectName(QStringLiteral("spnSimultaneos"));
    spnSimultaneos->setGeometry(220, 240, 50, 22);
    // QSpinBox clamps values to this range, so setConexao cannot show a count outside it.
    spnSimultaneos->setRange(kMinSimultaneos, kMaxSimultaneos);
    spnSimultaneos->setValue(kMinSimultaneos);
    spnSimultaneos->setToolTip(toQString(
        "Mais de um envio ao mesmo tempo acelera servidores distantes; n\xE3o passe do limite de "
        "conex\xF5"
        "es por usu\xE1rio do servidor."));
    simultaneous->setBuddy(spnSimultaneos);

    lblCertificado = new QLabel(this);
    lblCertificado->setObjectName(QStringLiteral("lblCertificado"));
    lblCertificado->setGeometry(16, 266, 354, 27);
    lblCertificado->setWordWrap(true);
    // Making the text selectable lets the fingerprint be copied.
    lblCertificado->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnConfiar = new QPushButton(toQString("Confiar neste certificado"), this);
    btnConfiar->setObjectName(QStringLiteral("btnConfiar"));
    btnConfiar->setGeometry(16, 294, 160, 25);
    btnConfiar->setAutoDefault(true);
    // Both stay hidden until setRefusedCertificate has a certificate to offer.
    lblCertificado->hide();
    btnConfiar->hide();
    connect(btnConfiar, &QPushButton::clicked, this, &TfrmConexao::trustRefused);

    btnTestar = new QPushButton(toQString("Testar conex\xE3o"), this);
    btnTestar->setObjectName(QStringLiteral("btnTestar"));
    btnTestar->setGeometry(260, 294, 110, 25);
    btnTestar->setAutoDefault(true);
    // The button stays off until setChecks supplies a ConnectionChecks.
    btnTestar->setEnabled(false);
    lblTeste = new QLabel(this);
    lblTeste->setObjectName(QStringLiteral("lblTeste"));
    lblTeste->setGeometry(16, 324, 354, 84);
    lblTeste->setWordWrap(true);
    lblTeste->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTeste->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(btnTestar, &QPushButton::clicked, this, &TfrmConexao::testConnection);

    // Enter on a focused button presses that button (both are auto-default);
    // anywhere else it presses Salvar, the default.
    btnSalvar = new QPushButton(QStringLiteral("Salvar"), this);
    btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    btnSalvar->setGeometry(115, 414, 75, 25);
    btnSalvar->setAutoDefault(true);
    btnSalvar->setDefault(true);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setGeometry(195, 414, 75, 25);
    btnCancelar->setAutoDefault(true);

    // Tab moves through the choices first, then the spin box, then the buttons; btnConfiar is
    // skipped while it is hidden.
    setTabOrder(rbtBarraInvertida, rbtSubpasta);
    setTabOrder(rbtSubpasta, rbtSemSeguranca);
    setTabOrder(rbtSemSeguranca, rbtFtps);
    setTabOrder(rbtFtps, rbtAtivo);
    setTabOrder(rbtAtivo, rbtPassivo);
    setTabOrder(rbtPassivo, spnSimultaneos);
    setTabOrder(spnSimultaneos, btnConfiar);
    setTabOrder(btnConfiar, btnTestar);
    setTabOrder(btnTestar, btnSalvar);
    setTabOrder(btnSalvar, btnCancelar);

    connect(btnSalvar, &QPushButton::clicked, this, &QDialog::accept);
    // Cancelar, Esc and the close box all end in reject().
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmConexao::setConexao(const TConexao& conexao) {
    conexao_ = conexao;
    QRadioButton* chosen =
        conexao.PastaMiniaturas == ThumbFolderLayout::Subfolder ? rbtSubpasta : rbtBarraInvertida;
    chosen->setChecked(true);
    // Focus starts on the thumbnail choice that is currently checked.
    chosen->setFocus();
    (conexao.Seguranca == ConnectionSecurity::ExplicitFtps ? rbtFtps : rbtSemSeguranca)
        ->setChecked(true);
    (conexao.Modo == DataConnectionMode::Passive ? rbtPassivo : rbtAtivo)->setChecked(true);
    spnSimultaneos->setValue(conexao.Simultaneos);
}

TConexao TfrmConexao::conexao() const {
    // Starting from the stored copy keeps members that have no control, including fingerprints
    // added by trustRefused.
    TConexao c = conexao_;
    c.PastaMiniaturas =
        rbtSubpasta->isChecked() ? ThumbFolderLayout::Subfolder : ThumbFolderLayout::Backslash;
    c.Seguranca =
        rbtFtps->isChecked() ? ConnectionSecurity::ExplicitFtps : ConnectionSecurity::None;
    c.Modo = rbtPassivo->isChecked() ? DataConnectionMode::Passive : DataConnectionMode::Active;
    c.Simultaneos = spnSimultaneos->value();
    return c;
}

// A trailing ":" followed by one or more digits is dropped; any other colon is kept. For example,
// "Servidor.Local:2121" gives "servidor.local", while "host:" and "host:ftp" stay as they are.
std::string certificateHost(const std::string& hostname) {
    std::string host = hostname;
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos && colon + 1 < host.size() &&
        host.find_first_not_of("0123456789", colon + 1) == std::string::npos)
        host.resize(colon);
    // Only ASCII A to Z are lowered, with no locale.
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return host;
}

void TfrmConexao::setRefusedCertificate(const std::string& host,
                                        const std::optional<RefusedCertificate>& refused) {
    // Both members are cleared first, so a call that offers nothing also turns trustRefused into a
    // no-op.
    refusedHost_.clear();
    refusedFingerprint_.clear();
    // Both hosts pass through certificateHost, so "FTP.Servidor:21" matches "ftp.servidor". A
    // refusal with no fingerprint is never offered.
    const bool offered = refused && !refused->fingerprint.empty() &&
                         certificateHost(refused->host) == certificateHost(host);
    if (offered) {
        refusedHost_ = certificateHost(host);
        refusedFingerprint_ = refused->fingerprint;
        // Confiaveis is keyed by the normalised host. When the same fingerprint is already
        // trusted, the panel still shows but the button is off.
        const auto trusted = conexao_.Confiaveis.find(refusedHost_);
        const bool already =
            trusted != conexao_.Confiaveis.end() && trusted->second == refusedFingerprint_;
        lblCertificado->setText(toQString(
            std::string(refused->changed ? "ATEN\xC7\xC3O: o certificado do servidor mudou. "
                                         : "Certificado recusado. ") +
            "SHA-256: " + refusedFingerprint_));
        btnConfiar->setEnabled(!already);
    }
    lblCertificado->setVisible(offered);
    btnConfiar->setVisible(offered);
}

// The pending check's callback captures this, so the check is cancelled before the dialog goes
// away.
TfrmConexao::~TfrmConexao() { dropCheck(); }

// Salvar, Cancelar, Esc and the close box all end in done, so every way of closing drops the
// check.
void TfrmConexao::done(int result) {
    dropCheck();
    QDialog::done(result);
}

void TfrmConexao::setChecks(ConnectionChecks* checks, const TConfig& config,
                            const TSitePaths& sitePaths) {
    // A check started with the previous ConnectionChecks is cancelled before that pointer is
    // replaced.
    dropCheck();
    checks_ = checks;
    config_ = config;
    sitePaths_ = sitePaths;
    btnTestar->setEnabled(checks_ != nullptr);
}

// A result that comes after the dialog has closed has nobody to show it to.
void TfrmConexao::dropCheck() {
    // cancel is called only when there is a checks object. The id, the text and the button are
    // reset even without one.
    if (check_ != 0 && checks_ != nullptr) checks_->cancel(check_);
    if (check_ != 0) {
        check_ = 0;
        lblTeste->clear();
        btnTestar->setEnabled(checks_ != nullptr);
    }
}

void TfrmConexao::testConnection() {
    // This ignores clicks while no checks are set or a check is already running.
    if (checks_ == nullptr || check_ != 0) return;
    btnTestar->setEnabled(false);
    lblTeste->setText(toQString("Testando a conex\xE3o..."));
    lblTeste->setToolTip({});
    try {
        // conexao() supplies the unsaved choices. The callback clears check_ before showing the
        // steps, so a new test can start afterwards.
        check_ = checks_->start(config_, conexao(), sitePaths_,
                                [this](const std::vector<CheckStep>& steps) {
                                    check_ = 0;
                                    showSteps(steps);
                                });
    } catch (const std::exception& e) {
        check_ = 0;
        showSteps({{"teste", false, e.what(), {}}});
    }
}

void TfrmConexao::showSteps(const std::vector<CheckStep>& steps) {
    std::string text;
    // Each step becomes one line starting with "OK: " or "FALHA: ". A step that carries a
    // fingerprint is offered for trust against the configured host, so the host always matches; a
    // later fingerprint replaces an earlier one.
    for (const CheckStep& step : steps) {
        if (!text.empty()) text += "\n";
        text += std::string(step.ok ? "OK: " : "FALHA: ") + step.message;
        if (!step.fingerprint.empty())
            setRefusedCertificate(
                config_.Hostname,
                RefusedCertificate{certificateHost(config_.Hostname), step.fingerprint, false});
    }
    lblTeste->setText(toQString(text));
    lblTeste->setToolTip(toQString(text));
    // The button comes back on once the result is shown.
    btnTestar->setEnabled(true);
}

void TfrmConexao::trustRefused() {
    // The trust lives only in conexao_ until Salvar saves it; Cancelar discards it.
    if (refusedFingerprint_.empty()) return;
    conexao_.Confiaveis[refusedHost_] = refusedFingerprint_;
    lblCertificado->setText(
        toQString("Certificado confiado (salve para manter). SHA-256: " + refusedFingerprint_));
    btnConfiar->setEnabled(false);
}

bool editConexao(Settings& settings, SettingsFile& settingsFile, const TSitePaths& sitePaths,
                 const std::optional<RefusedCertificate>& refused, ConnectionChecks* checks) {
    // The dialog is destroyed, and any check dropped, before anything is saved.
    TConexao chosen;
    {
        TfrmConexao dialog(settings.Config.BasePath, sitePaths.Thumb);
        dialog.setConexao(settings.Conexao);
        dialog.setRefusedCertificate(settings.Config.Hostname, refused);
        dialog.setChecks(checks, settings.Config, sitePaths);
        if (dialog.exec() != QDialog::Accepted) return false;
        chosen = dialog.conexao();
    }
    // Taken over only once it is in the file, so that what the next run uses
    // is what the next start will load.
    settingsFile.saveConexao(chosen);
    settings.Conexao = chosen;
    return true;
}

}  // namespace pelicarta
