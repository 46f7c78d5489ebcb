/*
 * Reaches outside services and programs: a postal code lookup shown in a dialog, a credit check
 * posted as a SOAP request, invoice mail over SMTP, a geocoded map page, detached programs,
 * synthetic key events, and a state registration check in an outside library. Service addresses,
 * accounts and passwords come from netHooks().setting, and URLs and files open through its
 * openUrl, so with no hooks installed every setting reads empty and nothing opens. Each HTTP call
 * goes through http(), which blocks in a local event loop until the reply finishes or the time
 * limit aborts it.
 */
#include "core/webservices.h"

#include "base/settings.h"
#include "core/netcheck.h"
#include "core/outsidelib.h"
#include "core/smtp.h"
#include "kit/dialog.h"
#include "kit/messages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QXmlStreamReader>

#include <optional>

namespace pemk::core {

namespace {

const QString kAttention = QStringLiteral("Atenção");

QString setting(const char* key)
{
    auto& h = netHooks();
    // Every value except the SMTP password in ENVIA_MAIL is read here, trimmed; a missing hook
    // gives an empty text, which callers treat as not configured.
    return h.setting ? h.setting(QString::fromLatin1(key)).trimmed() : QString();
}

bool openUrl(const QUrl& url)
{
    auto& h = netHooks();
    // False when no hook is installed or the hook reports failure; several callers ignore the
    // result.
    return h.openUrl && h.openUrl(url);
}

struct HttpAnswer {
    bool ok = false;
    QByteArray body;
    QString error;
};

// One request, waited for (with the requests' time limit).
HttpAnswer http(QNetworkRequest request, const QByteArray* postBody = nullptr)
{
    HttpAnswer out;
    // The same limit serves twice: as Qt's transfer timeout, which counts inactivity, and as the
    // single-shot timer, which caps the whole request.
    const int timeout = netHooks().requestTimeoutMs;
    QNetworkAccessManager manager;
    request.setTransferTimeout(timeout);
    QNetworkReply* reply = postBody ? manager.post(request, *postBody) : manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    // Aborting makes the reply emit finished, which quits the loop, so the wait ends even when the
    // server stalls.
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer.start(timeout);
    // A reply that has already finished would not signal again, so exec is skipped instead of
    // waiting forever; user input stays queued during the wait.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();
    // The body is read even on failure, so a service's error page still comes back, with the
    // reply's error text beside it.
    out.ok = reply->error() == QNetworkReply::NoError;
    out.error = reply->errorString();
    out.body = reply->readAll();
    // The reply is freed before the manager on the stack goes out of scope.
    delete reply;
    return out;
}

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    // Only "localhost" and literal loopback addresses count; any other host name gives a null
    // QHostAddress, which is not loopback.
    return host == QStringLiteral("localhost") || QHostAddress(host).isLoopback();
}

} // namespace

// ---- postal code ----

PostalAddress parsePostalAnswer(const QByteArray& xml)
{
    PostalAddress a;
    QXmlStreamReader r(xml);
    // Every start element is examined at any depth: a name that occurs twice keeps the text of the
    // last one, and unknown names are skipped.
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = r.name().toString();
        QString* slot = name == u"resultado"         ? &a.resultado
                        : name == u"resultado_txt"   ? &a.resultado_txt
                        : name == u"uf"              ? &a.uf
                        : name == u"cidade"          ? &a.cidade
                        : name == u"tipo_logradouro" ? &a.tipo_logradouro
                        : name == u"logradouro"      ? &a.logradouro
                        : name == u"bairro"          ? &a.bairro
                                                     : nullptr;
        if (slot)
            *slot = r.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
    }
    return a;
}

