#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "app/access_dialog.h"
#include "app/config_dialog.h"
#include "app/connection_dialog.h"
#include "app/fonts.h"
#include "app/gallery_binding.h"
#include "app/guarded.h"
#include "app/queue_binding.h"
#include "app/site_paths_dialog.h"
#include "app/transfer_binding.h"
#include "app/window/action_binding.h"
#include "app/window/command_strip.h"
#include "app/window/gallery_bar.h"
#include "app/window/preview_panel.h"
#include "app/window/progress_strip.h"
#include "app/window/queue_view.h"
#include "app/window/window_size_rules.h"
#include "gallery/load_galleries.h"
#include "platform/qt/qt_text.h"
#include "queue/command_states.h"
#include "settings/access_code.h"
#include "settings/settings_file.h"

namespace pelicarta {

namespace {

QAction* makeAction(QObject* parent, const char* name, const char* category, const char* caption,
                    bool enabled) {
    auto* action = new QAction(toQString(caption), parent);
    action->setObjectName(QLatin1StringView(name));
    action->setProperty("category", toQString(category));
    action->setEnabled(enabled);
    return action;
}

}  // namespace

TfrmPelicarta::TfrmPelicarta(Ui& ui, Clock& clock, Settings& settings, SettingsFile& settingsFile,
                             WindowServices services)
    : ui_(ui), clock_(clock), settings_(settings), settingsFile_(settingsFile),
      services_(std::move(services)) {
    services_.completeWithRealServices();
    setObjectName(QStringLiteral("frmPelicarta"));
    setWindowTitle(QStringLiteral("Pelicarta"));
    setFont(msSansSerifFont(8));
    createActions();
    createMenu();
    createPieces();
    wirePieces();
    keepMinimumOuterSize();
    resizeOuter(kFirstOuterSize);

    UfrmConfigPelic = new TUfrmConfigPelic(settingsFile_, ui_, this);
    sitePaths_ = settingsFile_.readSitePaths();
    setAcceptDrops(true);
    // Opening the queue table is the last step: its first change signal sets
    // the enabling rules of the removal and of "Transferir".
    queue_->open();
}

TfrmPelicarta::~TfrmPelicarta() {
    // The run, the command states and the pieces (the preview and the grid
    // follow the table) go before the queue table they watch.
    transfer_.reset();
    states_.reset();
    delete takeCentralWidget();
    queue_.reset();
    gallery_.reset();
}

PhotoQueue& TfrmPelicarta::photoQueue() { return queue_->queue(); }
UploadRun& TfrmPelicarta::run() { return transfer_->run(); }

void TfrmPelicarta::guarded(const std::function<void()>& handler) {
    pelicarta::guarded(ui_, handler);
}

void TfrmPelicarta::onTriggered(QAction* action, void (TfrmPelicarta::*handler)()) {
    connect(action, &QAction::triggered, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

void TfrmPelicarta::createActions() {
    actArquivo = makeAction(this, "actArquivo", "Arquivo", "&Arquivo", true);
    actArqIncFoto = makeAction(this, "actArqIncFoto", "Arquivo", "Incluir foto(s)...", false);
    actArqRemover = makeAction(this, "actArqRemover", "Arquivo", "R&emover foto(s)", false);
    actPreferencias = makeAction(this, "actPreferencias", "Preferencias", "&Prefer\xEAncias", true);
    actArqExit = makeAction(this, "actArqExit", "Arquivo", "Sai&r", true);
    actArqExit->setToolTip(QStringLiteral("Sair"));
    actArqExit->setStatusTip(toQString("Sair da aplica\xE7\xE3o"));
    actPrefConfig = makeAction(this, "actPrefConfig", "Preferencias",
                               "&Configura\xE7\xF5"
                               "es...",
                               true);
    actGetList = makeAction(this, "actGetList", "Arquivo", "Baixar lista de Galerias", true);
    actAbout = makeAction(this, "actAbout", "Ajuda", "&Sobre...", true);
    actArqClearList = makeAction(this, "actArqClearList", "Arquivo", "Limpar Lista", true);
    actPrefConexao = makeAction(this, "actPrefConexao", "Preferencias", "Co&nex\xE3o...", true);

    onTriggered(actPrefConfig, &TfrmPelicarta::actPrefConfigExecute);
    onTriggered(actPrefConexao, &TfrmPelicarta::actPrefConexaoExecute);
    onTriggered(actAbout, &TfrmPelicarta::actAboutExecute);
    onTriggered(actArqExit, &TfrmPelicarta::actArqExitExecute);
    // actArquivo and actPreferencias only head their menus: nothing to run.
}

void TfrmPelicarta::createMenu() {
    QMenu* arquivo = menuHeadedBy(actArquivo, this);
    arquivo->addAction(actArqIncFoto);
    arquivo->addAction(actArqRemover);
    arquivo->addSeparator();
    arquivo->addAction(actArqExit);
    menuBar()->addMenu(arquivo);

    QMenu* preferencias = menuHeadedBy(actPreferencias, this);
    mnuConfigServidor = menuItemWithCaption(actPrefConfig,
                                            toQString("&Configura\xE7\xF5"
                                                      "es Servidor..."),
                                            this);
    mnuConfigServidor->setObjectName(QStringLiteral("mnuConfigServidor"));
    preferencias->addAction(mnuConfigServidor);
    mnuConfigPelicarta = new QAction(toQString("Configura\xE7\xF5"
                                               "es Pelicarta..."),
                                     this);
    mnuConfigPelicarta->setObjectName(QStringLiteral("mnuConfigPelicarta"));
    onTriggered(mnuConfigPelicarta, &TfrmPelicarta::mnuConfigPelicartaClick);
    preferencias->addAction(mnuConfigPelicarta);
    preferencias->addAction(actPrefConexao);
    menuBar()->addMenu(preferencias);

    QMenu* ajuda = menuBar()->addMenu(QStringLiteral("Ajuda"));
    ajuda->addAction(actAbout);
    mnuRegistro = new QAction(toQString("&Registro das transfer\xEAncias"), this);
    mnuRegistro->setObjectName(QStringLiteral("mnuRegistro"));
    mnuRegistro->setToolTip(pathToQString(TransferBinding::logPath()));
    ajuda->setToolTipsVisible(true);
    ajuda->addAction(mnuRegistro);
}

// The subsystems and the pieces, in the order that gives the controls their
// tab order: gallery bar, command strip, grid.
void TfrmPelicarta::createPieces() {
    queue_ = std::make_unique<QueueBinding>(
        QueueBinding::Needs{ui_, this, [this] { return gallery_->catalogue().selectedCode(); },
                            [this] { return transfer_ && transfer_->run().FRunning(); },
                            [this](std::int32_t id) {
                                return transfer_ ? transfer_->run().percentOf(id) : std::uint8_t{0};
                            }});
    states_ = std::make_unique<CommandStates>(queue_->queue());

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    pnlTop = new GalleryBar(client);
    progress = new ProgressStrip(pnlTop);
    progress->setGeometry(0, ProgressStrip::kTop, pnlTop->width(), ProgressStrip::kHeight);
    pnlLeft = new CommandStrip(client, queue_->queue().table(), nullptr);
    pnlGrid = new QueueView(queue_->model(), client);
    pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
    pnlLeft->preview().setFileLine(pnlGrid->barArquivo());

    gallery_ = std::make_unique<GalleryBinding>(
        *pnlTop, actGetList,
        GalleryBinding::Needs{ui_, *services_.http,
                              [this] { return galleryListUrl(settings_.Config, sitePaths_); }});
    transfer_ = std::make_unique<TransferBinding>(
        ui_, clock_, services_, settings_, sitePaths_, queue_->queue(),
        TransferBinding::Pieces{*progress, *pnlGrid, queue_->model(), *states_,
                                [this] { return gallery_->catalogue().selectedIndex() >= 0; },
                                // The window has no status line: the end of a run is a
                                // desktop notification (RunNotifier), a notice goes to
                                // the run's record (RunRecord::runNotice) and the log's
                                // place is the tooltip of its menu entry.
                                [](const QString&) {}});
}

// The one place where the pieces meet the actions and each other.
void TfrmPelicarta::wirePieces() {
    pnlLeft->bindCommands(actArqIncFoto, actArqRemover, actArqClearList);
    queue_->bindCommands(actArqIncFoto, actArqRemover, actArqClearList);
    pnlGrid->setRemoveAction(actArqRemover);
    pnlLeft->onTransfer([this] { guarded([this] { transfer_->run().transferCommand(); }); });
    // The run publishes the pictures it has prepared; the preview decodes them
    // instead of the sources.
    transfer_->run().setPreparedPictures(&preparedPictures_);
    pnlLeft->preview().setPreparedPictures(&preparedPictures_);
    connect(mnuRegistro, &QAction::triggered, this, [this] { transfer_->openLog(); });
    gallery_->onSelectionRule(
        [this](bool gallerySelected) { states_->selectionRuleRan(gallerySelected); });
    // The command states, applied to the actions and the "Transferir" button.
    states_->setListener([this](const CommandStates::States& states) {
        actArqIncFoto->setEnabled(states.include);
        actArqRemover->setEnabled(states.remove);
        pnlLeft->setTransferEnabled(states.transfer);
        // Photos to send: the preparation gets ready now, after this change
        // is on screen, rather than at the start of the run.
        if (states.transfer && !preparerWarmed_) {
            preparerWarmed_ = true;
            QTimer::singleShot(0, this, [this] { services_.preparer->warmUp(); });
        }
    });
}

QSize TfrmPelicarta::outerSize() const { return size() + frameSize(); }

void TfrmPelicarta::resizeOuter(QSize outer) {
    // Refused as a whole: QWidget::resize would cut it to the minimum.
    if (!outerSizeAccepted(outer.width(), outer.height())) return;
    resize(outer - frameSize());
}

// The window manager is told the minimum (WM_NORMAL_HINTS), so that no drag
// of an edge, however fast, goes below it; the hint is in client pixels, so
// it follows the frame.
void TfrmPelicarta::keepMinimumOuterSize() {
    const QSize minimum = QSize(kMinOuterWidth, kMinOuterHeight) - frameSize();
    if (minimumSize() != minimum) setMinimumSize(minimum);
}

void TfrmPelicarta::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownBefore_) return;
    shownBefore_ = true;
    placeFirst();
    // The events that follow the framing do not always reach the window: it
    // also looks, for a little while after it is shown, whether it is framed
    // and whether the frame stands where it was put.
    firstPlaceWatch_ = new QTimer(this);
    firstPlaceWatch_->setInterval(kFirstPlaceWatchMs);
    connect(firstPlaceWatch_, &QTimer::timeout, this, [this] {
        placeFirstAgainIfFramed();
        const bool settled = firstPlaceFramed_ && frameTopLeft() == firstOuterTopLeft();
        if (firstPlaceFramed_ && !settled) placeFirst();
        if (settled || ++firstPlaceWatchTicks_ >= kFirstPlaceWatchTicks) firstPlaceWatch_->stop();
    });
    firstPlaceWatch_->start();
}

QPoint TfrmPelicarta::firstOuterTopLeft() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return pos();
    const QRect desktop = screen->availableGeometry();
    return {desktop.left() + (desktop.width() - kFirstOuterSize.width()) / 2,
            desktop.top() + (desktop.height() - kFirstOuterSize.height()) / 2};
}

