#pragma once
// TfrmPelicarta, the main window. It places the controls, holds the fields
// that the other parts of the program share, and runs the shell's own
// handlers; the gallery, queue and run bind their handlers to the controls
// and actions exposed here.
//
// Sizes: the size and resize rules are in outer (frame) pixels. Qt knows the
// frame only once a window manager has framed the window, so the outer size is
// taken as the widget's size plus the frame margins Qt reports (zero offscreen
// and with no window manager). The first size and place are set when the
// window is shown and set again once, when the frame becomes known.
#include <QMainWindow>
#include <QMargins>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/window_services.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "settings/config.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace pelicarta {

class CommandStrip;
class GalleryBar;
class GalleryBinding;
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
    void resizeOuter(QSize outer);
    static constexpr QSize kFirstOuterSize{700, 500};
    // The status line's word for a drag over the window during a run.
    static constexpr const char* kNoDropDuringRun =
        "Durante a transfer\xEAncia n\xE3o se incluem fotos: solte-as quando ela terminar.";

    // Shell handlers.
    void actPrefConfigExecute();
    void actPrefConexaoExecute();
    void actAboutExecute();
    void actArqExitExecute();
    void mnuConfigPelicartaClick();

    // The window's parts and controls, by their names.
    GalleryBar* pnlTop;
    CommandStrip* pnlLeft;
    QueueView* pnlGrid;
    QPushButton* btnAlbuns;
    QComboBox* cmbAlbuns;
    QLabel* lblCodigo;
    QLabel* lblProgress;
    QProgressBar* barProgress;
    QPushButton* btnTransferir;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    QLabel* lblInfo;
    QFrame* lvlThumbs;
    QLabel* imgThumb;
    QPushButton* BitBtn1;
    QTableView* grdArquivos;
    QLabel* barArquivo;
    TUfrmConfigPelic* UfrmConfigPelic;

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
    QAction* mnuRegistro;         // opens the log of the transfers (bound by the run)

    // Read from the settings file when the window is created.
    TSitePaths SitePaths;
    // Set by the upload run: called when the user answers Yes to the close
    // question during a run, before the window closes.
    std::function<void()> cancelRun;
    // Set by the photo queue: the paths of files dropped on the window.
    std::function<void(std::vector<std::string>)> filesDropped;

    Ui& ui() { return ui_; }
    Clock& clock() { return clock_; }
    Settings& settings() { return settings_; }
    SettingsFile& settingsFile() { return settingsFile_; }
    WindowServices& services() { return services_; }

    // The subsystems the window hosts. The queue (memArquivos, FPending,
    // FLastId) and the run (FRunning, FTotal, FDone, FPercent, FMsgWidth) keep
    // their own fields.
    GalleryBinding& gallery() { return *gallery_; }
    QueueBinding& queue() { return *queue_; }
    UploadRun& run();
    // The run's state as the queue's views read it (false and 0 before the
    // run exists, while the window is being built).
    bool runInProgress();
    bool runWorking();
    std::uint8_t runPercent(std::int32_t id);
    // The window has agreed to close: a network wait still under way ends.
    bool closing() const { return closing_; }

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
    void createClientArea();
    bool FormCloseQuery();
    bool refuseDropDuringRun(QDropEvent* event);
    void FormResize(int outerWidth);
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
    std::unique_ptr<GalleryBinding> gallery_;
    std::unique_ptr<QueueBinding> queue_;
    std::unique_ptr<TransferBinding> transfer_;
    bool revertingSize_ = false;
    bool closing_ = false;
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