namespace {

// "DLG_RETORNO_CONSULTA_CEP": the answer's fields, read only, and "&Ok".
void showPostalAddress(const QString& cep, PostalAddress a)
{
    // The address arrives by value, so the read-only fields bind to this copy, which lives as long
    // as the dialog.
    kit::Dialog dlg(QStringLiteral("Consulta CEP: ") + cep, 420, 230);
    const struct {
        const char* caption;
        QString* value;
    } rows[] = {{"Resultado", &a.resultado},   {"Situação", &a.resultado_txt},
                {"UF", &a.uf},                 {"Cidade", &a.cidade},
                {"Tipo", &a.tipo_logradouro},  {"Logradouro", &a.logradouro},
                {"Bairro", &a.bairro}};
    int y = 10;
    for (const auto& r : rows) {
        dlg.say(y + 2, 10, QString::fromUtf8(r.caption));
        kit::Get& g = dlg.get(y, 100, kit::bind(*r.value, 60), QString(), 300, 14);
        g.readOnly = true;
        g.setName(QString::fromUtf8(r.caption));
        // Seven rows, 24 pixels apart, with the Ok button below the last one.
        y += 24;
    }
    dlg.okButton(y + 5, 180);
    dlg.exec();
}

} // namespace

bool CONSULTARCEP(const QString& cepTyped)
{
    QString cep = cepTyped.trimmed();
    // "12345-678" becomes "12345678"; anything other than exactly eight digits is rejected before
    // any request is made.
    cep.remove(u'-');
    bool digits = cep.size() == 8;
    for (QChar c : cep)
        digits = digits && c.isDigit();
    if (!digits) {
        kit::MsgInfo(QStringLiteral("Cep Inválido"), kAttention);
        return false;
    }
    QUrl url(setting(webkeys::PostalCodeUrl));
    if (url.isEmpty() || !url.isValid()) {
        kit::MsgStop(QStringLiteral("Erro na conexão: ") + QStringLiteral("endereço do serviço não configurado"), kAttention);
        return false;
    }
    QUrlQuery q(url);
    // The items are added to the query of the configured address, so its own parameters are kept.
    q.addQueryItem(QStringLiteral("cep"), cep);
    q.addQueryItem(QStringLiteral("formato"), QStringLiteral("xml"));
    url.setQuery(q);
    const HttpAnswer answer = http(QNetworkRequest(url));
    if (!answer.ok) {
        kit::MsgStop(QStringLiteral("Erro na conexão: ") + answer.error, kAttention);
        return false;
    }
    if (answer.body.trimmed().isEmpty()) {
        kit::MsgInfo(QStringLiteral("Ocorreu um Erro Inesperado , Envie outro CEP"), QStringLiteral("Tente Novamente"));
        return false;
    }
    // Any non-empty answer is shown as parsed, even one whose resultado reports the code as not
    // found; true only means the dialog was shown.
    showPostalAddress(cep, parsePostalAnswer(answer.body));
    return true;
}

// ---- credit check ----

QByteArray creditCheckRequest(const QString& account, const QString& password, const QString& document)
{
    // Each value is escaped with toHtmlEscaped, so "<", ">", "&" or quotes in the account,
    // password or document cannot break the envelope.
    const auto esc = [](const QString& s) { return s.toHtmlEscaped().toUtf8(); };
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><ConsultaSimplesSERASA>"
           "<usuario>" + esc(account) + "</usuario>"
           "<senha>" + esc(password) + "</senha>"
           "<documento>" + esc(document) + "</documento>"
           "</ConsultaSimplesSERASA></soap:Body></soap:Envelope>";
}

void CONSULTA_CPFCNPJ_WEB(const QString& document)
{
    const QUrl url(setting(webkeys::CreditCheckUrl));
    if (url.isEmpty() || !url.isValid()) {
        qDebug().noquote() << "credit check: no service address configured";
        return;
    }
    // The account and password travel in the body, so they are sent only over HTTPS or to this
    // machine.
    if (url.scheme() != QStringLiteral("https") && !isLoopback(url)) {
        qDebug().noquote() << "credit check: not sent, the service address is not HTTPS";
        return;
    }
    QString doc = document.trimmed();
    // "123.456.789-09" is sent as "12345678909"; only dots, slashes and hyphens are removed.
    doc.remove(u'.');
    doc.remove(u'/');
    doc.remove(u'-');
    const QByteArray body =
        creditCheckRequest(setting(webkeys::CreditCheckAccount), setting(webkeys::CreditCheckPassword), doc);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
    request.setRawHeader("SOAPAction", "\"ConsultaSimplesSERASA\"");
    const HttpAnswer answer = http(request, &body);
    // The answer goes only to the debug output; nothing is shown to the user and nothing is
    // returned.
    if (!answer.ok)
        qDebug().noquote() << "credit check failed:" << answer.error;
    else
        qDebug().noquote() << QString::fromUtf8(answer.body);
}

