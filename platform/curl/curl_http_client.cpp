#include "platform/curl/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string_view>
#include <vector>

#include "platform/curl/curl_failure.h"
#include "platform/curl/http_address.h"
#include "platform/curl/http_reply_collector.h"

namespace pelicarta {
namespace {

using Clock = std::chrono::steady_clock;

void initCurlOnce() {
    // A function-local static runs once even with several threads.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK)
        throw Error(std::string("Falha interna do cliente HTTP: ") + curl_easy_strerror(init));
}

// Longest sleep of a blocking get()'s wait (curl wakes at once when a socket
// is ready).
constexpr int kQuietWaitMs = 1000;

// State of one GET, reached from curl's callbacks and, through the handle's
// private pointer, from whichever loop sees it end.
struct Transfer {
    explicit Transfer(const CurlHttpSettings& s)
        : reply(s.maxHeaderBytes, s.maxBodyBytes), readTimeout(s.readTimeout) {}

    HttpReplyCollector reply;
    std::chrono::milliseconds readTimeout;
    HttpClient::RequestId id = 0;  // requests of start() only
    Clock::time_point lastByte = Clock::now();
    bool requestSent = false;
    bool readTimedOut = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    char errorText[CURL_ERROR_SIZE] = {};
};

size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* t = static_cast<Transfer*>(context);
    t->lastByte = Clock::now();
    return t->reply.headerLine(std::string_view(data, size * count)) ? size * count : 0;
}

size_t onBody(char* data, size_t size, size_t count, void* context) {
    auto* t = static_cast<Transfer*>(context);
    t->lastByte = Clock::now();
    return t->reply.bodyBytes(std::string_view(data, size * count)) ? size * count : 0;
}

int onRequestReady(void* context, char*, char*, int, int) {
    auto* t = static_cast<Transfer*>(context);
    t->requestSent = true;
    t->lastByte = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// curl has no time-out per read; its progress calls (at least about once a
// second, also while nothing arrives) stand in for one.
int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(context);
    if (t->requestSent && Clock::now() - t->lastByte > t->readTimeout) {
        t->readTimedOut = true;
        return 1;
    }
    return 0;
}

template <typename T>
void setOption(CURL* easy, CURLoption option, T value) {
    const CURLcode rc = curl_easy_setopt(easy, option, value);
    if (rc != CURLE_OK)
        throw Error(std::string("Falha interna do cliente HTTP: ") + curl_easy_strerror(rc));
}

}  // namespace

struct CurlHttpClient::Impl {
    CurlHttpSettings settings;
    CURLSH* share = nullptr;  // holds the cookies across connections and disconnect()
    CURLM* multi = nullptr;   // the connections of get(); dropped by disconnect()
    curl_slist* headers = nullptr;
    int underWay = 0;  // requests started and not ended, of both kinds (nested ones count)
    bool disconnectWhenIdle = false;

    // The requests of start(), on the loop.
    struct Started {
        explicit Started(const CurlHttpSettings& s) : transfer(s) {}
        Transfer transfer;
        CURL* easy = nullptr;  // none: failed before it was sent, its failure is posted
        Done done;
        std::exception_ptr early;
        EventLoop::Id readTimer = 0;
    };
    EventLoop* loop = nullptr;
    CURLM* loopMulti = nullptr;  // the connections of start(); dropped by disconnect()
    std::map<RequestId, std::unique_ptr<Started>> started;
    std::map<curl_socket_t, EventLoop::Id> watches;
    EventLoop::Id curlTimer = 0;
    RequestId lastId = 0;
    // Tasks posted to the loop may come after the client is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ~Impl();

    CURLM* multiHandle();
    CURLM* loopMultiHandle();
    void configure(CURL* handle, Transfer& transfer);
    void setTarget(CURL* handle, const HttpAddress& address);
    std::exception_ptr failureOf(const Transfer& transfer, CURL* handle) const;
    std::string perform(const HttpAddress& address);
    void drive(CURLM* m);
    void requestEnded();
    void closeConnections();
    void closeLoopConnections();

