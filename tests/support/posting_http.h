#pragma once
// The asynchronous GET for HTTP doubles: start() runs the double's get() at a
// later turn of the loop and hands its body, or what it threw, to `done`;
// cancel() drops a request not answered yet. Starts and cancels are logged.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "platform/http_client.h"

namespace pelicarta::test {

class PostingHttpClient : public HttpClient {
public:
    explicit PostingHttpClient(EventLoop& loop) : loop_(loop) {}
    ~PostingHttpClient() override { *alive_ = false; }

    RequestId start(const std::string& url, Done done) override;
    void cancel(RequestId id) override;

    // Requests started and neither answered nor cancelled.
    std::size_t underWay() const { return underWay_.size(); }
    std::vector<RequestId> cancelled;

private:
    EventLoop& loop_;
    RequestId last_ = 0;
    std::set<RequestId> underWay_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pelicarta::test