void CONSULTA_CPFCNPJ_WEB2(const QString& document) { CONSULTA_CPFCNPJ_WEB(document); }

void TELA_DADOS()
{
    // Fourteen blanks give the field its width; CONSULTA_CPFCNPJ_WEB trims them before sending.
    QString document(14, u' ');
    kit::Dialog dlg(QStringLiteral("Consulta CPF/CNPJ"), 330, 110);
    dlg.say(22, 10, QStringLiteral("CPF/CNPJ:"));
    dlg.get(20, 90, kit::bind(document, 14), QStringLiteral("@!"), 120, 14).setName(QStringLiteral("documento"));
    // The callback reads the bound string by reference, so each click sends what is typed at that
    // moment, and the dialog stays open for more queries.
    dlg.button(60, 90, QStringLiteral("&Consultar"), 70, 17, [&] { CONSULTA_CPFCNPJ_WEB(document); });
    dlg.cancelButton(60, 180);
    dlg.exec();
}

// ---- invoice e-mail ----

bool CONFIG_MAIL()
{
    const QString aviso = QStringLiteral("Aviso");
    // The checks run in this order and stop at the first missing value, so at most one message
    // shows; a port that is not a positive number, such as "abc", counts as missing.
    if (setting(webkeys::SmtpHost).isEmpty()) {
        kit::MsgInfo(QStringLiteral("Servidor SMTP Não Informado"), aviso);
        return false;
    }
    if (setting(webkeys::SmtpPort).toInt() <= 0) {
        kit::MsgInfo(QStringLiteral("Porta SMTP Não Informada"), aviso);
        return false;
    }
    if (setting(webkeys::SmtpSender).isEmpty()) {
        kit::MsgInfo(QStringLiteral("E-mail do Remetente Não Informado"), aviso);
        return false;
    }
    if (setting(webkeys::SmtpPassword).isEmpty()) {
        kit::MsgInfo(QStringLiteral("Senha do E-mail do Remetente Não Informada"), aviso);
        return false;
    }
    return true;
}

bool ENVIA_MAIL(const InvoiceMail& mail)
{
    if (!CONFIG_MAIL())
        return false;
    SmtpServer server;
    server.host = setting(webkeys::SmtpHost);
    server.port = setting(webkeys::SmtpPort).toInt();
    // Implicit TLS is used only when the security setting is "ssl" in any letter case; any other
    // value, or none, leaves it off.
    server.implicitTls = setting(webkeys::SmtpSecurity).compare(QStringLiteral("ssl"), Qt::CaseInsensitive) == 0;
    server.caFile = setting(webkeys::SmtpCaFile);
    server.timeoutSeconds = 60;
    const QString user = setting(webkeys::SmtpSender);
    // The password is read without setting(), so leading or trailing blanks that belong to it are
    // kept.
    const QString password =
        netHooks().setting ? netHooks().setting(QString::fromLatin1(webkeys::SmtpPassword)) : QString();
    SmtpMessage m;
    m.from = user;
    m.to = {mail.to.trimmed()};
    // The invoice's subject goes on one line (a break could not add a header: the sender
    // refuses it).
    m.subject = QString(mail.subject).replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" ")).trimmed();
    // The body is only the invoice's link.
    m.body = mail.link;
    const SmtpResult r = sendMail(server, user, password, m);
    if (!r.ok)
        kit::MsgStop(QStringLiteral("E-mail não enviado: ") + r.error, QStringLiteral("Aviso"));
    return r.ok;
}

// ---- browser, map, programs, keys, media ----

