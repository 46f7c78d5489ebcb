#pragma once
// A one-connection SMTP server on 127.0.0.1 for the mail tests, run on its own thread
// (the sender blocks while it talks). It offers STARTTLS with a throw-away certificate
// or, without one, speaks plain text only, takes any login, and keeps every line the
// client sent and the message data.
#include "support/testsupport.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace pemk::test {

// A self-signed certificate for 127.0.0.1 made by openssl in dir: cert.pem, key.pem.
inline bool makeThrowAwayCertificate(const TempDir& dir)
{
    return runProgram(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                       "-keyout", dir.file("key.pem"), "-out", dir.file("cert.pem"), "-days", "2", "-subj",
                       "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}) == 0;
}

class SmtpTestServer {
public:
    // certDir empty: no STARTTLS offered.
    explicit SmtpTestServer(QString certDir = {}) : certDir_(std::move(certDir))
    {
        std::promise<quint16> ready;
        auto port = ready.get_future();
        thread_ = std::thread([this, p = std::move(ready)]() mutable { run(p); });
        port_ = port.get();
    }
    ~SmtpTestServer() { finish(); }

    quint16 port() const { return port_; }
    // Waits for the session to end; then the lines and data are complete.
    void finish()
    {
        if (thread_.joinable())
            thread_.join();
    }
    const std::vector<QByteArray>& lines() const { return lines_; }
    const QByteArray& data() const { return data_; }
    // Every byte the client sent, TLS records excepted (what a listener on the wire
    // would read as plain text), and the decrypted lines.
    const QByteArray& everything() const { return all_; }

private:
    class Server : public QTcpServer {
    protected:
        void incomingConnection(qintptr d) override
        {
            auto* s = new QSslSocket(this);
            s->setSocketDescriptor(d);
            addPendingConnection(s);
        }
    };

    void run(std::promise<quint16>& ready)
    {
        Server server;
        server.listen(QHostAddress::LocalHost, 0);
        ready.set_value(server.serverPort());
        if (!server.waitForNewConnection(30000))
            return;
        auto* sock = static_cast<QSslSocket*>(server.nextPendingConnection());
        const auto send = [&](const QByteArray& s) {
            sock->write(s);
            sock->waitForBytesWritten(5000);
        };
        const auto readLine = [&]() -> QByteArray {
            while (!sock->canReadLine())
                if (!sock->waitForReadyRead(15000))
                    return {};
            QByteArray l = sock->readLine();
            all_ += l;
            return l;
        };
        const bool tls = !certDir_.isEmpty();
        send("220 test ESMTP\r\n");
        for (;;) {
            QByteArray line = readLine();
            if (line.isEmpty())
                break;
            line.chop(line.endsWith("\r\n") ? 2 : 1);
            lines_.push_back(line);
            const QByteArray verb = line.left(line.indexOf(' ') < 0 ? line.size() : line.indexOf(' ')).toUpper();
            if (verb == "EHLO" || verb == "HELO") {
                if (tls && !sock->isEncrypted())
                    send("250-test\r\n250-STARTTLS\r\n250 SIZE 1000000\r\n");
                else
                    send("250-test\r\n250 AUTH PLAIN LOGIN\r\n");
            } else if (verb == "STARTTLS" && tls) {
                send("220 go ahead\r\n");
                QFile c(certDir_ + "/cert.pem"), k(certDir_ + "/key.pem");
                c.open(QIODevice::ReadOnly);
                k.open(QIODevice::ReadOnly);
                sock->setLocalCertificate(QSslCertificate(c.readAll()));
                sock->setPrivateKey(QSslKey(k.readAll(), QSsl::Ec));
                sock->startServerEncryption();
                if (!sock->waitForEncrypted(15000))
                    break;
            } else if (verb == "AUTH") {
                const QList<QByteArray> words = line.split(' ');
                if (words.value(1).toUpper() == "LOGIN") {
                    send("334 VXNlcm5hbWU6\r\n");
                    lines_.push_back(chopped(readLine()));
                    send("334 UGFzc3dvcmQ6\r\n");
                    lines_.push_back(chopped(readLine()));
                } else if (words.size() < 3) {
                    send("334 \r\n");
                    lines_.push_back(chopped(readLine()));
                }
                send("235 ok\r\n");
            } else if (verb == "DATA") {
                send("354 go on\r\n");
                for (;;) {
                    const QByteArray d = readLine();
                    if (d.isEmpty() || d == ".\r\n")
                        break;
                    data_ += d;
                }
                send("250 queued\r\n");
            } else if (verb == "QUIT") {
                send("221 bye\r\n");
                break;
            } else {
                send("250 ok\r\n");
            }
        }
        sock->disconnectFromHost();
    }

    static QByteArray chopped(QByteArray l)
    {
        while (l.endsWith('\n') || l.endsWith('\r'))
            l.chop(1);
        return l;
    }

    QString certDir_;
    std::thread thread_;
    quint16 port_ = 0;
    std::vector<QByteArray> lines_;
    QByteArray data_, all_;
};

} // namespace pemk::test
