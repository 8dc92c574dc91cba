#pragma once
// The rules that enable the queue's commands, shared by the window and tests.
// They run on every change signal of the queue table, also while QueueBusy is
// set.
#include <cstddef>

#include "queue/queue_table.h"

namespace pelicarta {

// actArqRemover: the table has a row and the current row's Estado is 0 or
// negative (no value counts as 0).
bool removeEnabled(const QueueTable& table);

// "Transferir": FPending has an entry and no upload run is in progress (from
// the run's confirmation until TransferFiles has returned).
bool transferEnabled(std::size_t pendingCount, bool runInProgress);

// A key that went down in the grid.
struct GridKeyDown {
    bool isDelete = false;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool mouseButton = false;
};

// Whether the key runs the remove command: Delete alone, while the command is
// enabled.
bool deleteKeyRunsRemove(const GridKeyDown& key, bool removeIsEnabled);

}  // namespace pelicarta
