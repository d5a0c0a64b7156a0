/*
 * Serves fixed HTTP answers on a localhost port the system picks, for tests that need a server.
 * Answer sets the status, the body and whether a Content-Length header is sent; every request
 * whose header is complete is counted and, unless silent_ is set, answered once, after which the
 * connection is closed. Accepted sockets are parented to the server, so they are deleted along
 * with it.
 */
#include "LoopbackHttpServer.h"

#include <QTcpSocket>

namespace kx::test {

LoopbackHttpServer::LoopbackHttpServer() {
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Serve(socket); });
        }
    });
}

QUrl LoopbackHttpServer::Address(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path));
}

void LoopbackHttpServer::Answer(int status, QByteArray body, bool announceLength) {
    status_ = status;
    body_ = std::move(body);
    announceLength_ = announceLength;
}

// Answers once the request's header is complete; without a length the body
// ends when the connection closes.
void LoopbackHttpServer::Serve(QTcpSocket* socket) {
    // Peeks without consuming up to 64 KiB, so a header split over several readyRead signals waits
    // for its blank line; a header whose end lies beyond that window is never answered.
    if (!socket->peek(1 << 16).contains("\r\n\r\n"))
        return;
    socket->readAll();
    ++requests_;
    if (silent_)
        return;
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status_) + " X\r\n";
    answer += "Content-Type: text/plain\r\nConnection: close\r\n";
    if (announceLength_)
        answer += "Content-Length: " + QByteArray::number(body_.size()) + "\r\n";
    answer += "\r\n" + body_;
    socket->write(answer);
    socket->disconnectFromHost();
}

} // namespace kx::test
