/*
 * Pure checks on the table, counts and key flags; none of them changes any state.
 */
#include "queue/enabling_rules.h"

namespace pelicarta {

bool removeEnabled(const QueueTable& table) {
    if (table.rowCount() == 0 || table.current() < 0) return false;
    // A row without an Estado is judged as if it were stWaiting.
    return table.row(table.current()).Estado.value_or(stWaiting) <= 0;
}

bool transferEnabled(std::size_t pendingCount, bool runInProgress) {
    return pendingCount > 0 && !runInProgress;
}

bool deleteKeyRunsRemove(const GridKeyDown& key, bool removeIsEnabled) {
    return key.isDelete && !key.shift && !key.ctrl && !key.alt && !key.mouseButton &&
           removeIsEnabled;
}

}  // namespace pelicarta
