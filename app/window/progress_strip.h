#pragma once
// The run's progress display in the top strip: the bar barProgress at 8, 41
// and the run counter lblProgress at 585, 43 (client coordinates). Both stay
// hidden until a run starts.
#include <QWidget>
#include <string>

class QLabel;
class QProgressBar;

namespace pelicarta {

class ProgressStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTop = 41;     // the strip's top inside the top strip
    static constexpr int kHeight = 24;  // down to the top strip's bottom
    explicit ProgressStrip(QWidget* parent);

    // Bar from 0 to `maximum` at 0; bar and counter shown.
    void showRun(int maximum);
    void setPosition(int position);
    void setCounter(const std::string& text);
    void hideRun();

    // Applies the resize rule: the counter's left edge, the bar's width.
    void place(int counterLeft, int barWidth);

private:
    QLabel* lblProgress_;
    QProgressBar* barProgress_;
};

}  // namespace pelicarta
