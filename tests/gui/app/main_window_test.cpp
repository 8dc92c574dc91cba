// The main window: layout, size rules, actions and menu, close question,
// about box, and the one error mechanism of the handlers.
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "app/transfer_binding.h"
#include "app/window/queue_view.h"
#include "platform/errors.h"
#include "platform/op_runner.h"
#include "platform/qt/qt_event_loop.h"
#include "platform/qt/qt_text.h"
#include "queue/photo_queue.h"
#include "tests/gui/app/shell_fixture.h"
#include "tests/gui/app/window_controls.h"
#include "tests/support/posting_http.h"
#include "transfer/image/in_process_preparer.h"
#include "transfer/upload_run.h"

namespace pelicarta::test {
namespace {

// Fixture for the window tests: each test opens the window through the inherited helpers and
// checks it through `control` lookups by object name and the fake `ui` that records and answers
// message boxes.
class MainWindow : public ShellTest {
protected:
    // Settings are written before any test opens the window, so the window starts from the same
    // stored configuration each time.
    void SetUp() override { writeSettings(); }
    // Resizes by the outer frame, not the client area, so the sizes match `outerSize()` as the
    // tests read it back.
    void resizeTo(int w, int h) {
        window->resizeOuter({w, h});
        // Lets the resize and the relayout it triggers be handled before the caller measures
        // anything.
        QApplication::processEvents();
    }
};

// One expected placement: a control's object name and its rectangle in the window's client
// coordinates.
struct Placed {
    const char* name;
    // The top-left is always compared, while a zero width or height skips that dimension for
    // controls that stretch with the window.
    QRect rect;  // client coordinates; width/height 0 = not checked
};

// Checks the first layout at the default 700 x 500 outer size: the window title, each control's
// position, the three areas, first texts and hidden progress controls, fonts and an idle run.
TEST_F(MainWindow, ControlsStandWhereTheLayoutPutsThem) {
    TfrmPelicarta& w = openMainWindow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pelicarta"));
    EXPECT_EQ(w.outerSize(), QSize(700, 500));
    const Placed table[] = {
        // The gallery box is drawn 434 wide but the first resize (700) makes it 435.
        {"btnAlbuns", {8, 8, 129, 25}},      {"cmbAlbuns", {143, 10, 435, 0}},
        {"lblCodigo", {585, 13, 0, 0}},      {"lblProgress", {585, 43, 0, 0}},
        {"barProgress", {8, 41, 569, 16}},   {"pnlLeft", {0, 65, 121, 0}},
        {"btnTransferir", {8, 69, 105, 25}}, {"btnAdd", {8, 105, 105, 25}},
        {"btnRemove", {8, 130, 105, 25}},    {"lblInfo", {8, 159, 103, 30}},
        {"lvlThumbs", {7, 189, 108, 108}},   {"imgThumb", {8, 191, 105, 105}},
        {"BitBtn1", {8, 304, 105, 25}},      {"pnlGrid", {121, 65, 0, 0}},
        {"grdArquivos", {121, 65, 0, 0}},
    };
    // A missing name stops the loop at once, since `clientRect` would be given a null widget.
    for (const Placed& p : table) {
        const QWidget* c = w.findChild<QWidget*>(QLatin1StringView(p.name));
        ASSERT_NE(c, nullptr) << p.name;
        const QRect r = clientRect(w, c);
        EXPECT_EQ(r.topLeft(), p.rect.topLeft()) << p.name;
        if (p.rect.width()) {
            EXPECT_EQ(r.width(), p.rect.width()) << p.name;
        }
        if (p.rect.height()) {
            EXPECT_EQ(r.height(), p.rect.height()) << p.name;
        }
    }
    // Three areas: under the menu the client area reaches the window's bottom
    // edge (nothing below it), and under the top strip the left strip and the
    // grid area fill it.
    const QSize client = w.centralWidget()->size();
    // The central widget starts right under the menu bar, so its top equals the menu bar's height.
    EXPECT_EQ(w.centralWidget()->mapTo(&w, QPoint(0, 0)).y(), w.menuBar()->height());
    EXPECT_EQ(client.height(), w.height() - w.menuBar()->height());
    EXPECT_EQ(client.width(), w.width());
    // The left strip runs down to the client area's last pixel row, and the grid area out to its
    // last column.
    EXPECT_EQ(clientRect(w, control<QWidget>(w, "pnlLeft")).bottom(), client.height() - 1);
    EXPECT_EQ(clientRect(w, control<QWidget>(w, "pnlGrid")).right(), client.width() - 1);
    // The file line is a 20-pixel strip at the bottom, from the left strip's right edge at x = 121
    // to the right border; at a client height of 480 it spans rows 460 to 479.
    EXPECT_EQ(clientRect(w, control<QLabel>(w, "barArquivo")),
              QRect(121, client.height() - 20, client.width() - 121, 20));
    // The grid ends one row above the file line: with a client height of 480 its bottom is row
    // 459, and the file line starts at 460.
    EXPECT_EQ(clientRect(w, control<QTableView>(w, "grdArquivos")).bottom(), client.height() - 21);
    // The file line and code label hold a single space rather than an empty string while nothing
    // is shown.
    EXPECT_EQ(control<QLabel>(w, "barArquivo")->text(), QStringLiteral(" "));
    EXPECT_EQ(control<QLabel>(w, "lblProgress")->text(), QStringLiteral("0/0"));
    EXPECT_FALSE(control<QLabel>(w, "lblProgress")->isVisible());
    EXPECT_FALSE(control<QProgressBar>(w, "barProgress")->isVisible());
    EXPECT_FALSE(control<QComboBox>(w, "cmbAlbuns")->isEditable());
    EXPECT_EQ(control<QTableView>(w, "grdArquivos")->font().pixelSize(), 11);
    EXPECT_EQ(w.font().pixelSize(), 11);
    EXPECT_FALSE(w.run().FRunning());
    EXPECT_EQ(w.run().FTotal(), 0);
}

// One resize of the top strip: the outer width set, and the expected code-label left edge, gallery
// box width and progress bar width.
struct TopStripCase {
    int outerWidth;
    int labelLeft, boxWidth, barWidth;
};

// The label stays a fixed 115 pixels from the outer width, the box grows by 265 less and the bar
// by 131 less: at 900, 785 = 900 - 115, 635 = 900 - 265 and 769 = 900 - 131.
TEST_F(MainWindow, ResizeMovesTheCodeLabelAndCounterAndWidensBoxAndBar) {
    TfrmPelicarta& w = openMainWindow();
    for (const TopStripCase c : {TopStripCase{700, 585, 435, 569}, TopStripCase{900, 785, 635, 769},
                                 TopStripCase{600, 485, 335, 469}}) {
        resizeTo(c.outerWidth, 500);
        // Asserts the width took effect first, so a refused resize is not reported as a misplaced
        // label.
        ASSERT_EQ(w.outerSize().width(), c.outerWidth);
        EXPECT_EQ(clientRect(w, control<QLabel>(w, "lblCodigo")).left(), c.labelLeft)
            << c.outerWidth;
        EXPECT_EQ(clientRect(w, control<QLabel>(w, "lblProgress")).left(), c.labelLeft)
            << c.outerWidth;
        EXPECT_EQ(control<QComboBox>(w, "cmbAlbuns")->width(), c.boxWidth) << c.outerWidth;
        EXPECT_EQ(control<QProgressBar>(w, "barProgress")->width(), c.barWidth) << c.outerWidth;
    }
}

// The minimum is 600 x 340 outer, and a proposal below it in either dimension is rejected entirely
// rather than clamped.
TEST_F(MainWindow, SizesBelowTheMinimumAreRefusedWhole) {
    TfrmPelicarta& w = openMainWindow();
    resizeTo(900, 600);
    ASSERT_EQ(w.outerSize(), QSize(900, 600));
    // Each proposal breaks at least one limit: 900 x 339 keeps 900 x 600, not 900 x 340, and 300 x
    // 700 is refused although its height is allowed.
    for (const QSize proposed :
         {QSize(599, 600), QSize(900, 339), QSize(599, 339), QSize(300, 700)}) {
        resizeTo(proposed.width(), proposed.height());
        EXPECT_EQ(w.outerSize(), QSize(900, 600)) << proposed.width() << "x" << proposed.height();
        // The label staying at 785 shows that no relayout for the refused width happened either.
        EXPECT_EQ(clientRect(w, control<QLabel>(w, "lblCodigo")).left(), 785);
    }
    // The exact limits, one pixel past each refused value, are taken.
    resizeTo(600, 340);
    EXPECT_EQ(w.outerSize(), QSize(600, 340)) << "the limits themselves are accepted";
}

// Each action carries its caption with its mnemonic ampersand, a `category` dynamic property and a
// first enabled state; the two photo commands start disabled.
TEST_F(MainWindow, ActionsHaveTheirCaptionsCategoriesAndFirstStates) {
    TfrmPelicarta& w = openMainWindow();
    struct ActionCase {
        QAction* action;
        const char* category;
        const char* caption;
        bool enabled;
    };
    // The captions are narrow literals with single-byte escapes, turned into QString by
    // `toQString` before comparing.
    const ActionCase table[] = {
        {control<QAction>(w, "actArquivo"), "Arquivo", "&Arquivo", true},
        {control<QAction>(w, "actArqIncFoto"), "Arquivo", "Incluir foto(s)...", false},
        {control<QAction>(w, "actArqRemover"), "Arquivo", "R&emover foto(s)", false},
        {control<QAction>(w, "actPreferencias"), "Preferencias", "&Prefer\xEAncias", true},
        {control<QAction>(w, "actArqExit"), "Arquivo", "Sai&r", true},
        {control<QAction>(w, "actPrefConfig"), "Preferencias",
         "&Configura\xE7\xF5"
         "es...",
         true},
        {control<QAction>(w, "actGetList"), "Arquivo", "Baixar lista de Galerias", true},
        {control<QAction>(w, "actAbout"), "Ajuda", "&Sobre...", true},
        {control<QAction>(w, "actArqClearList"), "Arquivo", "Limpar Lista", true},
        {control<QAction>(w, "actPrefConexao"), "Preferencias", "Co&nex\xE3o...", true},
    };
    // Each expectation is tagged with the caption, so a failure names the action.
    for (const ActionCase& c : table) {
        EXPECT_EQ(c.action->text(), toQString(c.caption)) << c.caption;
        EXPECT_EQ(c.action->property("category").toString(), toQString(c.category)) << c.caption;
        EXPECT_EQ(c.action->isEnabled(), c.enabled) << c.caption;
    }
    // Buttons take their action's caption and follow its enabled state.
    EXPECT_EQ(control<QPushButton>(w, "btnAlbuns")->text(),
              QStringLiteral("Baixar lista de Galerias"));
    EXPECT_EQ(control<QPushButton>(w, "BitBtn1")->text(), QStringLiteral("Limpar Lista"));
    EXPECT_FALSE(control<QPushButton>(w, "btnAdd")->isEnabled());
    // Enabling the action afterwards flips the button, so the button follows the action rather
    // than just copying its state once.
    control<QAction>(w, "actArqIncFoto")->setEnabled(true);
    EXPECT_TRUE(control<QPushButton>(w, "btnAdd")->isEnabled());
    EXPECT_EQ(control<QPushButton>(w, "btnTransferir")->text(), QStringLiteral("Transferir"));
}

// Lists a menu's item texts in order, with each separator written as "-" so the expected lists can
// show where separators fall.
QStringList itemTexts(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// The menu bar has exactly three heads, and each menu's items are compared in order, separators
// included.
TEST_F(MainWindow, MenuHoldsTheItemsInOrder) {
    TfrmPelicarta& w = openMainWindow();
    const QList<QAction*> heads = w.menuBar()->actions();
    ASSERT_EQ(heads.size(), 3);
    EXPECT_EQ(heads[0]->text(), QStringLiteral("&Arquivo"));
    EXPECT_EQ(heads[1]->text(), toQString("&Prefer\xEAncias"));
    EXPECT_EQ(heads[2]->text(), QStringLiteral("Ajuda"));
    EXPECT_EQ(itemTexts(heads[0]->menu()),
              (QStringList{QStringLiteral("Incluir foto(s)..."), QStringLiteral("R&emover foto(s)"),
                           QStringLiteral("-"), QStringLiteral("Sai&r")}));
    EXPECT_EQ(itemTexts(heads[1]->menu()), (QStringList{toQString("&Configura\xE7\xF5"
                                                                  "es Servidor..."),
                                                        toQString("Configura\xE7\xF5"
                                                                  "es Pelicarta..."),
                                                        toQString("Co&nex\xE3o...")}));
    EXPECT_EQ(
        itemTexts(heads[2]->menu()),
        (QStringList{QStringLiteral("&Sobre..."), toQString("&Registro das transfer\xEAncias")}));
    // Where the log lies, for a desktop whose viewer does not open it.
    EXPECT_TRUE(heads[2]->menu()->toolTipsVisible());
    // The log item's tool tip is the log file path as given by `TransferBinding::logPath()`.
    EXPECT_EQ(control<QAction>(w, "mnuRegistro")->toolTip(),
              pathToQString(TransferBinding::logPath()));
    // The disabled head disables its menu.
    control<QAction>(w, "actArquivo")->setEnabled(false);
    // The head follows the `actArquivo` action, so disabling that action disables the whole first
    // menu.
    EXPECT_FALSE(heads[0]->isEnabled());
}

// With no run, the exit action closes the window without showing any message box.
TEST_F(MainWindow, ClosingWithoutARunAsksNothing) {
    TfrmPelicarta& w = openMainWindow();
    control<QAction>(w, "actArqExit")->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(ui.shown.empty());
}

// One answer to the close question, and whether the window must then be closed.
struct CloseCase {
    MsgResult answer;
    bool closes;
};

// Clients that answer at once: a connection that always works, a file type no
// library knows (so the run's first event point comes before any transfer).
class InstantFtp : public FtpClient {
public:
    // Work notifications are dropped; nothing here reports progress.
    void setWorkHandler(WorkHandler) override {}
    void connect(const std::string&, const std::string&, const std::string&) override {
        // Any host, user and password connect.
        open = true;
    }
    bool connected() override { return open; }
    void disconnect() override {
        open = false;
        ++disconnects;
    }
    // Each directory command and put is counted, so a test can see whether anything was sent after
    // a close.
    void changeDir(const std::string&) override { ++commands; }
    void makeDir(const std::string&) override { ++commands; }
    void put(const std::string&, const std::string&) override {
        ++commands;
        // When `failPuts` is set, each put throws, so every row of the run fails.
        if (failPuts) throw Error("550 Sem permiss\xE3o.");
    }
    bool failPuts = false;
    bool open = false;
    int commands = 0;
    int disconnects = 0;
};

// HTTP doubles answer the gallery list through the window's loop, and the
// run's registrations at once.
class NoHttp : public PostingHttpClient {
public:
    using PostingHttpClient::PostingHttpClient;
    // The gallery list reply is always empty.
    std::string get(const std::string&) override { return {}; }
    void disconnect() override {}
};

// Shared by the tests below; it is handed to each preparer by reference.
NoImages unknownImages;

// Answers every gallery list request with two tab-separated entries, codes 12 and 15, and counts
// the requests in `gets`.
class ListHttp : public PostingHttpClient {
public:
    using PostingHttpClient::PostingHttpClient;
    std::string get(const std::string&) override {
        ++gets;
        return "12\td\tCasamento\n15\td\tFormatura\n";
    }
    void disconnect() override {}
    int gets = 0;
};

// Services with the window's loop made here, and an HTTP double on it. The
// FTP doubles' operations run on the loop itself, at its later turns.
template <typename Http>
WindowServices servicesWith() {
    // The loop is created first because the HTTP double and the runner both take a reference to
    // it.
    WindowServices services;
    services.loop = std::make_unique<QtEventLoop>();
    services.http = std::make_unique<Http>(*services.loop);
    // The lambda keeps a raw pointer to the loop. Moving `services` moves the unique_ptr but not
    // the loop object, so the pointer stays valid while the loop's owner lives.
    services.newRunner = [loop = services.loop.get()] {
        return std::make_unique<InlineRunner>(*loop);
    };
    return services;
}

// Calls `act` each time the run takes an entry.
class EntryWatch : public RunObserver {
public:
    // Only `entryStarted` is handled; every other observer call keeps the base class's behaviour.
    explicit EntryWatch(std::function<void()> act) : act_(std::move(act)) {}
    void entryStarted(std::int32_t, const std::string&) override { act_(); }

private:
    std::function<void()> act_;
};

// Clicks "Transferir" and turns the loop until the run has returned, calling
// `eachTurn` at the loop's turns meanwhile.
void transferAndWait(TfrmPelicarta& w, const std::function<void()>& eachTurn = {}) {
    // A zero-interval timer fires once per pass of the event loop, so `eachTurn` runs at every
    // turn that `qWaitFor` processes.
    QTimer turns;
    turns.setInterval(0);
    // Without `eachTurn` the timer still runs but nothing is connected to it.
    if (eachTurn) QObject::connect(&turns, &QTimer::timeout, eachTurn);
    turns.start();
    // The click asks the run's confirmation first, so callers put its answer in `ui.answers`
    // beforehand.
    control<QPushButton>(w, "btnTransferir")->click();
    // Waits up to 20 seconds for the run to return; the local timer stops when the function
    // returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.run().inProgress(); }, 20000));
}

// Runs "Baixar lista de Galerias" and lets the loop bring the list.
void loadGalleries(TfrmPelicarta& w) {
    // Triggering only starts the request, so the entries arrive on later loop turns, and the wait
    // uses Qt's default timeout.
    control<QAction>(w, "actGetList")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return control<QComboBox>(w, "cmbAlbuns")->count() > 0; }));
}

