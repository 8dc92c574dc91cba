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
//
// While an entry's preparation is under way the run marks it as preparing,
// so that a reader can wait for its pictures instead of decoding the source
// meanwhile; the mark ends with the entry's publication or its withdrawal,
// and the listener hears of every entry whose mark or pictures end.
#include <cstdint>
#include <functional>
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
    using Listener = std::function<void(std::int32_t id)>;
    // Called on the registry's thread, from within the run: it may note the
    // change, not act on it there.
    void setListener(Listener listener) { listener_ = std::move(listener); }

    void preparing(std::int32_t id, std::string source) { preparing_[id] = std::move(source); }
    void publish(std::int32_t id, PreparedPicture picture) {
        preparing_.erase(id);
        pictures_[id] = std::move(picture);
        changed(id);
    }
    void withdraw(std::int32_t id) {
        if (preparing_.erase(id) + pictures_.erase(id) > 0) changed(id);
    }
    void clear() {
        std::vector<std::int32_t> ended;
        for (const auto& entry : preparing_) ended.push_back(entry.first);
        for (const auto& entry : pictures_) ended.push_back(entry.first);
        preparing_.clear();
        pictures_.clear();
        for (std::int32_t id : ended) changed(id);
    }

    // Whether the entry's pictures are being made from `source` now.
    bool isPreparing(std::int32_t id, const std::string& source) const {
        const auto it = preparing_.find(id);
        return it != preparing_.end() && it->second == source;
    }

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
    bool empty() const { return pictures_.empty() && preparing_.empty(); }

private:
    void changed(std::int32_t id) const {
        if (listener_) listener_(id);
    }

    std::map<std::int32_t, PreparedPicture> pictures_;
    std::map<std::int32_t, std::string> preparing_;  // Id -> source
    Listener listener_;
};

}  // namespace pelicarta
