#pragma once
// Small servers on 127.0.0.1 for tests of the program's network routines: an SMTP
// server with STARTTLS (and a throw-away certificate made with openssl) and a one-shot
// HTTP server. Each runs in its own thread and records what it was sent.
#include "support/testsupport.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <future>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace pemk::test {

// A self-signed certificate for 127.0.0.1 and localhost, valid for a day, in `dir`.
// False when openssl is not available.
inline bool makeThrowAwayCertificate(const QString& dir, QString& certFile, QString& keyFile)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty())
        return false;
    certFile = dir + QStringLiteral("/cert.pem");
    keyFile = dir + QStringLiteral("/key.pem");
    return runProgram(openssl,
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyFile, "-out", certFile,
                       "-days", "1", "-subj", "/CN=localhost", "-addext",
                       "subjectAltName=IP:127.0.0.1,DNS:localhost"}) == 0 &&
           QFile::exists(certFile) && QFile::exists(keyFile);
}

// One SMTP session: greeting, EHLO, STARTTLS (when offered), AUTH PLAIN, MAIL, RCPT,
// DATA, QUIT.
class SmtpTestServer {
public:
    struct Session {
        bool tls = false;
        bool authBeforeTls = false;   // credentials sent in clear
        QByteArray user, password;   // from AUTH PLAIN
        QByteArray mailFrom;
        QList<QByteArray> rcpt;
        QByteArray data;             // message as received (dot-unstuffed)
        QByteArray clearText;        // everything the client sent before TLS
        QList<QByteArray> commands;  // every line the client sent outside DATA, in order
        bool quit = false;
    };

    SmtpTestServer(QString certFile, QString keyFile, bool offerStartTls = true)
        : cert_(std::move(certFile)), key_(std::move(keyFile)), offerTls_(offerStartTls)
    {
        std::promise<quint16> ready;
        auto fut = ready.get_future();
        thread_ = std::thread([this, &ready] { run(ready); });
        port_ = fut.get();
    }
    ~SmtpTestServer()
    {
        if (thread_.joinable())
            thread_.join();
    }
    quint16 port() const { return port_; }
    // Waits for the session to end and returns it.
    Session session()
    {
        if (thread_.joinable())
            thread_.join();
        return session_;
    }

private:
    static std::optional<QByteArray> readLine(QTcpSocket& s)
    {
        while (!s.canReadLine())
            if (!s.waitForReadyRead(20000))
                return std::nullopt;
        QByteArray l = s.readLine();
        while (l.endsWith('\n') || l.endsWith('\r'))
            l.chop(1);
        return l;
    }
    static void say(QTcpSocket& s, const QByteArray& text)
    {
        s.write(text + "\r\n");
        s.waitForBytesWritten(5000);
    }

    // Hands each connection's descriptor over, so it can become a TLS socket.
    class Listener : public QTcpServer {
    public:
        qintptr fd = -1;

    protected:
        void incomingConnection(qintptr handle) override { fd = handle; }
    };