// The gestures by which the user takes an entry of the gallery box.
enum class Choice { PopupAndEnter, PopupAndClick };

// Takes an entry as a user would, through the open popup, so the box's own activation signals fire
// rather than a plain `setCurrentIndex` on the box.
void chooseEntry(QComboBox* box, int index, Choice how) {
    box->showPopup();
    QAbstractItemView* list = box->view();
    list->setCurrentIndex(list->model()->index(index, 0));
    if (how == Choice::PopupAndEnter) {
        QTest::keyClick(list, Qt::Key_Return);
    } else {
        // Clicks the centre of the entry's row in the popup's viewport, where item views take
        // mouse input.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->currentIndex()).center());
    }
}

// Runs the same test once for each gesture in `Choice`.
class GalleryChoice : public MainWindow, public testing::WithParamInterface<Choice> {};

// While a run is going, Incluir is off; choosing the already selected gallery again turns it back
// on and keeps the code label at 12.
TEST_P(GalleryChoice, ChoosingTheSelectedGalleryAgainDuringARunEnablesIncluir) {
    WindowServices services = servicesWith<ListHttp>();
    services.ftp = std::make_unique<InstantFtp>();
    services.preparer = std::make_unique<InProcessPreparer>(unknownImages, services.loop.get());
    TfrmPelicarta& w = openMainWindow(std::move(services));
    ASSERT_NO_FATAL_FAILURE(loadGalleries(w));
    ASSERT_EQ(control<QComboBox>(w, "cmbAlbuns")->count(), 2);
    ASSERT_EQ(control<QComboBox>(w, "cmbAlbuns")->currentIndex(), 0);
    // One row is queued for gallery code 12, so the run has an entry to start.
    w.photoQueue().AddFile(dir.file("a.jpg"), 12);

    // Yes answers the run's confirmation question.
    ui.answers = {MsgResult::Yes};
    bool disabledByTheRun = false;
    bool enabledByTheChoice = false;
    bool chosen = false;
    EntryWatch watch([&] {
        // The run may start more than one entry, but only the first triggers a choice.
        if (chosen) return;
        chosen = true;
        // At the loop's next turn, as the user would.
        QTimer::singleShot(0, &w, [&] {
            disabledByTheRun = !control<QAction>(w, "actArqIncFoto")->isEnabled();
            // Index 0 is already the current entry, so the combo's current-index change does not
            // fire; Incluir is re-enabled by the gesture alone.
            chooseEntry(control<QComboBox>(w, "cmbAlbuns"), 0, GetParam());
            enabledByTheChoice = control<QAction>(w, "actArqIncFoto")->isEnabled();
        });
    });
    w.run().addObserver(&watch);
    ASSERT_NO_FATAL_FAILURE(transferAndWait(w));
    EXPECT_TRUE(disabledByTheRun);
    EXPECT_TRUE(enabledByTheChoice);
    EXPECT_EQ(control<QComboBox>(w, "cmbAlbuns")->currentIndex(), 0);
    // The label still shows the first entry's code, 12.
    EXPECT_EQ(control<QLabel>(w, "lblCodigo")->text(), toQString("C\xF3"
                                                                 "digo: 12"));

    // Outside a run a choice of another entry runs the rule as well.
    control<QAction>(w, "actArqIncFoto")->setEnabled(false);
    // Entry 1 is the second line of the list reply, code 15.
    chooseEntry(control<QComboBox>(w, "cmbAlbuns"), 1, GetParam());
    EXPECT_TRUE(control<QAction>(w, "actArqIncFoto")->isEnabled());
    EXPECT_EQ(control<QLabel>(w, "lblCodigo")->text(), toQString("C\xF3"
                                                                 "digo: 15"));
}

