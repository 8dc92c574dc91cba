#pragma once
// TfrmPelicarta, the main window: the composition root. It makes the actions
// and the menu, the pieces of its client area (app/window: the gallery bar,
// the progress strip, the command strip with the preview, the queue grid),
// the subsystems' bindings and the command states, and wires them in
// one place (wirePieces). Each piece owns its controls and offers a narrow
// interface; nothing outside reaches a control through the window (tests find
// controls by their object names). The window runs the shell's own handlers.
//
// Sizes: the size and resize rules are in outer (frame) pixels. Qt knows the
// frame only once a window manager has framed the window, so the outer size is
// taken as the widget's size plus the frame margins Qt reports (zero offscreen
// and with no window manager). The first size and place are set when the
// window is shown and set again once, when the frame becomes known. The
// minimum size is the window's own (QWidget::setMinimumSize, which the window
// manager reads from WM_NORMAL_HINTS), set anew whenever the frame changes.
#include <QMainWindow>
#include <QMargins>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/window_services.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "settings/config.h"
#include "transfer/prepared_pictures.h"

class QAction;
class QTimer;

namespace pelicarta {

class CommandStates;
class CommandStrip;
class GalleryBar;
class GalleryBinding;
class PhotoQueue;
class ProgressStrip;
class QueueBinding;
class QueueView;
class SettingsFile;
class TransferBinding;
class TUfrmConfigPelic;
class UploadRun;

class TfrmPelicarta : public QMainWindow {
    Q_OBJECT
public:
    // Services not given are the real ones.
    TfrmPelicarta(Ui& ui, Clock& clock, Settings& settings, SettingsFile& settingsFile,
                  WindowServices services = {});
    ~TfrmPelicarta() override;

    // Runs one event handler: errors go to the application's error box.
    void guarded(const std::function<void()>& handler);
    QSize outerSize() const;
    // A size below the minimum (window_size_rules.h) is refused as a whole.
    void resizeOuter(QSize outer);
    static constexpr QSize kFirstOuterSize{700, 500};

    // Shell handlers.
    void actPrefConfigExecute();
    void actPrefConexaoExecute();
    void actAboutExecute();
    void actArqExitExecute();
    void mnuConfigPelicartaClick();

    // Read from the settings file when the window is created.
    const TSitePaths& sitePaths() const { return sitePaths_; }
    Settings& settings() { return settings_; }
    // The queue (memArquivos, FPending, FLastId) and the run (FRunning,
    // FTotal, FDone, FPercent, FMsgWidth) the window hosts.
    PhotoQueue& photoQueue();
    UploadRun& run();

Q_SIGNALS:
    // The window has closed (the program ends).
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createActions();
    void createMenu();
    void createPieces();
    void wirePieces();
    bool FormCloseQuery();
    bool refuseDropDuringRun(QDropEvent* event);
    void FormResize(int outerWidth);
    void keepMinimumOuterSize();
    // The first size and place: outer size kFirstOuterSize, centred on the desktop.
    void placeFirst();
    void placeFirstAgainIfFramed();
    QMargins frameMargins() const;
    QPoint firstOuterTopLeft() const;
    QPoint frameTopLeft() const;
    QSize frameSize() const;
    void onTriggered(QAction* action, void (TfrmPelicarta::*handler)());

    Ui& ui_;
    Clock& clock_;
    Settings& settings_;
    SettingsFile& settingsFile_;
    WindowServices services_;
    bool preparerWarmed_ = false;  // the preparation got ready for a first run
    TSitePaths sitePaths_;

    QAction* actArquivo;
    QAction* actArqIncFoto;
    QAction* actArqRemover;
    QAction* actPreferencias;
    QAction* actArqExit;
    QAction* actPrefConfig;
    QAction* actGetList;
    QAction* actAbout;
    QAction* actArqClearList;
    QAction* actPrefConexao;      // "Co&nexão...": the connection options
    QAction* mnuConfigServidor;   // shows "&Configurações Servidor..." for actPrefConfig
    QAction* mnuConfigPelicarta;  // "Configurações Pelicarta..."
    QAction* mnuRegistro;         // opens the log of the transfers

    // The pieces: widgets owned by the client area.
    GalleryBar* pnlTop = nullptr;
    ProgressStrip* progress = nullptr;
    CommandStrip* pnlLeft = nullptr;
    QueueView* pnlGrid = nullptr;
    TUfrmConfigPelic* UfrmConfigPelic = nullptr;

    // What the run has prepared, for the preview; outlives both.
    PreparedPictures preparedPictures_;
    // The subsystems, bound to the pieces. At the end the run and the command
    // states go first, then the pieces, then the queue they watch.
    std::unique_ptr<QueueBinding> queue_;
    std::unique_ptr<GalleryBinding> gallery_;
    std::unique_ptr<CommandStates> states_;
    std::unique_ptr<TransferBinding> transfer_;
    bool revertingSize_ = false;
    bool shownBefore_ = false;
    bool firstPlaceFramed_ = false;
    bool firstPlaceCheckQueued_ = false;
    static constexpr int kFirstPlaceWatchMs = 25;
    static constexpr int kFirstPlaceWatchTicks = 120;  // three seconds
    QTimer* firstPlaceWatch_ = nullptr;
    int firstPlaceWatchTicks_ = 0;
    QMargins placedWithFrame_;
};

}  // namespace pelicarta