bool INTERNET_EXPLORER(const QString& host)
{
    openUrl(QUrl(QStringLiteral("http://") + host.trimmed()));
    return true;
}

void CHATMSN()
{
    if (!ISCONNECTED()) {
        kit::MsgInfo(QStringLiteral("A Internet não está Conectada"), kAttention);
        return;
    }
    const QUrl url(setting(webkeys::ChatUrl));
    // An address that is not configured or not valid does nothing, without a message.
    if (!url.isEmpty() && url.isValid())
        openUrl(url);
}

void MAPSGOOGLE(const QString& name, const QString& street, const QString& number, const QString& city,
                const QString& state)
{
    // Unlike CHATMSN, this shows no message when there is no connection.
    if (!ISCONNECTED())
        return;
    const QString title = QStringLiteral("Maps Google");
    QUrl url(setting(webkeys::MapsGeocodeUrl));
    if (url.isEmpty() || !url.isValid()) {
        kit::MsgInfo(QStringLiteral("Erro na busca"), title);
        return;
    }
    // "Rua A", "10", "Cidade" and "UF" give "Rua A 10, Cidade, UF".
    const QString address = QStringList{street.trimmed() + QStringLiteral(" ") + number.trimmed(), city.trimmed(),
                                        state.trimmed()}
                                .join(QStringLiteral(", "));
    QUrlQuery q(url);
    q.addQueryItem(QStringLiteral("address"), address);
    url.setQuery(q);
    const HttpAnswer answer = http(QNetworkRequest(url));
    // The body is parsed before the request's result is checked; a failed request yields an empty
    // object, and the check below catches it together with a missing location.
    const QJsonObject root = QJsonDocument::fromJson(answer.body).object();
    const QJsonArray results = root.value(QStringLiteral("results")).toArray();
    const QJsonObject location =
        results.isEmpty() ? QJsonObject()
                          : results.first().toObject().value(QStringLiteral("geometry")).toObject()
                                .value(QStringLiteral("location")).toObject();
    if (!answer.ok || !location.contains(QStringLiteral("lat")) || !location.contains(QStringLiteral("lng"))) {
        kit::MsgInfo(QStringLiteral("Erro na busca"), title);
        return;
    }
    // Fixed notation with seven decimals keeps the q value in the form "lat,lng" without
    // exponents.
    const QString lat = QString::number(location.value(QStringLiteral("lat")).toDouble(), 'f', 7);
    const QString lng = QString::number(location.value(QStringLiteral("lng")).toDouble(), 'f', 7);
    QUrl page(setting(webkeys::MapsPageUrl));
    QUrlQuery pq(page);
    pq.addQueryItem(QStringLiteral("q"), lat + QStringLiteral(",") + lng);
    page.setQuery(pq);
    // The name, the address and the page URL are HTML-escaped, so quotes or "<" in them cannot end
    // the attribute or open a tag.
    const QString html = QStringLiteral("<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>") +
                         name.trimmed().toHtmlEscaped() + QStringLiteral("</title></head><body>\r\n<h3>") +
                         name.trimmed().toHtmlEscaped() + QStringLiteral("</h3><p>") + address.toHtmlEscaped() +
                         QStringLiteral("</p>\r\n<iframe width=\"800\" height=\"600\" frameborder=\"0\" src=\"") +
                         page.toString(QUrl::FullyEncoded).toHtmlEscaped() +
                         QStringLiteral("\"></iframe>\r\n</body></html>\r\n");
    auto& h = netHooks();
    // A mapPath hook receives the default path and may replace it; without one, the file is
    // written as mapa.htm in the working directory.
    const QString path = h.mapPath ? h.mapPath(QStringLiteral("c:\\mapa.htm")) : QStringLiteral("mapa.htm");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        kit::MsgInfo(QStringLiteral("Erro na busca"), title);
        return;
    }
    f.write(html.toUtf8());
    f.close();
    openUrl(QUrl::fromLocalFile(path));
}