INSTANTIATE_TEST_SUITE_P(Gestures, GalleryChoice,
                         testing::Values(Choice::PopupAndEnter, Choice::PopupAndClick));

// Builds a copy drop of the given URLs at an arbitrary point inside the window.
void dropOn(TfrmPelicarta& w, const QList<QUrl>& urls) {
    QMimeData mime;
    mime.setUrls(urls);
    // The mime data lives on the stack and the event only points to it, so both must stay in scope
    // until `event` returns.
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window: the application hands a drop only to the
    // target of a drag it runs itself.
    static_cast<QObject&>(w).event(&drop);
}

// A drop is taken by the names alone and says nothing: a name without a
// photo's extension is skipped, a file with a photo's name is queued whatever
// it holds, and a name that is not UTF-8 comes in with its own bytes and is
// shown as the system's 8-bit text.
TEST_F(MainWindow, DroppedFilesAreTakenByTheirNamesWithoutAWord) {
    // Galleries are loaded first, so a drop has a selected gallery to queue into.
    TfrmPelicarta& w = openMainWindow(servicesWith<ListHttp>());
    ASSERT_NO_FATAL_FAILURE(loadGalleries(w));
    TempDir photos;
    photos.write("notas.txt", "x");
    photos.write("texto.jpg", "isto n\xE3o \xE9 uma foto");
    photos.write("caf\xE9.jpg", "\xFF\xD8\xFF");
    // The third URL is built from raw bytes: the path is percent-encoded as it stands, with '/'
    // kept literal, so the URL keeps the name's own bytes.
    dropOn(w, {QUrl::fromLocalFile(pathToQString(photos.file("notas.txt"))),
               QUrl::fromLocalFile(pathToQString(photos.file("texto.jpg"))),
               QUrl::fromEncoded(
                   "file://" +
                   QByteArray::fromStdString(photos.file("caf\xE9.jpg")).toPercentEncoding("/"))});
    const QueueTable& table = w.photoQueue().table();
    // Two rows: the text file is skipped by its extension, and the non-photo contents of texto.jpg
    // are never checked.
    ASSERT_EQ(table.rowCount(), 2);
    // The table lists café.jpg before texto.jpg, although the drop names texto.jpg first.
    EXPECT_EQ(table.row(0).Arquivo, photos.file("caf\xE9.jpg"));
    EXPECT_EQ(table.row(1).Arquivo, photos.file("texto.jpg"));
    EXPECT_EQ(table.row(1).Estado, stWaiting);
    QAbstractItemModel* grid = control<QTableView>(w, "grdArquivos")->model();
    EXPECT_EQ(grid->data(grid->index(0, 0)).toString(),
              QStringLiteral("caf\u00E9.jpg"));  // Arquivo
    // No message box is shown, and no status bar exists to show a message in.
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(w.findChild<QStatusBar*>(), nullptr) << "no status line to tell anything in";
}

