// A small HTTP server on 127.0.0.1 for the update check: it answers every
// request with the status and body it was given, or never answers at all.
#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

namespace kx::test {

class LoopbackHttpServer : public QTcpServer {
public:
    LoopbackHttpServer();

    QUrl Address(const QString& path = QStringLiteral("/ziviza/kestrix_pu.txt")) const;
    void Answer(int status, QByteArray body, bool announceLength = true);
    void NeverAnswer() { silent_ = true; }
    int Requests() const { return requests_; }

private:
    void Serve(QTcpSocket* socket);

    int status_ = 200;
    QByteArray body_;
    bool announceLength_ = true;
    bool silent_ = false;
    int requests_ = 0;
};

} // namespace kx::test
