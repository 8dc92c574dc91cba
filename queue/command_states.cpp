/*
 * Keeps the three command states in step with the queue: each input rewrites only the states it
 * affects, then publishes all three to the listener.
 */
#include "queue/command_states.h"

#include "queue/enabling_rules.h"

namespace pelicarta {

CommandStates::CommandStates(PhotoQueue& queue) : queue_(queue) {
    queue_.table().addObserver(this);
    // Computes remove and transfer before any listener is set, so the first setListener already
    // publishes them.
    dataChanged();
}

CommandStates::~CommandStates() { queue_.table().removeObserver(this); }

void CommandStates::setListener(Listener listener) {
    listener_ = std::move(listener);
    publish();
}

void CommandStates::selectionRuleRan(bool gallerySelected) {
    states_.include = gallerySelected;
    publish();
}

void CommandStates::runStarted() {
    runInProgress_ = true;
    states_.transfer = false;
    states_.include = false;
    publish();
}

void CommandStates::runReturned(bool gallerySelected) {
    runInProgress_ = false;
    // The run flag is already cleared here, so only the pending list decides.
    states_.transfer = !queue_.pending().empty();
    states_.include = gallerySelected;
    publish();
}

void CommandStates::dataChanged() {
    states_.remove = removeEnabled(queue_.table());
    states_.transfer = transferEnabled(queue_.pending().size(), runInProgress_);
    publish();
}

void CommandStates::publish() {
    if (listener_) listener_(states_);
}

}  // namespace pelicarta