// Queued photos get the preparation ready once, after the change is on
// screen: the first run does not start the workers.
TEST_F(MainWindow, QueuedPhotosWarmUpThePreparationOnce) {
    // Counts warm-up calls in place of starting the preparation.
    struct CountingPreparer : InProcessPreparer {
        using InProcessPreparer::InProcessPreparer;
        int warmUps = 0;
        void warmUp() override { ++warmUps; }
    };
    WindowServices services = servicesWith<ListHttp>();
    services.ftp = std::make_unique<InstantFtp>();
    auto preparer = std::make_unique<CountingPreparer>(unknownImages, services.loop.get());
    // The reference is taken before the move; the object stays alive, owned first by `services`
    // and then by the window.
    CountingPreparer& counting = *preparer;
    services.preparer = std::move(preparer);
    TfrmPelicarta& w = openMainWindow(std::move(services));
    // Lets any deferred work from opening run, so a warm-up caused by opening would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(counting.warmUps, 0) << "nothing queued yet";
    w.photoQueue().AddFile(dir.file("a.jpg"), 12);
    // Adding the file does not warm up right away; the warm-up is queued for a later turn.
    EXPECT_EQ(counting.warmUps, 0) << "not in the middle of the add";
    QCoreApplication::processEvents();
    EXPECT_EQ(counting.warmUps, 1);
    w.photoQueue().AddFile(dir.file("b.jpg"), 12);
    QCoreApplication::processEvents();
    // A second add after the warm-up does not trigger another one.
    EXPECT_EQ(counting.warmUps, 1);
}

