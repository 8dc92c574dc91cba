#include "platform/curl/curl_http_client.h"

#include <curl/curl.h>

#include <string_view>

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

// Longest sleep of a wait with a wait handler, and without one (curl wakes
// at once when a socket is ready either way).
constexpr int kTickMs = 10;
constexpr int kQuietWaitMs = 1000;

// State of one GET, reached from curl's callbacks and, through the handle's
// private pointer, from whichever loop sees it end.
struct Transfer {
    explicit Transfer(const CurlHttpSettings& s)
        : reply(s.maxHeaderBytes, s.maxBodyBytes), readTimeout(s.readTimeout) {}

    HttpReplyCollector reply;
    std::chrono::milliseconds readTimeout;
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
    CURLM* multi = nullptr;   // holds the open connections; dropped by disconnect()
    curl_slist* headers = nullptr;
    int underWay = 0;  // requests started and not ended (nested ones count)
    bool disconnectWhenIdle = false;

    ~Impl() {
        if (multi) curl_multi_cleanup(multi);
        if (share) curl_share_cleanup(share);
        curl_slist_free_all(headers);
    }

    CURLM* multiHandle();
    void configure(CURL* handle, Transfer& transfer);
    std::string perform(const HttpAddress& address, const WaitHandler& whileWaiting);
    void drive(CURLM* m);
    void closeConnections();
};

CURLM* CurlHttpClient::Impl::multiHandle() {
    if (multi) return multi;
    multi = curl_multi_init();
    if (!multi)
        throw Error("Falha interna do cliente HTTP: a requisi\xE7\xE3o n\xE3o p\xF4"
                    "de ser criada.");
    return multi;
}

void CurlHttpClient::Impl::closeConnections() {
    if (multi) curl_multi_cleanup(multi);
    multi = nullptr;
    disconnectWhenIdle = false;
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

std::string CurlHttpClient::Impl::perform(const HttpAddress& address,
                                          const WaitHandler& whileWaiting) {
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
            if (added && --impl.underWay == 0 && impl.disconnectWhenIdle) impl.closeConnections();
        }
    } request{*this, m, h};
    configure(h, transfer);
    const std::string url = address.curlUrl();
    setOption(h, CURLOPT_URL, url.c_str());
    // The request line carries the target byte for byte; curl's own form of
    // the URL would percent-encode spaces and 8-bit bytes.
    setOption(h, CURLOPT_REQUEST_TARGET, address.target.c_str());
    const CURLMcode added = curl_multi_add_handle(m, h);
    if (added != CURLM_OK)
        throw Error(std::string("Falha interna do cliente HTTP: ") + curl_multi_strerror(added));
    request.added = true;
    ++underWay;

    for (;;) {
        drive(m);
        if (transfer.done) break;
        const CURLMcode polled =
            curl_multi_poll(m, nullptr, 0, whileWaiting ? kTickMs : kQuietWaitMs, nullptr);
        if (polled != CURLM_OK)
            throw Error(std::string("Falha interna do cliente HTTP: ") +
                        curl_multi_strerror(polled));
        if (whileWaiting) whileWaiting();
        if (transfer.done) break;  // ended by a request run from the handler
    }
    const CURLcode rc = transfer.result;

    const HttpReplyCollector& reply = transfer.reply;
    if (reply.stopReason() == HttpReplyCollector::Stop::FailureStatus)
        throw HttpStatusError(reply.status(), reply.statusLine());
    // curl refuses on its own a single header line above 100 KiB.
    if (reply.stopReason() == HttpReplyCollector::Stop::HeaderTooLarge ||
        (rc == CURLE_OUT_OF_MEMORY && !reply.headersComplete()))
        throw Error("O cabe\xE7"
                    "alho da resposta do site passa de " +
                    std::to_string(settings.maxHeaderBytes) + " bytes");
    // curl refuses on its own a body whose announced length is too large.
    if (reply.stopReason() == HttpReplyCollector::Stop::BodyTooLarge ||
        rc == CURLE_FILESIZE_EXCEEDED)
        throw Error("A resposta do site passa de " + std::to_string(settings.maxBodyBytes) +
                    " bytes");
    if (transfer.readTimedOut)
        throw SocketError(SocketError::kTimedOut,
                          "Tempo esgotado: o site ficou sem mandar dados por " +
                              std::to_string((settings.readTimeout.count() + 999) / 1000) + " s");
    if (rc != CURLE_OK) {
        long osErrno = 0;
        curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
        std::rethrow_exception(curlFailure(
            rc, osErrno, transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(rc)));
    }
    if (reply.status() < 200 || reply.status() > 299)
        throw HttpStatusError(reply.status(), reply.statusLine());
    return transfer.reply.takeBody();
}

CurlHttpClient::CurlHttpClient(CurlHttpSettings settings) : impl_(std::make_unique<Impl>()) {
    initCurlOnce();
    impl_->settings = std::move(settings);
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

std::string CurlHttpClient::get(const std::string& url) { return getYielding(url, {}); }

std::string CurlHttpClient::getYielding(const std::string& url, const WaitHandler& whileWaiting) {
    const HttpAddress address = parseHttpAddress(url);
    if (isReservedInvalidHost(address.host))
        throw SocketError(SocketError::kHostNotFound,
                          "O nome do site n\xE3o foi encontrado: " + address.host);
    return impl_->perform(address, whileWaiting);
}

void CurlHttpClient::disconnect() {
    if (impl_->underWay > 0)
        impl_->disconnectWhenIdle = true;
    else
        impl_->closeConnections();
}

}  // namespace pelicarta