    void send(Started& request, const HttpAddress& address);
    void failLater(RequestId id);
    void armReadTimer(RequestId id, std::chrono::milliseconds after);
    void readTimerFired(RequestId id);
    void release(Started& request);
    void finish(RequestId id);
    // curl's socket and timer callbacks (CURLMOPT_SOCKETFUNCTION, CURLMOPT_TIMERFUNCTION).
    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* context, void*);
    static int onTimer(CURLM* multi, long ms, void* context);
    void watchSocket(curl_socket_t socket, int what);
    void setCurlTimer(long ms);
    void socketAction(curl_socket_t socket, int events);
};

int CurlHttpClient::Impl::onSocket(CURL*, curl_socket_t socket, int what, void* context, void*) {
    static_cast<Impl*>(context)->watchSocket(socket, what);
    return 0;
}

int CurlHttpClient::Impl::onTimer(CURLM*, long ms, void* context) {
    static_cast<Impl*>(context)->setCurlTimer(ms);
    return 0;
}

CurlHttpClient::Impl::~Impl() {
    *alive = false;
    for (auto& [id, request] : started) {
        if (request->readTimer) loop->stopTimer(request->readTimer);
        if (request->easy) {
            curl_multi_remove_handle(loopMulti, request->easy);
            curl_easy_cleanup(request->easy);
        }
    }
    started.clear();
    closeLoopConnections();
    if (multi) curl_multi_cleanup(multi);
    if (share) curl_share_cleanup(share);
    curl_slist_free_all(headers);
}

CURLM* CurlHttpClient::Impl::multiHandle() {
    if (multi) return multi;
    multi = curl_multi_init();
    if (!multi)
        throw Error("Falha interna do cliente HTTP: a requisi\xE7\xE3o n\xE3o p\xF4"
                    "de ser criada.");
    return multi;
}

CURLM* CurlHttpClient::Impl::loopMultiHandle() {
    if (loopMulti) return loopMulti;
    CURLM* m = curl_multi_init();
    if (!m || curl_multi_setopt(m, CURLMOPT_SOCKETFUNCTION, onSocket) != CURLM_OK ||
        curl_multi_setopt(m, CURLMOPT_SOCKETDATA, this) != CURLM_OK ||
        curl_multi_setopt(m, CURLMOPT_TIMERFUNCTION, onTimer) != CURLM_OK ||
        curl_multi_setopt(m, CURLMOPT_TIMERDATA, this) != CURLM_OK) {
        if (m) curl_multi_cleanup(m);
        throw Error("Falha interna do cliente HTTP: a requisi\xE7\xE3o n\xE3o p\xF4"
                    "de ser criada.");
    }
    loopMulti = m;
    return loopMulti;
}

void CurlHttpClient::Impl::requestEnded() {
    if (--underWay == 0 && disconnectWhenIdle) closeConnections();
}

void CurlHttpClient::Impl::closeConnections() {
    if (multi) curl_multi_cleanup(multi);
    multi = nullptr;
    closeLoopConnections();
    disconnectWhenIdle = false;
}

// curl may hand back its sockets and timer while it cleans up; whatever it
// leaves is dropped here, so that no watch outlives its socket.
void CurlHttpClient::Impl::closeLoopConnections() {
    if (loopMulti) curl_multi_cleanup(loopMulti);
    loopMulti = nullptr;
    for (const auto& [socket, id] : watches) loop->unwatch(id);
    watches.clear();
    if (curlTimer) loop->stopTimer(curlTimer);
    curlTimer = 0;
}

