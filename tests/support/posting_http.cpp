/*
 * Defers each GET to a task posted on the loop, which calls get() and hands done either the body
 * or the thrown exception.
 */
#include "tests/support/posting_http.h"

namespace pelicarta::test {

HttpClient::RequestId PostingHttpClient::start(const std::string& url, Done done) {
    const RequestId id = ++last_;
    underWay_.insert(id);
    loop_.post([this, alive = alive_, id, url, done = std::move(done)] {
        // Skips when the client has been destroyed (alive_ set false) or cancel() has already
        // erased the id.
        if (!*alive || underWay_.erase(id) == 0) return;
        HttpOutcome outcome;
        try {
            outcome.body = get(url);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        done(outcome);
    });
    return id;
}

void PostingHttpClient::cancel(RequestId id) {
    if (underWay_.erase(id) > 0) cancelled.push_back(id);
}

}  // namespace pelicarta::test