// One run outcome: whether galleries were loaded, whether every put fails, and the expected
// enabled state of Transferir and Incluir after the run.
struct RunStatesCase {
    const char* name;
    bool galleryChosen;
    bool putsFail;
    bool transferAfter;  // failed rows are pending again
    bool includeAfter;   // a gallery is selected
};

// Lets googletest print the case by its name in test output.
void PrintTo(const RunStatesCase& c, std::ostream* os) { *os << c.name; }

class RunCommandStates : public MainWindow, public testing::WithParamInterface<RunStatesCase> {};

// "Transferir" and "Incluir foto(s)..." stay off at every turn of the loop
// during the run, although rows change and FPending holds entries; once the
// run has returned each follows its own rule.
TEST_P(RunCommandStates, CommandsStayOffDuringTheRunAndFollowTheirRulesAfterIt) {
    // In every case both rows are sent to gallery code 12 whether or not a gallery was loaded;
    // `galleryChosen` only decides whether a gallery is selected in the box.
    const RunStatesCase& c = GetParam();
    WindowServices services = servicesWith<ListHttp>();
    auto ftp = std::make_unique<InstantFtp>();
    ftp->failPuts = c.putsFail;
    services.ftp = std::move(ftp);
    services.preparer = std::make_unique<InProcessPreparer>(unknownImages, services.loop.get());
    TfrmPelicarta& w = openMainWindow(std::move(services));
    auto* transfer = control<QPushButton>(w, "btnTransferir");
    auto* include = control<QAction>(w, "actArqIncFoto");
    auto* remove = control<QAction>(w, "actArqRemover");
    if (c.galleryChosen) {
        ASSERT_NO_FATAL_FAILURE(loadGalleries(w));
    }
    w.photoQueue().AddFile(dir.file("a.jpg"), 12);
    w.photoQueue().AddFile(dir.file("b.jpg"), 12);
    // Two waiting rows enable Transferir before the run, while Incluir depends only on a selected
    // gallery.
    ASSERT_TRUE(transfer->isEnabled());
    ASSERT_EQ(include->isEnabled(), c.galleryChosen);

    ui.answers = {MsgResult::Yes};
    int turnsDuringRun = 0;
    int onDuringRun = 0;
    // Turns after the run has returned are ignored, since the states then follow their own rules.
    ASSERT_NO_FATAL_FAILURE(transferAndWait(w, [&] {
        if (!w.run().inProgress()) return;
        ++turnsDuringRun;
        if (transfer->isEnabled() || include->isEnabled()) ++onDuringRun;
    }));
    // At least one turn must have been checked, or zero enabled turns would prove nothing.
    EXPECT_GT(turnsDuringRun, 0) << c.name;
    EXPECT_EQ(onDuringRun, 0) << c.name;
    // The expected values follow from the case table: Transferir ends on only when the puts
    // failed, and Incluir only when a gallery was chosen.
    EXPECT_EQ(transfer->isEnabled(), c.transferAfter) << c.name;
    EXPECT_EQ(include->isEnabled(), c.includeAfter) << c.name;
    // The current row is the last one sent: removable only if it failed.
    EXPECT_EQ(remove->isEnabled(), c.putsFail) << c.name;
}

