// Times the queue view over a real PhotoQueue in an offscreen window: one drop
// of 10,000 accepted paths (real small JPEG files) and the removal of 5,000
// marked rows, each measured until the pending events have been handled, with
// the number of pictures the preview decoded. Goal: each under 1 s and at most
// one decode per distinct current row shown. Exit code 1 when a goal is missed.
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QItemSelection>
#include <QPushButton>
#include <QTableView>

#include "app/view/queue_model.h"
#include "app/window/preview_panel.h"
#include "app/window/queue_view.h"
#include "queue/command_states.h"
#include "queue/photo_queue.h"

namespace {

using namespace pelicarta;

constexpr int kFiles = 10000;
constexpr int kRemoved = 5000;

class YesUi : public Ui {
public:
    MsgResult messageBox(const MessageBoxRequest&) override { return MsgResult::Yes; }
    void setBusyCursor(bool) override {}
    void processEvents() override { QCoreApplication::processEvents(); }
};

class Host : public QueueHost {
public:
    std::optional<std::int32_t> selectedGallery() override { return 1; }
    bool running() override { return false; }
    int compareIgnoringCase(const std::string& a, const std::string& b) override {
        return ::strcasecmp(a.c_str(), b.c_str());
    }
};

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// CPU time of this process: the machine may be busy with other work, which
// stretches wall time without saying anything about this code.
double cpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// The same small JPEG under kFiles names, made once and kept for later runs.
std::vector<std::string> photoFiles() {
    const auto folder = std::filesystem::temp_directory_path() / "pelicarta-bench-queue-view";
    std::filesystem::create_directories(folder);
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(qRgb(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "foto%05d.jpg", i);
        const std::string path = (folder / name).string();
        if (!std::filesystem::exists(path))
            std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
        paths.push_back(path);
    }
    std::shuffle(paths.begin(), paths.end(), std::mt19937(7));
    return paths;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<std::string> paths = photoFiles();

    YesUi ui;
    Host host;
    PhotoQueue queue(ui, host);
    QWidget window;
    auto* pnlLeft = new QWidget(&window);
    pnlLeft->setFixedWidth(121);
    QueueModel model(queue.table(), [] { return std::uint8_t{0}; });
    auto* view = new QueueView(model, &window);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlLeft);
    layout->addWidget(view);
    QAction remove;
    QPushButton transfer(QStringLiteral("Transferir"), pnlLeft);
    view->setRemoveAction(&remove);
    PreviewPanel preview(queue.table(), pnlLeft, view->barArquivo());
    CommandStates states(queue);
    states.setListener([&](const CommandStates::States& s) {
        remove.setEnabled(s.remove);
        transfer.setEnabled(s.transfer);
    });
    queue.table().open();
    window.resize(700, 435);
    window.show();
    settle();

    bool met = true;
    auto start = std::chrono::steady_clock::now();
    double cpu = cpuMs();
    queue.dropFiles(paths);
    settle();
    const double dropMs = msSince(start);
    const int dropDecodes = preview.decodeCount();
    std::printf("drop of %d files: %.1f ms wall, %.1f ms CPU, %d rows, %d decode(s)\n", kFiles,
                dropMs, cpuMs() - cpu, model.rowCount(), dropDecodes);
    met = met && dropMs < 1000 && dropDecodes <= 1 && model.rowCount() == kFiles;

    // Every other row marked: the most scattered selection of that size.
    start = std::chrono::steady_clock::now();
    QItemSelection marks;
    for (int row = 0; row < kRemoved * 2; row += 2)
        marks.select(model.index(row, 0), model.index(row, 2));
    view->grdArquivos()->selectionModel()->select(marks, QItemSelectionModel::ClearAndSelect);
    settle();
    std::printf("marking %d rows: %.1f ms, %d marked\n", kRemoved, msSince(start),
                queue.table().markedCount());

    start = std::chrono::steady_clock::now();
    cpu = cpuMs();
    queue.Remove();
    settle();
    const double removeMs = msSince(start);
    const int removeDecodes = preview.decodeCount() - dropDecodes;
    std::printf(
        "removal of %d marked rows: %.1f ms wall, %.1f ms CPU, %d rows left, %d decode(s)\n",
        kRemoved, removeMs, cpuMs() - cpu, model.rowCount(), removeDecodes);
    met = met && removeMs < 1000 && removeDecodes == 0 && model.rowCount() == kFiles - kRemoved;

    queue.table().setCurrent(0);
    settle();
    std::printf("moving to another row: %d decode(s)\n",
                preview.decodeCount() - dropDecodes - removeDecodes);
    std::printf("%s\n", met ? "goals met" : "GOAL MISSED");
    return met ? 0 : 1;
}
