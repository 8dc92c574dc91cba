#pragma once
// Holds QueueBusy set for a pass over many rows and clears it however the
// pass ends, so that an error can never leave AddFile waiting on the flag.
#include "queue/queue_table.h"

namespace pelicarta {

class QueueBusyGuard {
public:
    explicit QueueBusyGuard(QueueTable& table) : table_(table) { table_.setBusy(true); }
    ~QueueBusyGuard() { table_.setBusy(false); }
    QueueBusyGuard(const QueueBusyGuard&) = delete;
    QueueBusyGuard& operator=(const QueueBusyGuard&) = delete;

private:
    QueueTable& table_;
};

}  // namespace pelicarta