// The four outcomes cover each combination of a chosen gallery and failing puts.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunCommandStates,
    testing::Values(RunStatesCase{"all sent, gallery chosen", true, false, false, true},
                    RunStatesCase{"all sent, no gallery", false, false, false, false},
                    RunStatesCase{"all failed, gallery chosen", true, true, true, true},
                    RunStatesCase{"all failed, no gallery", false, true, true, false}));

class CloseQuestion : public MainWindow, public testing::WithParamInterface<CloseCase> {};

// Closes the window from inside the first `entryStarted`, while the run is working, and checks
// what each answer to the close question does to the run and the window.
TEST_P(CloseQuestion, DuringARunOnlyYesClosesAndCancelsTheRun) {
    WindowServices services = servicesWith<NoHttp>();
    auto ftp = std::make_unique<InstantFtp>();
    // The reference stays valid after the double is moved into the services.
    InstantFtp& ftpClient = *ftp;
    services.ftp = std::move(ftp);
    services.preparer = std::make_unique<InProcessPreparer>(unknownImages, services.loop.get());
    TfrmPelicarta& w = openMainWindow(std::move(services));
    w.photoQueue().AddFile(dir.file("a.jpg"), 12);
    w.photoQueue().AddFile(dir.file("b.jpg"), 12);

    // Answer the run's question with Yes, then ask to close as the first row
    // is marked as being sent.
    ui.answers = {MsgResult::Yes, GetParam().answer};
    bool closedDuringRun = false;
    bool asked = false;
    EntryWatch watch([&] {
        if (asked) return;
        asked = true;
        EXPECT_TRUE(w.run().FRunning());
        // `close()` returns whether the window accepted the close event.
        closedDuringRun = w.close();
    });
    w.run().addObserver(&watch);
    ASSERT_NO_FATAL_FAILURE(transferAndWait(w));
    // Gives any work left queued after the run returned a moment to be handled before the checks.
    QTest::qWait(50);

    EXPECT_EQ(closedDuringRun, GetParam().closes);
    EXPECT_EQ(w.isVisible(), !GetParam().closes);
    EXPECT_FALSE(w.run().FRunning());
    const QueueTable& table = w.photoQueue().table();
    if (GetParam().closes) {
        // Nothing more was sent and the connection is closed.
        EXPECT_EQ(ftpClient.commands, 0);
        EXPECT_FALSE(ftpClient.open);
        // `Estado` is optional; `value_or(0)` makes a missing state fail the comparison instead of
        // being dereferenced.
        EXPECT_EQ(table.row(1).Estado.value_or(0), stWaiting);
    } else {
        EXPECT_EQ(table.row(1).Estado.value_or(0), stDone);  // the run went on to the second file
    }
    // Exactly two boxes: the run's confirmation and the close question, which also shows that no
    // error box followed the cancel.
    ASSERT_EQ(ui.shown.size(), 2u);
    const MessageBoxRequest& q = ui.shown[1];
    EXPECT_EQ(q.text, "Existem arquivos sendo transferidos.\rCancelar e sair mesmo assim?");
    EXPECT_EQ(q.caption, "Sair do programa");
    EXPECT_EQ(q.icon, MsgIcon::Question);
    EXPECT_EQ(q.buttons, MsgButtons::YesNoCancel);
    // No is the default button, so pressing Enter alone does not cancel the run.
    EXPECT_EQ(q.defaultButton, MsgResult::No);
    EXPECT_TRUE(q.ownedByMainWindow);
}

// A direct `close()` with no run is accepted at once and shows no question.
TEST_F(MainWindow, ClosingWhenNoRunIsWorkingAsksNothing) {
    TfrmPelicarta& w = openMainWindow();
    EXPECT_FALSE(w.run().FRunning());
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(ui.shown.empty());
}

// Only Yes closes; both No and Cancel keep the window and let the run finish.
INSTANTIATE_TEST_SUITE_P(Answers, CloseQuestion,
                         testing::Values(CloseCase{MsgResult::Yes, true},
                                         CloseCase{MsgResult::No, false},
                                         CloseCase{MsgResult::Cancel, false}));

// The commonest removal: click a row, press Delete. Only the current row goes,
// and the preview and the file line show the row that becomes current.
TEST_F(MainWindow, ClickingARowAndPressingDeleteShowsTheNextRow) {
    // Three real 40 x 30 JPEGs are written so the preview can load the row that becomes current.
    TfrmPelicarta& w = openMainWindow();
    std::vector<std::string> photos;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        ASSERT_TRUE(picture.save(QString::fromStdString(dir.file(name)), "JPEG"));
        photos.push_back(dir.file(name));
        w.photoQueue().AddFile(dir.file(name), 12);
    }
    QTableView* grid = control<QTableView>(w, "grdArquivos");
    // The window is activated and the grid focused so the key event reaches the grid.
    w.activateWindow();
    grid->setFocus();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(1, 0)).center());
    ASSERT_EQ(w.photoQueue().table().current(), 1);
    // Yes answers whatever confirmation the removal asks.
    ui.answers = {MsgResult::Yes};
    QTest::keyClick(grid, Qt::Key_Delete);

    const QueueTable& table = w.photoQueue().table();
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.row(0).Arquivo, photos[0]);
    EXPECT_EQ(table.row(1).Arquivo, photos[2]);
    // The current index stays 1, which now holds c.jpg, the row after the removed one.
    EXPECT_EQ(table.current(), 1);
    // The file line is updated on a later turn, so the check waits for it rather than reading it
    // at once.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return control<QLabel>(w, "barArquivo")->text() == QString::fromStdString(photos[2]);
    })) << "file line: "
        << control<QLabel>(w, "barArquivo")->text().toStdString();
    // The info label begins with the picture's width and height, 40 x 30, taken from the file.
    EXPECT_TRUE(control<QLabel>(w, "lblInfo")->text().startsWith(QStringLiteral("40 x 30")))
        << control<QLabel>(w, "lblInfo")->text().toStdString();
    EXPECT_FALSE(control<QLabel>(w, "imgThumb")->pixmap().isNull());
}

