#pragma once
// The enabled states of the three commands that follow the queue, decided in
// this one place:
// - "Transferir": FPending has an entry and no upload run is in progress
//   (from the run's confirmation until it has returned);
// - actArqRemover ("R&emover foto(s)"): the table has a row and the current
//   row's Estado is 0 or negative (removeEnabled);
// - actArqIncFoto ("Incluir foto(s)..."): the gallery box's selection rule
//   says whether a gallery is selected; a run disables it when it starts, and
//   gives it back the selection's word when it returns. A choice in the box
//   during a run enables it again.
//
// Inputs: the queue table's change signal (followed also while QueueBusy is
// set), the selection rule of the gallery box, and the run's start and
// return. Output: the listener, called with the three states whenever one of
// them may have changed, and once when it is set. No toolkit here: a binding
// applies the states to the actions and the button.
#include <functional>

#include "queue/photo_queue.h"

namespace pelicarta {

class CommandStates : private QueueTableObserver {
public:
    struct States {
        bool transfer = false;
        bool remove = false;
        bool include = false;
        bool operator==(const States&) const = default;
    };
    using Listener = std::function<void(const States&)>;

    // Follows the queue's table until destroyed (destroy it before the queue).
    explicit CommandStates(PhotoQueue& queue);
    ~CommandStates() override;
    CommandStates(const CommandStates&) = delete;
    CommandStates& operator=(const CommandStates&) = delete;

    void setListener(Listener listener);

    // cmbAlbunsChange ran: `gallerySelected` is whether an entry is selected.
    void selectionRuleRan(bool gallerySelected);
    // The "Transferir" command was confirmed: both commands go off.
    void runStarted();
    // The run has returned, normally or not; `gallerySelected` as it stands now.
    void runReturned(bool gallerySelected);

    bool runInProgress() const { return runInProgress_; }
    const States& states() const { return states_; }

private:
    void dataChanged() override;
    void publish();

    PhotoQueue& queue_;
    States states_;
    bool runInProgress_ = false;
    Listener listener_;
};

}  // namespace pelicarta
