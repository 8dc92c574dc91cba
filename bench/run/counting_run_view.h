/*
 * Stands in for the run's progress display in the benchmark: each override stores the latest value
 * it gets, counts the call or does nothing, so a pass runs with no window and its last progress
 * stays readable.
 */
#pragma once
// A window-less RunView: remembers the last values, measures no font.
#include <string>

#include "transfer/upload_run.h"

namespace pelicarta::bench {

class CountingRunView : public RunView {
public:
    void showProgress(int maximum) override { max = maximum; }
    void setProgressPosition(int p) override { position = p; }
    void setProgressLabel(const std::string& text) override { label = text; }
    void hideProgress() override {}
    // Each character counts as 6 pixels, so a label of 10 characters measures 60.
    int textWidth(const std::string& text) override { return static_cast<int>(text.size()) * 6; }
    void setStateColumnWidth(int) override {}
    void percentChanged() override { ++percentChanges; }
    bool gallerySelected() override { return true; }

    int max = 0;
    int position = 0;
    std::string label;
    long percentChanges = 0;
};

}  // namespace pelicarta::bench
