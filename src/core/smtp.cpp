#include "core/smtp.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUuid>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace pemk::core {

namespace {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

SmtpResult refused(const QString& why) { return {false, -1, why}; }

// A header value outside printable ASCII as one encoded word.
QByteArray headerText(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return "=?UTF-8?B?" + s.toUtf8().toBase64() + "?=";
    return s.toLatin1();
}

QByteArray angle(const QString& address) { return "<" + address.toUtf8() + ">"; }

// The Date header in the form mail expects, in English whatever the locale.
QByteArray dateHeader()
{
    const QDateTime now = QDateTime::currentDateTime();
    int offset = now.offsetFromUtc();
    const char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    return "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() +
           QString::asprintf("%c%02d%02d", sign, offset / 3600, offset % 3600 / 60).toLatin1();
}

QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

QByteArray quoted(const QString& name)
{
    QByteArray out = name.toUtf8();
    out.replace("\\", "\\\\").replace("\"", "\\\"");
    return "\"" + out + "\"";
}

struct Attachment {
    QString name;
    QByteArray bytes;
};

// The message as sent: headers, then the text (UTF-8, CR LF line ends, base64) alone or,
// with attachments, as the first part of a multipart/mixed body.
QByteArray compose(const SmtpMessage& m, const std::vector<Attachment>& attachments)
{
    QByteArray out = dateHeader() + "\r\n";
    out += "From: " + angle(m.from) + "\r\n";
    if (!m.to.isEmpty())
        out += "To: " + m.to.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    if (!m.cc.isEmpty())
        out += "Cc: " + m.cc.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    out += "Subject: " + headerText(m.subject) + "\r\n";
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@pemk>\r\n";
    out += "MIME-Version: 1.0\r\n";
    const QByteArray text = QString(m.body).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                .replace(u'\n', QStringLiteral("\r\n")).toUtf8();
    const QByteArray textPart = "Content-Type: text/plain; charset=UTF-8\r\n"
                                "Content-Transfer-Encoding: base64\r\n\r\n" + base64Lines(text);
    if (attachments.empty())
        return out + textPart;
    const QByteArray boundary = "=_pemk_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + textPart;
    for (const Attachment& a : attachments) {
        out += "--" + boundary + "\r\nContent-Type: application/octet-stream\r\n"
               "Content-Disposition: attachment; filename=" + quoted(a.name) + "\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n";
        out += base64Lines(a.bytes);
    }
    return out + "--" + boundary + "--\r\n";
}

struct Payload {
    QByteArray data;
    qsizetype pos = 0;
};

size_t readPayload(char* buffer, size_t size, size_t items, void* user)
{
    auto* p = static_cast<Payload*>(user);
    const size_t n = std::min(size * items, static_cast<size_t>(p->data.size() - p->pos));
    std::memcpy(buffer, p->data.constData() + p->pos, n);
    p->pos += static_cast<qsizetype>(n);
    return n;
}

struct SList {
    curl_slist* list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void add(const QByteArray& s) { list = curl_slist_append(list, s.constData()); }
};

} // namespace

bool isSafeHeaderText(const QString& text)
{
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')) && !text.contains(QChar(0));
}

SmtpResult sendMail(const SmtpServer& server, const QString& account, const QString& password,
                    const SmtpMessage& message)
{
    // Refusals before anything is sent.
    if (server.host.isEmpty() || server.port <= 0 || server.port > 65535 || !isSafeHeaderText(server.host) ||
        server.host.contains(QLatin1Char('/')))
        return refused(QStringLiteral("servidor de e-mail não configurado"));
    if (!isSafeHeaderText(account) || !isSafeHeaderText(password))
        return refused(QStringLiteral("conta ou senha com quebra de linha"));
    if (!isSafeHeaderText(message.subject))
        return refused(QStringLiteral("assunto com quebra de linha"));
    QStringList everyone;
    for (const QStringList* list : {&message.to, &message.cc, &message.bcc})
        for (const QString& a : *list) {
            if (!isSafeHeaderText(a) || a.contains(QLatin1Char('<')) || a.contains(QLatin1Char('>')))
                return refused(QStringLiteral("endereço inválido: ") + QString(a).replace(QLatin1Char('\r'), ' ').replace(QLatin1Char('\n'), ' '));
            everyone << a;
        }
    if (!isSafeHeaderText(message.from) || message.from.isEmpty() || message.from.contains(QLatin1Char('<')) ||
        message.from.contains(QLatin1Char('>')))
        return refused(QStringLiteral("remetente inválido"));
    if (everyone.isEmpty())
        return refused(QStringLiteral("nenhum destinatário"));
    std::vector<Attachment> attachments;
    for (const QString& path : message.attachments) {
        const QFileInfo fi(path);
        if (!isSafeHeaderText(fi.fileName()))
            return refused(QStringLiteral("nome de anexo com quebra de linha"));
        QFile f(path);
        if (!fi.isFile() || !f.open(QIODevice::ReadOnly))
            return refused(QStringLiteral("anexo não pode ser lido: ") + fi.fileName());
        attachments.push_back({fi.fileName(), f.readAll()});
    }

    globalInit();
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return refused(QStringLiteral("não foi possível iniciar o envio"));
    CURL* c = curl.get();
    char errbuf[CURL_ERROR_SIZE] = {};
    const char* scheme = server.implicitTls ? "smtps" : "smtp";
    const QByteArray url = QByteArray(scheme) + "://" + server.host.toUtf8() + ":" + QByteArray::number(server.port);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, scheme);
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray ca = QFile::encodeName(server.caFile);
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(server.timeoutSeconds));
    QByteArray user = account.toUtf8(), pass = password.toUtf8();
    if (!user.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    }
    const QByteArray from = angle(message.from);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    SList rcpt;
    for (const QString& a : everyone)
        rcpt.add(angle(a));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.list);
    Payload payload{compose(message, attachments)};
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(c, CURLOPT_READDATA, &payload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);

    const CURLcode rc = curl_easy_perform(c);
    SmtpResult result{rc == CURLE_OK, rc == CURLE_OK ? 0 : static_cast<int>(rc), {}};
    if (rc != CURLE_OK) {
        long response = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response);
        result.error = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(curl_easy_strerror(rc));
        if (response > 0)
            result.error += QStringLiteral(" (%1)").arg(response);
    }
    user.fill('\0');
    pass.fill('\0');
    return result;
}

} // namespace pemk::core