    void run(std::promise<quint16>& ready)
    {
        Listener server;
        server.listen(QHostAddress::LocalHost, 0);
        ready.set_value(server.serverPort());
        if (!server.waitForNewConnection(30000) || server.fd < 0)
            return;
        QSslSocket s;
        s.setSocketDescriptor(server.fd);
        Session& ses = session_;
        say(s, "220 localhost ESMTP test");
        while (auto line = readLine(s)) {
            if (!ses.tls)
                ses.clearText += *line + "\n";
            ses.commands << *line;
            const QByteArray up = line->toUpper();
            if (up.startsWith("EHLO") || up.startsWith("HELO")) {
                if (!ses.tls && offerTls_)
                    say(s, "250-localhost\r\n250 STARTTLS");
                else
                    say(s, "250-localhost\r\n250 AUTH PLAIN");
            } else if (up == "STARTTLS") {
                say(s, "220 ready");
                s.setLocalCertificate(cert_);
                s.setPrivateKey(key_);
                s.startServerEncryption();
                if (!s.waitForEncrypted(20000))
                    return;
                ses.tls = true;
            } else if (up.startsWith("AUTH PLAIN")) {
                QByteArray creds = line->mid(10).trimmed();
                if (creds.isEmpty()) {
                    say(s, "334 ");
                    creds = readLine(s).value_or(QByteArray());
                    ses.commands << creds;
                }
                if (!ses.tls)
                    ses.authBeforeTls = true;
                const QList<QByteArray> parts = QByteArray::fromBase64(creds).split('\0');
                if (parts.size() == 3) {
                    ses.user = parts[1];
                    ses.password = parts[2];
                }
                say(s, "235 ok");
            } else if (up.startsWith("MAIL FROM:")) {
                ses.mailFrom = line->mid(10).trimmed();
                say(s, "250 ok");
            } else if (up.startsWith("RCPT TO:")) {
                ses.rcpt << line->mid(8).trimmed();
                say(s, "250 ok");
            } else if (up == "DATA") {
                say(s, "354 go");
                while (auto d = readLine(s)) {
                    if (*d == ".")
                        break;
                    ses.data += (d->startsWith("..") ? d->mid(1) : *d) + "\r\n";
                }
                say(s, "250 queued");
            } else if (up == "QUIT") {
                ses.quit = true;
                say(s, "221 bye");
                break;
            } else {
                say(s, "502 unknown");
            }
        }
        s.disconnectFromHost();
    }

    QString cert_, key_;
    bool offerTls_;
    quint16 port_ = 0;
    std::thread thread_;
    Session session_;
};

// Answers one HTTP request with a given status and body, and records the request.
class HttpTestServer {
public:
    struct Request {
        QByteArray method, target, headers, body;
    };

    explicit HttpTestServer(QByteArray body, QByteArray contentType = "text/xml; charset=utf-8", int status = 200)
        : body_(std::move(body)), type_(std::move(contentType)), status_(status)
    {
        std::promise<quint16> ready;
        auto fut = ready.get_future();
        thread_ = std::thread([this, &ready] { run(ready); });
        port_ = fut.get();
    }
    ~HttpTestServer()
    {
        if (thread_.joinable())
            thread_.join();
    }
    quint16 port() const { return port_; }
    QString url(const QString& path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }
    Request request()
    {
        if (thread_.joinable())
            thread_.join();
        return request_;
    }

private:
    void run(std::promise<quint16>& ready)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        ready.set_value(server.serverPort());
        if (!server.waitForNewConnection(30000))
            return;
        QTcpSocket* s = server.nextPendingConnection();
        QByteArray in;
        qsizetype headerEnd = -1;
        while ((headerEnd = in.indexOf("\r\n\r\n")) < 0 && s->waitForReadyRead(20000))
            in += s->readAll();
        if (headerEnd < 0)
            return;
        const QByteArray head = in.left(headerEnd);
        qsizetype length = 0;
        for (const QByteArray& l : head.split('\n'))
            if (l.toLower().startsWith("content-length:"))
                length = l.mid(15).trimmed().toLongLong();
        while (in.size() - headerEnd - 4 < length && s->waitForReadyRead(20000))
            in += s->readAll();
        const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
        request_.method = first.value(0);
        request_.target = first.value(1);
        request_.headers = head;
        request_.body = in.mid(headerEnd + 4);
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Type: " + type_ +
                           "\r\nContent-Length: " + QByteArray::number(body_.size()) +
                           "\r\nConnection: close\r\n\r\n" + body_;
        s->write(reply);
        s->waitForBytesWritten(5000);
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState)
            s->waitForDisconnected(2000);
        delete s;
    }

    QByteArray body_, type_;
    int status_;
    quint16 port_ = 0;
    std::thread thread_;
    Request request_;
};

} // namespace pemk::test
