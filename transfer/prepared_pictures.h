#pragma once
// The pictures an upload run has prepared, by the Id of their queue row, so
// that a look at a row's photo (the preview) can decode a small prepared
// picture instead of the whole source.
//
// Contract: the run publishes an entry's prepared photo and thumbnail once it
// has taken the preparation's result and the files carry their final local
// names; it withdraws an entry when the entry's files are discarded, when the
// entry is no longer pending or its row is gone, and everything when the run
// ends. An entry names files that existed when it was published; they may be
// deleted at any moment after (once the entry's store ends), so a reader that
// opens them, on whatever thread, must be ready to find them gone and fall
// back to the source. The registry itself is used on one thread only.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pelicarta {

struct PreparedPicture {
    std::string source;  // the queued file the pictures were made from
    std::string photo;
    std::string thumb;
    bool operator==(const PreparedPicture&) const = default;
};

class PreparedPictures {
public:
    void publish(std::int32_t id, PreparedPicture picture) { pictures_[id] = std::move(picture); }
    void withdraw(std::int32_t id) { pictures_.erase(id); }
    void clear() { pictures_.clear(); }

    std::optional<PreparedPicture> find(std::int32_t id) const {
        const auto it = pictures_.find(id);
        if (it == pictures_.end()) return std::nullopt;
        return it->second;
    }
    // The Ids published now, in increasing order.
    std::vector<std::int32_t> ids() const {
        std::vector<std::int32_t> out;
        for (const auto& entry : pictures_) out.push_back(entry.first);
        return out;
    }
    bool empty() const { return pictures_.empty(); }

private:
    std::map<std::int32_t, PreparedPicture> pictures_;
};

}  // namespace pelicarta