QPoint TfrmPelicarta::frameTopLeft() const {
    const QWindow* handle = windowHandle();
    if (!handle) return pos();
    const QMargins m = frameMargins();
    return handle->position() - QPoint(m.left(), m.top());
}

void TfrmPelicarta::placeFirst() {
    keepMinimumOuterSize();
    resizeOuter(kFirstOuterSize);
    const QPoint outerTopLeft = firstOuterTopLeft();
    // The client area's place, through the platform window: the widget may
    // still take its frame for none, and would then find itself in place.
    if (QWindow* handle = windowHandle()) {
        const QMargins m = frameMargins();
        handle->setPosition(outerTopLeft + QPoint(m.left(), m.top()));
    } else {
        move(outerTopLeft);
    }
    placedWithFrame_ = frameMargins();
}

QMargins TfrmPelicarta::frameMargins() const {
    // Asked of the platform window each time: QWidget::frameGeometry() keeps
    // the margins it saw at the last move or resize, which may come before
    // the window manager has framed the window.
    const QWindow* handle = windowHandle();
    const QMargins m = handle ? handle->frameMargins() : QMargins();
    // While the window manager reparents the window, Qt may work the margins
    // out against a parent that is no frame yet (negative ones): no frame
    // is known then.
    if (m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0) return {};
    return m;
}

