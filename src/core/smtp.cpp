#include "core/smtp.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace pemk::core {

namespace {

QString oneLine(QString s)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    s.replace(breaks, QStringLiteral(" "));
    return s.trimmed();
}

// RFC 2047 encoded-word when the text is not plain ASCII.
QByteArray headerText(const QString& text)
{
    const QString clean = oneLine(text);
    bool ascii = true;
    for (QChar c : clean)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            ascii = false;
    if (ascii)
        return clean.toLatin1();
    return "=?UTF-8?B?" + clean.toUtf8().toBase64() + "?=";
}

// An address as it may stand in a header and in MAIL FROM / RCPT TO.
QByteArray address(const QString& a)
{
    QString s = oneLine(a);
    s.remove(u'<');
    s.remove(u'>');
    return s.toUtf8();
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

QByteArray addressList(const QStringList& list)
{
    QByteArrayList out;
    for (const QString& a : list)
        out << address(a);
    return out.join(", ");
}

struct Payload {
    QByteArray data;
    qsizetype pos = 0;
};

size_t readPayload(char* buffer, size_t size, size_t items, void* user)
{
    auto* p = static_cast<Payload*>(user);
    const size_t room = size * items;
    const size_t left = static_cast<size_t>(p->data.size() - p->pos);
    const size_t n = std::min(room, left);
    std::memcpy(buffer, p->data.constData() + p->pos, n);
    p->pos += static_cast<qsizetype>(n);
    return n;
}

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

QByteArray composeMail(const MailMessage& m)
{
    QByteArray out;
    out += "Date: " + QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss t")).toLatin1() + "\r\n";
    out += "From: ";
    if (!m.fromName.trimmed().isEmpty())
        out += headerText(m.fromName) + " ";
    out += "<" + address(m.from) + ">\r\n";
    out += "To: " + addressList(m.to) + "\r\n";
    if (!m.cc.isEmpty())
        out += "Cc: " + addressList(m.cc) + "\r\n";
    out += "Subject: " + headerText(m.subject) + "\r\n";
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@pemk>\r\n";
    out += "MIME-Version: 1.0\r\n";
    const QByteArray text = QString(m.body).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                .replace(u'\n', QStringLiteral("\r\n")).toUtf8();
    if (m.html.isEmpty()) {
        out += "Content-Type: text/plain; charset=UTF-8\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += base64Lines(text);
        return out;
    }
    const QByteArray boundary = "=_pemk_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    out += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    out += base64Lines(text);
    out += "--" + boundary + "\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    out += base64Lines(m.html.toUtf8());
    out += "--" + boundary + "--\r\n";
    return out;
}

SmtpResult sendMail(const SmtpAccount& account, const MailMessage& message)
{
    SmtpResult result;
    if (account.host.trimmed().isEmpty() || message.from.trimmed().isEmpty() ||
        (message.to.isEmpty() && message.cc.isEmpty())) {
        result.error = QStringLiteral("incomplete message or account");
        return result;
    }
    globalInit();
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = QStringLiteral("libcurl could not start");
        return result;
    }
    const bool implicit = account.security == SmtpAccount::Security::ImplicitTls;
    const QByteArray url = QByteArray(implicit ? "smtps://" : "smtp://") + oneLine(account.host).toUtf8() + ":" +
                           QByteArray::number(account.port);
    const QByteArray user = account.user.toUtf8();
    QByteArray password = account.password.toUtf8();
    const QByteArray from = "<" + address(message.from) + ">";
    const QByteArray ca = account.caFile.toLocal8Bit();
    Payload payload{composeMail(message)};

    curl_slist* rcpt = nullptr;
    for (const QStringList* list : {&message.to, &message.cc})
        for (const QString& a : *list)
            rcpt = curl_slist_append(rcpt, ("<" + address(a) + ">").constData());

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, implicit ? "smtps" : "smtp");
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &payload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(account.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);

    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        result.ok = true;
    } else {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        result.error = QString::fromUtf8(curl_easy_strerror(rc));
        if (code > 0)
            result.error += QStringLiteral(" (%1)").arg(code);
    }
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    password.fill('\0');
    return result;
}

} // namespace pemk::core