// Every request fails with the client's own text.
class FailingHttp : public PostingHttpClient {
public:
    using PostingHttpClient::PostingHttpClient;
    // Every request throws with the short text "x", so the error box must show it in full.
    std::string get(const std::string&) override { throw Error("x"); }
    void disconnect() override {}
};

// `guarded` runs a handler and turns its exception into one error box: an `Error` text gains a
// final period unless it already ends in one, and `Abort` shows nothing.
TEST_F(MainWindow, HandlersReportErrorsInTheErrorBoxAndAbortsSilently) {
    TfrmPelicarta& w = openMainWindow(servicesWith<FailingHttp>());
    w.guarded([] { throw Error("Falha de teste"); });
    w.guarded([] { throw Abort(); });
    w.guarded([] { throw Error("Termina em ponto."); });
    // Three handlers threw but only two boxes appear, because the `Abort` is silent.
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[0].text, "Falha de teste.");
    EXPECT_EQ(ui.shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(ui.shown[0].caption, kApplicationTitle);
    EXPECT_EQ(ui.shown[1].text, "Termina em ponto.");
    // A handler bound to an action goes through the same mechanism; the
    // gallery list tells its failure in Portuguese with the client's text.
    control<QAction>(w, "actGetList")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.shown.size() == 3u; }));
    // The client's text is put in parentheses at the end of the command's own message.
    EXPECT_EQ(ui.shown[2].text, "A lista de galerias n\xE3o p\xF4"
                                "de ser baixada: confira o Endere\xE7o do Site em Configura\xE7\xF5"
                                "es Servidor e o Caminho galerias em Configura\xE7\xF5"
                                "es Pelicarta. (x)");
    EXPECT_EQ(ui.shown[2].caption, kApplicationTitle);
}

// The gallery list comes through the window's loop: the command returns at
// once, with the busy pointer on and the box emptied; a second click
// meanwhile sends nothing; the entries, the label and the pointer follow the
// reply, and then the command works again.
TEST_F(MainWindow, TheGalleryListComesThroughTheLoopAndASecondClickMeanwhileIsIgnored) {
    WindowServices services = servicesWith<ListHttp>();
    // The reference is taken before `services` is moved into the window; the double itself stays
    // where it is.
    const ListHttp& http = static_cast<const ListHttp&>(*services.http);
    TfrmPelicarta& w = openMainWindow(std::move(services));
    // A first load puts the counter at one, so later counts include that request.
    ASSERT_NO_FATAL_FAILURE(loadGalleries(w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.busyDepth == 0; }));
    auto* box = control<QComboBox>(w, "cmbAlbuns");

    control<QAction>(w, "actGetList")->trigger();
    // Right after the trigger the busy pointer is on and the box has been emptied, but `gets` is
    // still 1: the request has not run yet.
    EXPECT_EQ(ui.busyDepth, 1);
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(http.gets, 1);
    // Clicked again while the request is pending; when the pointer is off, `gets` is 2, so this
    // click sent nothing.
    control<QAction>(w, "actGetList")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.busyDepth == 0; }));
    EXPECT_EQ(http.gets, 2);
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(control<QLabel>(w, "lblCodigo")->text(), toQString("C\xF3"
                                                                 "digo: 12"));
    // With a gallery selected again, Incluir is re-enabled.
    EXPECT_TRUE(control<QAction>(w, "actArqIncFoto")->isEnabled());
    EXPECT_TRUE(ui.shown.empty());
}

// A site whose name does not resolve: its own box, with the busy pointer
// still on, and no error box after it; the box is left empty.
TEST_F(MainWindow, AnUnknownSiteNameShowsItsOwnBoxOnly) {
    class UnknownHost : public PostingHttpClient {
    public:
        // Keeps the fake `ui` so that `disconnect` can record the busy depth at that moment.
        UnknownHost(EventLoop& loop, FakeUi& ui) : PostingHttpClient(loop), ui_(ui) {}
        std::string get(const std::string&) override {
            throw SocketError(SocketError::kHostNotFound, "Could not resolve host");
        }
        // Records a busy depth of 1 when the client disconnects, showing the pointer is still on
        // while the connection is closed.
        void disconnect() override { busyAtDisconnect = ui_.busyDepth; }
        int busyAtDisconnect = -1;

    private:
        FakeUi& ui_;
    };
    WindowServices services;
    services.loop = std::make_unique<QtEventLoop>();
    services.http = std::make_unique<UnknownHost>(*services.loop, ui);
    const UnknownHost& http = static_cast<const UnknownHost&>(*services.http);
    TfrmPelicarta& w = openMainWindow(std::move(services));
    control<QAction>(w, "actGetList")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.busyDepth == 0; }));
    // One more turn lets any error box queued behind the first show up before the count is
    // checked.
    QCoreApplication::processEvents();
    // Only the connection message appears, with no generic error box after it.
    ASSERT_EQ(ui.texts(), std::vector<std::string>{"Erro na conex\xE3o. Tente mais tarde."});
    EXPECT_EQ(http.busyAtDisconnect, 1);
    EXPECT_EQ(control<QComboBox>(w, "cmbAlbuns")->count(), 0);
    EXPECT_EQ(control<QLabel>(w, "lblCodigo")->text(), QStringLiteral(" "));
    EXPECT_FALSE(control<QAction>(w, "actArqIncFoto")->isEnabled());
}

