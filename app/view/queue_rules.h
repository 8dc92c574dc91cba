#pragma once
// The two enabling rules that follow the queue, run on every change signal of
// the queue table, also while it is busy.
#include <cstddef>

#include "queue/queue_table.h"

namespace pelicarta {

// actArqRemover: the table has a row and the current row's Estado is 0 or
// negative (no value counts as 0).
bool removeEnabled(const QueueTable& table);

// The "Transferir" button: something is pending and no upload run is in progress.
bool transferEnabled(std::size_t pendingCount, bool runInProgress);

}  // namespace pelicarta
