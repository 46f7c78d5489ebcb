#pragma once
// Sending one e-mail through an SMTP server with libcurl; the invoice e-mail and the
// e-mail composer both send through here.
//
// The account logs in only over TLS: implicit TLS ("smtps", the usual port 465) or
// STARTTLS, which is then required: a server that does not offer it is left before the
// account or its password is sent. The server's certificate and host name are verified
// against the system's certificate store, or against the given CA file. A subject, an
// address or an attachment's name holding CR, LF or NUL is refused before anything is
// sent, so no value can add a header or a command of its own. The password is handed to
// libcurl only; nothing of the exchange is logged and no error text holds it.
#include <QString>
#include <QStringList>

namespace pemk::core {

struct SmtpServer {
    QString host;
    int port = 25;
    bool implicitTls = false;   // TLS from the first byte; otherwise STARTTLS
    QString caFile;             // certificates to trust instead of the system's; empty: the system's
    int timeoutSeconds = 120;   // the whole exchange, connection included
};

struct SmtpMessage {
    QString from;               // the sender's address
    QStringList to, cc, bcc;    // addresses; Bcc never appears in the headers
    QString subject;
    QString body;               // plain text, sent as UTF-8 in base64
    QStringList attachments;    // file paths
};

struct SmtpResult {
    bool ok = false;
    int code = 0;               // libcurl's error code; -1 for a refusal made here
    QString error;              // what went wrong, without any secret
};

// Checks the message (line breaks, recipients, attachments) and sends it to every
// address of `to`, `cc` and `bcc`, logging in as `account` when it is not empty.
SmtpResult sendMail(const SmtpServer& server, const QString& account, const QString& password,
                    const SmtpMessage& message);

// Whether a header value (subject, address, file name) is safe to send: no CR, LF or NUL.
bool isSafeHeaderText(const QString& text);

} // namespace pemk::core
