/*
 * Binds the gallery catalogue to the gallery bar and the list action. A catalogue change either
 * refreshes the bar's entries, or refreshes its selection and tells the handler set by
 * onSelectionRule. The action starts a reload that finishes later through a callback. While the
 * load is under way, loading_ and the busy pointer are set. Completion, a synchronous throw and
 * cancelLoad each clear them through loadEnded, which does so at most once.
 */
#include "app/gallery_binding.h"

#include <QAction>

#include "app/guarded.h"
#include "app/window/gallery_bar.h"
#include "platform/errors.h"

namespace pelicarta {

GalleryBinding::GalleryBinding(GalleryBar& bar, QAction* actGetList, Needs needs)
    : bar_(bar), needs_(std::move(needs)) {
    catalogue_.setListener([this](GalleryCatalogue::Change change) {
        if (change == GalleryCatalogue::Change::Entries) {
            bar_.showEntries(catalogue_.items(), catalogue_.selectedIndex());
            return;
        }
        bar_.showSelection(catalogue_.selectedIndex(), catalogue_.labelText());
        // ruleRan_ is empty until onSelectionRule has been called.
        if (ruleRan_) ruleRan_(catalogue_.includeEnabled());
    });
    bar_.bindListAction(actGetList);
    connect(actGetList, &QAction::triggered, this,
            [this] { guarded(needs_.ui, [this] { actGetListExecute(); }); });
    // Every choice of the user runs the selection rule, also a choice of the
    // entry already selected (during a run it enables "Incluir foto(s)..."
    // again).
    bar_.onChosen(
        [this](int index) { guarded(needs_.ui, [this, index] { catalogue_.select(index); }); });
}

GalleryBinding::~GalleryBinding() { cancelLoad(); }

void GalleryBinding::onSelectionRule(std::function<void(bool)> ruleRan) {
    ruleRan_ = std::move(ruleRan);
}

void GalleryBinding::actGetListExecute() {
    if (loading_) return;
    loading_ = true;
    needs_.ui.setBusyCursor(true);
    try {
        catalogue_.reload(needs_.http, needs_.ui, needs_.listUrl(),
                          [this](std::exception_ptr failure) {
                              loadEnded();
                              // The callback runs after the click's own guard has returned, so the
                              // failure is rethrown inside a new guard to reach the error box.
                              if (failure)
                                  guarded(needs_.ui, [&] { std::rethrow_exception(failure); });
                          });
    } catch (...) {
        // Without this, a synchronous throw from reload would leave loading_ set, so later clicks
        // would be ignored and the pointer would stay busy.
        loadEnded();
        throw;
    }
}

void GalleryBinding::cancelLoad() {
    if (!loading_) return;
    catalogue_.cancelReload();
    loadEnded();
}

void GalleryBinding::loadEnded() {
    if (!loading_) return;
    loading_ = false;
    needs_.ui.setBusyCursor(false);
}

}  // namespace pelicarta