void CurlHttpClient::Impl::configure(CURL* h, Transfer& transfer) {
    setOption(h, CURLOPT_SHARE, share);
    setOption(h, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
    setOption(h, CURLOPT_NOSIGNAL, 1L);
    setOption(h, CURLOPT_ERRORBUFFER, transfer.errorText);
    setOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
    setOption(h, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(h, CURLOPT_PROXY, "");  // never a proxy from the environment
    setOption(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    setOption(h, CURLOPT_PATH_AS_IS, 1L);
    setOption(h, CURLOPT_HTTPGET, 1L);
    setOption(h, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    setOption(h, CURLOPT_HTTPHEADER, headers);
    setOption(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connectTimeout.count()));
    setOption(h, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.totalTimeout.count()));
    setOption(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBodyBytes));
    setOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) setOption(h, CURLOPT_CAINFO, settings.caFile.c_str());
    setOption(h, CURLOPT_HEADERFUNCTION, onHeader);
    setOption(h, CURLOPT_WRITEFUNCTION, onBody);
    setOption(h, CURLOPT_PREREQFUNCTION, onRequestReady);
    setOption(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    setOption(h, CURLOPT_NOPROGRESS, 0L);
    setOption(h, CURLOPT_HEADERDATA, &transfer);
    setOption(h, CURLOPT_WRITEDATA, &transfer);
    setOption(h, CURLOPT_PREREQDATA, &transfer);
    setOption(h, CURLOPT_XFERINFODATA, &transfer);
    setOption(h, CURLOPT_PRIVATE, static_cast<void*>(&transfer));
}

// One turn of every request on the multi handle; each one that ended is
// marked on its own Transfer, whichever call is waiting for it.
void CurlHttpClient::Impl::drive(CURLM* m) {
    int running = 0;
    const CURLMcode rc = curl_multi_perform(m, &running);
    if (rc != CURLM_OK)
        throw Error(std::string("Falha interna do cliente HTTP: ") + curl_multi_strerror(rc));
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        void* data = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &data);
        auto* ended = static_cast<Transfer*>(data);
        ended->done = true;
        ended->result = message->data.result;
    }
}

void CurlHttpClient::Impl::setTarget(CURL* h, const HttpAddress& address) {
    const std::string url = address.curlUrl();
    setOption(h, CURLOPT_URL, url.c_str());
    // The request line carries the target byte for byte; curl's own form of
    // the URL would percent-encode spaces and 8-bit bytes.
    setOption(h, CURLOPT_REQUEST_TARGET, address.target.c_str());
}

// What get() throws for an ended transfer; none for a 2xx reply.
std::exception_ptr CurlHttpClient::Impl::failureOf(const Transfer& transfer, CURL* h) const {
    const CURLcode rc = transfer.result;
    const HttpReplyCollector& reply = transfer.reply;
    if (reply.stopReason() == HttpReplyCollector::Stop::FailureStatus)
        return std::make_exception_ptr(HttpStatusError(reply.status(), reply.statusLine()));
    // curl refuses on its own a single header line above 100 KiB.
    if (reply.stopReason() == HttpReplyCollector::Stop::HeaderTooLarge ||
        (rc == CURLE_OUT_OF_MEMORY && !reply.headersComplete()))
        return std::make_exception_ptr(Error("O cabe\xE7"
                                             "alho da resposta do site passa de " +
                                             std::to_string(settings.maxHeaderBytes) + " bytes"));
    // curl refuses on its own a body whose announced length is too large.
    if (reply.stopReason() == HttpReplyCollector::Stop::BodyTooLarge ||
        rc == CURLE_FILESIZE_EXCEEDED)
        return std::make_exception_ptr(Error("A resposta do site passa de " +
                                             std::to_string(settings.maxBodyBytes) + " bytes"));
    if (transfer.readTimedOut)
        return std::make_exception_ptr(
            SocketError(SocketError::kTimedOut,
                        "Tempo esgotado: o site ficou sem mandar dados por " +
                            std::to_string((settings.readTimeout.count() + 999) / 1000) + " s"));
    if (rc != CURLE_OK) {
        long osErrno = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
        return curlFailure(rc, osErrno,
                           transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(rc));
    }
    if (reply.status() < 200 || reply.status() > 299)
        return std::make_exception_ptr(HttpStatusError(reply.status(), reply.statusLine()));
    return nullptr;
}

std::string CurlHttpClient::Impl::perform(const HttpAddress& address) {
    CURLM* m = multiHandle();
    Transfer transfer(settings);
    CURL* h = curl_easy_init();
    if (!h)
        throw Error("Falha interna do cliente HTTP: a requisi\xE7\xE3o n\xE3o p\xF4"
                    "de ser criada.");
    // Removing an unfinished request closes its connection: a wait handler
    // that throws leaves nothing half-read behind.
    struct Request {
        Impl& impl;
        CURLM* multi;
        CURL* easy;
        bool added = false;
        ~Request() {
            if (added) curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            if (added) impl.requestEnded();
        }
    } request{*this, m, h};
    configure(h, transfer);
    setTarget(h, address);
    const CURLMcode added = curl_multi_add_handle(m, h);
    if (added != CURLM_OK)
        throw Error(std::string("Falha interna do cliente HTTP: ") + curl_multi_strerror(added));
    request.added = true;
    ++underWay;

    for (;;) {
        drive(m);
        if (transfer.done) break;
        const CURLMcode polled =
            curl_multi_poll(m, nullptr, 0, kQuietWaitMs, nullptr);
        if (polled != CURLM_OK)
            throw Error(std::string("Falha interna do cliente HTTP: ") +
                        curl_multi_strerror(polled));
        if (transfer.done) break;  // ended by a request run from the handler
    }
    if (const std::exception_ptr failure = failureOf(transfer, h)) std::rethrow_exception(failure);
    return transfer.reply.takeBody();
}

