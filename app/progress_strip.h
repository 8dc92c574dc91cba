#pragma once
// The run's progress display in the top strip: the bar at 8, 41 and the run
// counter at 585, 43 (client coordinates). Both stay hidden until a run starts.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace pelicarta {

class ProgressStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTop = 41;  // the strip's top inside the top strip
    explicit ProgressStrip(QWidget* parent);

    // Applies the resize rule: the counter's left edge, the bar's width.
    void place(int counterLeft, int barWidth);

    QLabel* lblProgress;
    QProgressBar* barProgress;
};

}  // namespace pelicarta