// A site that keeps silent.
class SilentHttp : public HttpClient {
public:
    // Request ids start at 1 and grow with each start; the done callback is never called, so the
    // request stays open.
    RequestId start(const std::string&, Done) override { return ++started; }
    void cancel(RequestId id) override { cancelled.push_back(id); }
    std::string get(const std::string&) override { return {}; }
    void disconnect() override { ++disconnects; }
    RequestId started = 0;
    std::vector<RequestId> cancelled;
    int disconnects = 0;
};

// The loop is never set here, since this client never posts a reply.
TEST_F(MainWindow, ClosingTheWindowDuringTheGalleryListCancelsIt) {
    WindowServices services;
    services.http = std::make_unique<SilentHttp>();
    const SilentHttp& http = static_cast<const SilentHttp&>(*services.http);
    TfrmPelicarta& w = openMainWindow(std::move(services));
    control<QAction>(w, "actGetList")->trigger();
    ASSERT_EQ(http.started, 1u);
    EXPECT_EQ(ui.busyDepth, 1);

    // Closing is accepted at once, and then the pending request is cancelled by its id 1, the
    // client disconnects once and the busy pointer is turned off.
    EXPECT_TRUE(w.close());
    EXPECT_EQ(http.cancelled, (std::vector<HttpClient::RequestId>{1}));
    EXPECT_EQ(http.disconnects, 1);
    EXPECT_EQ(ui.busyDepth, 0);
    EXPECT_EQ(control<QLabel>(w, "lblCodigo")->text(), QStringLiteral(" "));
    // A later turn shows no box, so the cancelled request reports nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(MainWindow, AboutBoxCarriesTheApplicationTitle) {
    TfrmPelicarta& w = openMainWindow();
    QString title;
    QString text;
    // The box is answered as soon as it opens, so the trigger returns.
    driver.whenShown<QMessageBox>([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        box.accept();
    });
    control<QAction>(w, "actAbout")->trigger();
    EXPECT_EQ(title, toQString(kApplicationTitle));
    // The text starts with the program name, the build's version string and a newline.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Pelicarta " PELICARTA_VERSION "\n")))
        << text.toStdString();
    // The about box goes straight to a QMessageBox rather than through the fake `ui`.
    EXPECT_TRUE(ui.shown.empty());
}

// The desktop entry offers no file to the program, which would not queue it.
TEST(DesktopEntry, PromisesNoFilesTheProgramIgnores) {
    // Reads the desktop entry template from the source tree, not an installed copy.
    const std::string entry = readFile(sourceDir() + "/app/resources/pelicarta.desktop.in");
    ASSERT_NE(entry.find("Exec=@PELICARTA_EXEC@"), std::string::npos);
    // Neither the %F nor the %f field code appears, and there is no `MimeType=` line, so no file
    // is ever handed to the program through the entry.
    EXPECT_EQ(entry.find("%F"), std::string::npos);
    EXPECT_EQ(entry.find("%f"), std::string::npos);
    EXPECT_EQ(entry.find("MimeType="), std::string::npos);
}

// Both Tab and Shift+Tab must move focus out of the grid instead of moving between its cells.
TEST_F(MainWindow, TabAndShiftTabLeaveTheGrid) {
    TfrmPelicarta& w = openMainWindow();
    w.photoQueue().AddFile("/fotos/a.jpg", 12);
    w.photoQueue().AddFile("/fotos/b.jpg", 12);
    QApplication::setActiveWindow(&w);
    // Shift+Tab arrives as Key_Backtab with the Shift modifier, as Qt delivers it.
    for (Qt::KeyboardModifier modifier : {Qt::NoModifier, Qt::ShiftModifier}) {
        // Focus is put back on the grid for each key, since the previous key moved it away.
        control<QTableView>(w, "grdArquivos")->setFocus();
        ASSERT_TRUE(control<QTableView>(w, "grdArquivos")->hasFocus());
        const QModelIndex before = control<QTableView>(w, "grdArquivos")->currentIndex();
        QTest::keyClick(control<QTableView>(w, "grdArquivos"),
                        modifier == Qt::NoModifier ? Qt::Key_Tab : Qt::Key_Backtab, modifier);
        EXPECT_FALSE(control<QTableView>(w, "grdArquivos")->hasFocus()) << "modifier " << modifier;
        // The grid's current cell is left as it was before the key.
        EXPECT_EQ(control<QTableView>(w, "grdArquivos")->currentIndex(), before);
    }
}

// Ctrl with either Return or the keypad's Enter presses Transferir, and the button's tool tip
// names the shortcut.
TEST_F(MainWindow, CtrlEnterPressesTransferirAndItsTooltipSaysSo) {
    TfrmPelicarta& w = openMainWindow();
    // One queued row enables Transferir.
    w.photoQueue().AddFile("/fotos/a.jpg", 12);
    ASSERT_TRUE(control<QPushButton>(w, "btnTransferir")->isEnabled());
    EXPECT_TRUE(
        control<QPushButton>(w, "btnTransferir")->toolTip().contains(QStringLiteral("Ctrl+Enter")));
    QApplication::setActiveWindow(&w);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // No declines the run, so only the confirmation box is recorded for each key.
        ui.answers = {MsgResult::No};
        ui.shown.clear();
        QTest::keyClick(&w, key, Qt::ControlModifier);
        // The button shows itself pressed for a moment before it acts.
        for (int round = 0; round < 100 && ui.shown.empty(); ++round) QTest::qWait(20);
        ASSERT_EQ(ui.shown.size(), 1u) << "key " << key;
        EXPECT_EQ(ui.shown[0].text, "Iniciar o envio dos arquivos?");
    }
}

}  // namespace
}  // namespace pelicarta::test