// The request goes on the loop's multi handle; curl asks for its first turn
// through the timer, so nothing of it runs inside start().
void CurlHttpClient::Impl::send(Started& request, const HttpAddress& address) {
    CURLM* m = loopMultiHandle();
    CURL* h = curl_easy_init();
    if (!h)
        throw Error("Falha interna do cliente HTTP: a requisi\xE7\xE3o n\xE3o p\xF4"
                    "de ser criada.");
    try {
        configure(h, request.transfer);
        setTarget(h, address);
    } catch (...) {
        curl_easy_cleanup(h);
        throw;
    }
    const CURLMcode added = curl_multi_add_handle(m, h);
    if (added != CURLM_OK) {
        curl_easy_cleanup(h);
        throw Error(std::string("Falha interna do cliente HTTP: ") + curl_multi_strerror(added));
    }
    request.easy = h;
    ++underWay;
    armReadTimer(request.transfer.id, settings.readTimeout);
}

void CurlHttpClient::Impl::failLater(RequestId id) {
    loop->post([this, alive = alive, id] {
        if (!*alive) return;
        const auto it = started.find(id);
        if (it == started.end()) return;  // cancelled meanwhile
        finish(id);
    });
}

// curl's own time-outs cover the connection and the whole request; the time
// without a byte from the server is watched here, since curl only looks at it
// when something else wakes the transfer.
void CurlHttpClient::Impl::armReadTimer(RequestId id, std::chrono::milliseconds after) {
    const auto it = started.find(id);
    if (it == started.end()) return;
    const long long ms = std::clamp<long long>(after.count() + 1, 1, INT_MAX);
    it->second->readTimer =
        loop->startTimer(static_cast<int>(ms), [this, id] { readTimerFired(id); });
}

void CurlHttpClient::Impl::readTimerFired(RequestId id) {
    const auto it = started.find(id);
    if (it == started.end()) return;
    Transfer& transfer = it->second->transfer;
    it->second->readTimer = 0;
    if (!transfer.requestSent) {
        armReadTimer(id, settings.readTimeout);
        return;
    }
    const auto quiet =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - transfer.lastByte);
    if (quiet < settings.readTimeout) {
        armReadTimer(id, settings.readTimeout - quiet);
        return;
    }
    transfer.readTimedOut = true;
    finish(id);
}

// Removing an unfinished request closes its connection.
void CurlHttpClient::Impl::release(Started& request) {
    if (request.readTimer) loop->stopTimer(request.readTimer);
    request.readTimer = 0;
    if (!request.easy) return;
    curl_multi_remove_handle(loopMulti, request.easy);
    curl_easy_cleanup(request.easy);
    request.easy = nullptr;
    requestEnded();
}

// The request leaves the client before its `done` runs: `done` may start,
// cancel or disconnect, or end the client.
void CurlHttpClient::Impl::finish(RequestId id) {
    const auto it = started.find(id);
    if (it == started.end()) return;
    std::unique_ptr<Started> request = std::move(it->second);
    started.erase(it);
    HttpOutcome outcome;
    outcome.error = request->early ? request->early : failureOf(request->transfer, request->easy);
    if (!outcome.error) outcome.body = request->transfer.reply.takeBody();
    release(*request);
    const Done done = std::move(request->done);
    request.reset();
    if (done) done(outcome);
}