QSize TfrmPelicarta::frameSize() const {
    const QMargins m = frameMargins();
    return {m.left() + m.right(), m.top() + m.bottom()};
}

void TfrmPelicarta::placeFirstAgainIfFramed() {
    firstPlaceCheckQueued_ = false;
    if (firstPlaceFramed_) return;
    const QMargins frame = frameMargins();
    if (frame.isNull() || frame == placedWithFrame_) return;
    firstPlaceFramed_ = true;
    placeFirst();
}

bool TfrmPelicarta::event(QEvent* event) {
    // A window manager frames the window only after it is shown, and the
    // window does not move for it: the frame becomes known around the first
    // paint or activation. Then the first size and place are taken again by
    // the outer size. Without a window manager there is never a frame, and
    // nothing changes.
    const QEvent::Type type = event->type();
    if (shownBefore_ && !firstPlaceFramed_ && !firstPlaceCheckQueued_ &&
        (type == QEvent::Paint || type == QEvent::WindowActivate || type == QEvent::Move ||
         type == QEvent::Resize)) {
        firstPlaceCheckQueued_ = true;
        QMetaObject::invokeMethod(this, &TfrmPelicarta::placeFirstAgainIfFramed,
                                  Qt::QueuedConnection);
    }
    return QMainWindow::event(event);
}

