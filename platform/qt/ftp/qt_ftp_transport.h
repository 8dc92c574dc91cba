#pragma once
// FtpTransport over Qt sockets, used in blocking mode (the waitFor* calls),
// which poll only these sockets and never run the event loop.
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

#include "platform/ftp/ftp_transport.h"

namespace pelicarta {

class QtFtpTransport : public FtpTransport {
public:
    QtFtpTransport() = default;
    ~QtFtpTransport() override;

    void open(const std::string& host, std::uint16_t port, int timeoutMs) override;
    bool isOpen() override;
    void close() override;
    void send(std::string_view bytes, int timeoutMs) override;
    std::string receive(int timeoutMs) override;

    FtpDataAddress listen() override;
    DataWait acceptData(int timeoutMs) override;
    void sendData(std::string_view bytes, int timeoutMs) override;
    void finishData(int timeoutMs) override;
    void abortData() override;

private:
    bool takePendingConnection();

    std::unique_ptr<QTcpSocket> control_;
    std::unique_ptr<QTcpServer> listener_;
    std::unique_ptr<QTcpSocket> data_;
    QHostAddress peer_;
};

}  // namespace pelicarta