int RUNOUTLOOK(const QString& command)
{
    // splitCommand honours quotes, so a program path with blanks can be quoted; an empty command
    // gives 0.
    QStringList args = QProcess::splitCommand(command);
    if (args.isEmpty())
        return 0;
    const QString program = args.takeFirst();
    // 1 when the program started and 0 otherwise; the program is not waited for.
    return QProcess::startDetached(program, args) ? 1 : 0;
}

namespace {

int qtKey(int vk)
{
    // A code not handled here gives 0, and KEYBD_EVENT then sends nothing.
    switch (vk) {
    case 0x08: return Qt::Key_Backspace;
    case 0x09: return Qt::Key_Tab;
    case 0x0D: return Qt::Key_Return;
    case 0x1B: return Qt::Key_Escape;
    case 0x20: return Qt::Key_Space;
    default: break;
    }
    // Qt::Key_0..Key_9 and Key_A..Key_Z share the ASCII codes of their characters, so these codes
    // pass through unchanged.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return vk;
    return 0;
}

QString keyText(int vk)
{
    if (vk == 0x20)
        return QStringLiteral(" ");
    if (vk == 0x09)
        return QStringLiteral("\t");
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        return QString(QChar(vk)).toLower();
    return {};
}

} // namespace

int KEYBD_EVENT(int key, int, int flags, int)
{
    QObject* target = QGuiApplication::focusObject();
    const int k = qtKey(key);
    if (!target || k == 0)
        return 0;
    // Bit 2 of flags marks a key release; the other arguments are ignored, and the result is
    // always 0.
    const bool release = (flags & 2) != 0;
    QKeyEvent ev(release ? QEvent::KeyRelease : QEvent::KeyPress, k, Qt::NoModifier, keyText(key));
    // sendEvent delivers at once to the object with focus, so the key has been handled when this
    // returns.
    QCoreApplication::sendEvent(target, &ev);
    return 0;
}

void KEY_EVENT()
{
    // Space first, then tab, each pressed and then released.
    for (int vk : {0x20, 0x09}) {
        KEYBD_EVENT(vk, 0, 0, 0);
        KEYBD_EVENT(vk, 0, 2, 0);
    }
}

// The title is unused in all four; the file is handed to whatever openUrl does with local files.
void MOSTRARWMP(const QString& file, const QString&) { openUrl(QUrl::fromLocalFile(file)); }
void ACTIVAWMP(const QString& file, const QString& title) { MOSTRARWMP(file, title); }
void MOSTRARFLASH(const QString& file, const QString&) { openUrl(QUrl::fromLocalFile(file)); }
void ACTIVAFLASH(const QString& file, const QString& title) { MOSTRARFLASH(file, title); }

// ---- state registration ----

int CON_INSC(const QString& registration, const QString& state)
{
    OutsideLibrary lib(QStringLiteral("DLLINSCE32.DLL"));
    if (!lib.loaded()) {
        // A missing library shows its load failure and gives -1; a library without the function
        // gives -1 silently.
        showLoadFailure(lib);
        return -1;
    }
    using Check = int (*)(const char*, const char*);
    const Check fn = lib.function<Check>("ConsisteInscricaoEstadual");
    if (!fn)
        return -1;
    // Both texts are passed as Latin-1, and the function's answer is returned unchanged.
    return fn(registration.toLatin1().constData(), state.toLatin1().constData());
}

int IE(const QString& registration, const QString& state) { return CON_INSC(registration, state); }

bool VALIDIE(const QString& registration, const QString& state)
{
    QString r = registration;
    r.remove(u'.');
    r.remove(u'-');
    // Dots and hyphens are removed and the state is upper-cased before the check; an answer of 0
    // means valid.
    const int answer = IE(r.trimmed(), state.trimmed().toUpper());
    // -1 comes from CON_INSC when the library or its function is missing; no invalid-number
    // message follows, since the number was never checked.
    if (answer == -1)
        return false;
    if (answer != 0) {
        kit::MsgInfo(QStringLiteral("Numero de Inscrição inválido"), kAttention);
        return false;
    }
    return true;
}

} // namespace pemk::core