void TfrmPelicarta::resizeEvent(QResizeEvent* event) {
    keepMinimumOuterSize();
    QMainWindow::resizeEvent(event);
    // The contents fit the size the window has, even a refused one for as
    // long as it stands.
    const QSize outer = event->size() + frameSize();
    FormResize(outer.width());
    if (!revertingSize_ && event->oldSize().isValid() &&
        !outerSizeAccepted(outer.width(), outer.height())) {
        // Refused as a whole: back to the size the window had.
        revertingSize_ = true;
        resize(event->oldSize());
        revertingSize_ = false;
    }
}

void TfrmPelicarta::FormResize(int outerWidth) {
    QWidget* client = centralWidget();
    const int clientW = client->width();
    const int clientH = client->height();
    pnlTop->setGeometry(0, 0, clientW, GalleryBar::kHeight);
    pnlTop->layoutForOuterWidth(outerWidth);
    const TopStripLayout top = topStripForOuterWidth(outerWidth);
    progress->setGeometry(0, ProgressStrip::kTop, pnlTop->width(), ProgressStrip::kHeight);
    progress->place(top.counterLeft, top.barWidth);
    const int lowerH = std::max(0, clientH - GalleryBar::kHeight);
    pnlLeft->setGeometry(0, GalleryBar::kHeight, CommandStrip::kWidth, lowerH);
    pnlGrid->setGeometry(CommandStrip::kWidth, GalleryBar::kHeight,
                         std::max(0, clientW - CommandStrip::kWidth), lowerH);
}

bool TfrmPelicarta::FormCloseQuery() {
    if (!transfer_->run().FRunning()) return true;
    if (!confirm(ui_, "Existem arquivos sendo transferidos.\rCancelar e sair mesmo assim?",
                 "Sair do programa"))
        return false;
    transfer_->run().requestCancel();
    return true;
}

void TfrmPelicarta::closeEvent(QCloseEvent* event) {
    bool mayClose = false;
    guarded([&] { mayClose = FormCloseQuery(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    event->accept();
    gallery_->cancelLoad();
    // A run still connecting (before FRunning is set) closes without the
    // question, but it must not go on either.
    if (states_->runInProgress()) transfer_->run().requestCancel();
    UfrmConfigPelic->hide();
    Q_EMIT closed();
}

// While a run works through its entries a drop adds nothing and shows
// nothing: the drag itself is refused, which the platform's pointer shows.
bool TfrmPelicarta::refuseDropDuringRun(QDropEvent* event) {
    if (!transfer_->run().FRunning()) return false;
    event->ignore();
    return true;
}

void TfrmPelicarta::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    if (refuseDropDuringRun(event)) return;
    event->acceptProposedAction();
}

void TfrmPelicarta::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    // A run may start while the drag is over the window.
    if (refuseDropDuringRun(event)) return;
    event->acceptProposedAction();
}

void TfrmPelicarta::dropEvent(QDropEvent* event) {
    if (refuseDropDuringRun(event)) return;
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(localPathOf(url));
    event->acceptProposedAction();
    guarded([&] { queue_->queue().dropFiles(std::move(paths)); });
}

void TfrmPelicarta::actPrefConfigExecute() {
    AccessGate gate(settingsFile_.readAccessPrefix(), clock_, ui_);
    if (Authenticate(gate)) EditConfig(settings_, settingsFile_);
}

// The connection options, behind the same access code as the server settings.
void TfrmPelicarta::actPrefConexaoExecute() {
    AccessGate gate(settingsFile_.readAccessPrefix(), clock_, ui_);
    if (!Authenticate(gate)) return;
    // The test has clients of its own, away from the window: a run may be
    // using the window's.
    editConexao(settings_, settingsFile_, sitePaths_, transfer_->run().lastRefusedCertificate(),
                services_.checks.get());
}

void TfrmPelicarta::actAboutExecute() {
    QMessageBox::about(
        this, toQString(kApplicationTitle),
        toQString("Pelicarta " PELICARTA_VERSION
                  "\n\nPublica fotos nas galerias do site: baixa a lista de "
                  "galerias, prepara cada foto e sua miniatura e as envia por FTP."));
}

void TfrmPelicarta::actArqExitExecute() { close(); }

void TfrmPelicarta::mnuConfigPelicartaClick() { UfrmConfigPelic->showModeless(); }

}  // namespace pelicarta