void CurlHttpClient::Impl::watchSocket(curl_socket_t socket, int what) {
    const auto it = watches.find(socket);
    if (it != watches.end()) {
        loop->unwatch(it->second);
        watches.erase(it);
    }
    if (what == CURL_POLL_REMOVE) return;
    int events = 0;
    if (what & CURL_POLL_IN) events |= EventLoop::kReadable;
    if (what & CURL_POLL_OUT) events |= EventLoop::kWritable;
    if (events == 0) return;
    watches[socket] = loop->watch(socket, events, [this, socket](int ready) {
        int flags = 0;
        if (ready & EventLoop::kReadable) flags |= CURL_CSELECT_IN;
        if (ready & EventLoop::kWritable) flags |= CURL_CSELECT_OUT;
        socketAction(socket, flags);
    });
}

void CurlHttpClient::Impl::setCurlTimer(long ms) {
    if (curlTimer) loop->stopTimer(curlTimer);
    curlTimer = 0;
    if (ms < 0) return;
    curlTimer = loop->startTimer(static_cast<int>(std::min<long>(ms, INT_MAX)), [this] {
        curlTimer = 0;
        socketAction(CURL_SOCKET_TIMEOUT, 0);
    });
}

// One step of curl for a socket (or for its timer); the requests that ended
// in it are finished one by one afterwards, outside curl, each only if an
// earlier one's `done` left it (and the client) alive.
void CurlHttpClient::Impl::socketAction(curl_socket_t socket, int events) {
    if (!loopMulti) return;
    int running = 0;
    curl_multi_socket_action(loopMulti, socket, events, &running);
    std::vector<RequestId> ended;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(loopMulti, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        void* data = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &data);
        auto* transfer = static_cast<Transfer*>(data);
        transfer->done = true;
        transfer->result = message->data.result;
        ended.push_back(transfer->id);
    }
    const std::shared_ptr<bool> stillAlive = alive;
    for (const RequestId id : ended) {
        if (!*stillAlive) return;
        finish(id);
    }
}

CurlHttpClient::CurlHttpClient(CurlHttpSettings settings, EventLoop* loop)
    : impl_(std::make_unique<Impl>()) {
    initCurlOnce();
    impl_->settings = std::move(settings);
    impl_->loop = loop;
    impl_->share = curl_share_init();
    if (!impl_->share ||
        curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK)
        throw Error("Falha interna do cliente HTTP: o guarda de cookies n\xE3o p\xF4"
                    "de ser criado.");
    for (const char* header : {"Accept: text/html, */*", "Content-Type: text/html"}) {
        curl_slist* grown = curl_slist_append(impl_->headers, header);
        if (!grown) throw Error("Falha interna do cliente HTTP: falta mem\xF3ria.");
        impl_->headers = grown;
    }
}

CurlHttpClient::~CurlHttpClient() = default;

HttpClient::RequestId CurlHttpClient::start(const std::string& url, Done done) {
    if (!impl_->loop) return HttpClient::start(url, std::move(done));
    const RequestId id = ++impl_->lastId;
    auto request = std::make_unique<Impl::Started>(impl_->settings);
    Impl::Started& r = *request;
    r.transfer.id = id;
    r.done = std::move(done);
    impl_->started.emplace(id, std::move(request));
    // Every failure, even one found before anything is sent, comes through
    // `done` like the others.
    try {
        const HttpAddress address = parseHttpAddress(url);
        if (isReservedInvalidHost(address.host))
            throw SocketError(SocketError::kHostNotFound,
                              "O nome do site n\xE3o foi encontrado: " + address.host);
        impl_->send(r, address);
    } catch (...) {
        r.early = std::current_exception();
        impl_->failLater(id);
    }
    return id;
}

void CurlHttpClient::cancel(RequestId id) {
    const auto it = impl_->started.find(id);
    if (it == impl_->started.end()) return;
    std::unique_ptr<Impl::Started> request = std::move(it->second);
    impl_->started.erase(it);
    impl_->release(*request);
}

std::string CurlHttpClient::get(const std::string& url) {
    const HttpAddress address = parseHttpAddress(url);
    if (isReservedInvalidHost(address.host))
        throw SocketError(SocketError::kHostNotFound,
                          "O nome do site n\xE3o foi encontrado: " + address.host);
    return impl_->perform(address);
}

void CurlHttpClient::disconnect() {
    if (impl_->underWay > 0)
        impl_->disconnectWhenIdle = true;
    else
        impl_->closeConnections();
}

}  // namespace pelicarta
