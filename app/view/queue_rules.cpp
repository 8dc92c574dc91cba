/*
 * Decides whether removing the current row and starting a transfer are allowed, from the table and
 * the run's state.
 */
#include "app/view/queue_rules.h"

namespace pelicarta {

bool removeEnabled(const QueueTable& table) {
    if (!table.isOpen() || table.rowCount() == 0) return false;
    const int current = table.current();
    // A cursor outside the rows disables removal, as does an Estado above 0.
    if (current < 0 || current >= table.rowCount()) return false;
    return table.row(current).Estado.value_or(0) <= 0;
}

bool transferEnabled(std::size_t pendingCount, bool runInProgress) {
    return pendingCount > 0 && !runInProgress;
}

}  // namespace pelicarta
