#pragma once
// Sending one e-mail over SMTP with libcurl: STARTTLS on the submission port or TLS
// from the start ("smtps"), login with the account's user and password, the server's
// certificate checked. Nothing of the exchange is logged; error texts never hold the
// password.
#include <QString>
#include <QStringList>

namespace pemk::core {

struct SmtpAccount {
    QString host;
    int port = 587;
    enum class Security { StartTls, ImplicitTls } security = Security::StartTls;
    QString user;      // login; empty: no login
    QString password;
    // A file of certificates to trust in place of the system's (tests, private servers).
    QString caFile;
    int timeoutSeconds = 60;
};

struct MailMessage {
    QString from;         // sender address
    QString fromName;     // optional display name
    QStringList to;
    QStringList cc;
    QString subject;
    QString body;         // plain text, sent as UTF-8
    QString html;         // optional HTML alternative
};

struct SmtpResult {
    bool ok = false;
    QString error;  // why the mail was not sent (no secrets)
};

// The message as sent: headers and a UTF-8 body in base64 (CR LF line ends). Header
// values are cleaned of line breaks, so no value can add a header of its own.
QByteArray composeMail(const MailMessage& m);

// Sends the message to every address of `to` and `cc`. The login is made only inside
// TLS; a server without STARTTLS is refused.
SmtpResult sendMail(const SmtpAccount& account, const MailMessage& message);

} // namespace pemk::core
