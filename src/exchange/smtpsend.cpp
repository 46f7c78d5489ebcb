/*
 * Sends one plain-text mail with file attachments over SMTP through libcurl and reports the
 * outcome as an SmtpResult of success, a code and a text. sendMail first refuses bad input without
 * any network traffic: an unset server, line breaks in any header text, angle brackets in
 * addresses, no recipients, or unreadable attachments. It then builds the envelope (sender and
 * every recipient), the header list and a MIME body, and performs the transfer. Refusals carry
 * code -1, and transfer failures carry the libcurl code.
 */
#include "exchange/smtpsend.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace pemk::exchange {

namespace {

// curl_global_init must run before any easy handle exists and only once per process, so
// std::call_once guards it even when several threads send at the same time.
void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The code -1 keeps refusals apart from libcurl's own codes, which start at 0.
SmtpResult refused(const QString& why) { return {false, -1, why}; }

// Treats any code point above 126 as needing encoding.
bool isAscii(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 126)
            return false;
    return true;
}

// A header value outside ASCII as one encoded word.
QByteArray headerText(const QString& s)
{
    if (isAscii(s))
        return s.toLatin1();
    return "=?UTF-8?B?" + s.toUtf8().toBase64() + "?=";
}

QByteArray angle(const QString& address) { return "<" + address.toUtf8() + ">"; }

// Owns a libcurl string list and frees the whole chain when it goes out of scope, so every early
// return from sendMail releases the recipient and header lists.
struct SList {
    curl_slist* list = nullptr;
    ~SList() { curl_slist_free_all(list); }
    void add(const QByteArray& s) { list = curl_slist_append(list, s.constData()); }
};

// The Date header in the form mail expects, in English whatever the locale.
QByteArray dateHeader()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The offset is in seconds and is split into hours and minutes. For example, -10800 gives the
    // sign '-', 10800 / 3600 = 3 and 10800 % 3600 / 60 = 0, so the header ends in "-0300".
    int offset = now.offsetFromUtc();
    const char sign = offset < 0 ? '-' : '+';
    offset = offset < 0 ? -offset : offset;
    // The C locale keeps the day and month names in English, as mail headers need, whatever the
    // user's locale is.
    return "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1() +
           QString::asprintf("%c%02d%02d", sign, offset / 3600, offset % 3600 / 60).toLatin1();
}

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
    // Blind copies join the envelope recipients here but are never written to a header, so the
    // other recipients do not see them.
    QStringList everyone;
    for (const QStringList* list : {&message.to, &message.cc, &message.bcc})
        for (const QString& a : *list) {
            // Angle brackets are refused because angle() wraps each address in them for the
            // envelope, and a second pair would change the command sent.
            if (!isSafeHeaderText(a) || a.contains(QLatin1Char('<')) || a.contains(QLatin1Char('>')))
                return refused(QStringLiteral("endereço inválido: ") + QString(a).replace(QLatin1Char('\r'), ' ').replace(QLatin1Char('\n'), ' '));
            everyone << a;
        }
    if (!isSafeHeaderText(message.from) || message.from.isEmpty() || message.from.contains(QLatin1Char('<')) ||
        message.from.contains(QLatin1Char('>')))
        return refused(QStringLiteral("remetente inválido"));
    if (everyone.isEmpty())
        return refused(QStringLiteral("nenhum destinatário"));
    // Attachments are checked before any connection is opened, so a missing file costs no login.
    for (const QString& path : message.attachments) {
        const QFileInfo fi(path);
        if (!isSafeHeaderText(fi.fileName()))
            return refused(QStringLiteral("nome de anexo com quebra de linha"));
        if (!fi.isFile() || !fi.isReadable())
            return refused(QStringLiteral("anexo não pode ser lido: ") + fi.fileName());
    }

    globalInit();
    // The custom deleter runs curl_easy_cleanup on every return path from here on.
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return refused(QStringLiteral("não foi possível iniciar o envio"));
    CURL* c = curl.get();
    // libcurl writes a detailed message into this buffer on failure, so it has to stay alive until
    // curl_easy_perform returns.
    char errbuf[CURL_ERROR_SIZE] = {};
    const QByteArray url = (server.implicitTls ? "smtps://" : "smtp://") + server.host.toUtf8() + ":" +
                           QByteArray::number(server.port);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray ca = QFile::encodeName(server.caFile);
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(server.timeoutSeconds));
    const QByteArray user = account.toUtf8(), pass = password.toUtf8();
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, pass.constData());
    const QByteArray from = angle(message.from);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    SList rcpt;
    for (const QString& a : everyone)
        rcpt.add(angle(a));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.list);

    SList headers;
    headers.add(dateHeader());
    headers.add("From: " + from);
    if (!message.to.isEmpty())
        headers.add("To: " + message.to.join(QStringLiteral(", ")).toUtf8());
    if (!message.cc.isEmpty())
        headers.add("Cc: " + message.cc.join(QStringLiteral(", ")).toUtf8());
    headers.add("Subject: " + headerText(message.subject));
    // For SMTP, libcurl takes the message headers from this option, and the MIME post adds its own
    // content headers after them.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);

    std::unique_ptr<curl_mime, void (*)(curl_mime*)> mime(curl_mime_init(c), curl_mime_free);
    curl_mimepart* text = curl_mime_addpart(mime.get());
    const QByteArray body = message.body.toUtf8();
    curl_mime_data(text, body.constData(), static_cast<size_t>(body.size()));
    curl_mime_type(text, "text/plain; charset=UTF-8");
    // Quoted-printable keeps a UTF-8 body 7-bit clean, and attachments use base64 because their
    // content is arbitrary bytes.
    curl_mime_encoder(text, "quoted-printable");
    for (const QString& path : message.attachments) {
        curl_mimepart* part = curl_mime_addpart(mime.get());
        const QByteArray native = QFile::encodeName(path);
        const QByteArray name = QFileInfo(path).fileName().toUtf8();
        // A file that disappears or becomes unreadable after the earlier check is caught here,
        // before anything has been sent.
        if (curl_mime_filedata(part, native.constData()) != CURLE_OK)
            return refused(QStringLiteral("anexo não pode ser lido: ") + QFileInfo(path).fileName());
        curl_mime_filename(part, name.constData());
        curl_mime_type(part, "application/octet-stream");
        curl_mime_encoder(part, "base64");
    }
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // libcurl's buffered message is preferred because it is usually more specific than the
        // generic text for the code.
        const QString detail = errbuf[0] ? QString::fromUtf8(errbuf) : QString::fromUtf8(curl_easy_strerror(rc));
        return {false, static_cast<int>(rc), detail};
    }
    return {true, 0, {}};
}

} // namespace pemk::exchange
