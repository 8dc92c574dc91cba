#include "queue/photo_queue.h"

#include <algorithm>
#include <exception>

#include "platform/errors.h"
#include "queue/photo_extension.h"
#include "queue/queue_busy_guard.h"

namespace pelicarta {

PhotoQueue::PhotoQueue(Ui& ui, QueueHost& host) : ui_(ui), host_(host) {}

template <typename Ready>
bool PhotoQueue::waitUntil(Ready ready) {
    for (int round = 0; !ready(); ++round) {
        if (round == kMaxWaitRounds) return false;
        ui_.processEvents();
    }
    return true;
}

void PhotoQueue::AddFile(const std::string& path, std::int32_t gallery) {
    if (!hasAcceptedPhotoExtension(path)) return;
    // The Id is taken before the wait: an add that runs during the wait takes
    // the next one, so no Id is ever handed out twice.
    const std::int32_t id = ++lastId_;
    waitUntil([this] { return !table_.busy(); });
    table_.append({id, path, gallery, stWaiting, std::string()});
    pending_.push_back({path, id});
    // After the entry is in place, so the enabling rules see it.
    table_.refresh();
}

void PhotoQueue::sortIgnoringCase(std::vector<std::string>& paths) {
    std::stable_sort(paths.begin(), paths.end(),
                     [this](const std::string& a, const std::string& b) {
                         return host_.compareIgnoringCase(a, b) < 0;
                     });
}

void PhotoQueue::dropFiles(std::vector<std::string> paths) {
    if (!host_.selectedGallery()) {
        showPlainMessage(ui_, kNoGalleryText);
        return;
    }
    for (std::string& path : paths) {
        if (path.size() > QueueTable::kArquivoWidth) path.resize(QueueTable::kArquivoWidth);
    }
    sortIgnoringCase(paths);
    addSorted(paths, true);
}

void PhotoQueue::addChosenFiles(std::vector<std::string> paths, const std::string& fileName) {
    // The command is disabled while no gallery is selected; should a choice
    // still arrive then, it is refused as a drop would be.
    if (!host_.selectedGallery()) {
        showPlainMessage(ui_, kNoGalleryText);
        return;
    }
    if (paths.empty()) paths.push_back(fileName);
    sortIgnoringCase(paths);
    addSorted(paths, false);
}

void PhotoQueue::addSorted(const std::vector<std::string>& paths, bool dropped) {
    for (const std::string& path : paths) {
        if (dropped && host_.running()) continue;
        const std::optional<std::int32_t> gallery = host_.selectedGallery();
        if (!gallery) continue;
        // AddFile skips a name without a photo's extension silently; nothing
        // else is looked at: a file that is not a photo fails at its turn.
        AddFile(path, *gallery);
    }
}

void PhotoQueue::Remove() {
    if (table_.rowCount() == 0) return;
    if (!confirm(ui_, kRemoveQuestion, kRemoveCaption)) return;
    // A row still being edited means the edit is further down this same stack.
    if (!waitUntil([this] { return !table_.editing(); })) return;
    if (table_.rowCount() == 0) return;
    if (table_.markedCount() == 0) {
        table_.remove(table_.current());
        return;
    }
    removeMarked();
}

void PhotoQueue::removeMarked() {
    const std::vector<std::int32_t> ids = table_.markedIds();
    QueueBusyGuard busy(table_);
    try {
        for (const std::int32_t id : ids) {
            int index = table_.findById(id);
            if (index < 0) continue;
            table_.setCurrent(index);
            index = table_.findById(id);  // the move's observers ran meanwhile
            if (index >= 0 && table_.row(index).Estado.value_or(stWaiting) <= 0)
                table_.remove(index);
        }
    } catch (const std::exception&) {
        // An error ends the pass at that row; the rows deleted so far stay deleted.
    } catch (const Abort&) {
    }
}

void PhotoQueue::Clear() {
    if (!confirm(ui_, kClearQuestion, kClearCaption)) return;
    if (!waitUntil([this] { return !table_.editing(); })) return;
    pending_.clear();
    table_.close();
    table_.open();
}

bool PhotoQueue::popFrontIf(std::int32_t id) {
    if (pending_.empty() || pending_.front().id != id) return false;
    pending_.pop_front();
    return true;
}

}  // namespace pelicarta
