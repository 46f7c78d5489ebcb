// Routines that reach outside services or the desktop, against servers on 127.0.0.1
// started here; the browser and the map path are the test's own.
#include "base/settings.h"
#include "core/app.h"
#include "core/netcheck.h"
#include "core/webservices.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "support/localservers.h"
#include "support/scriptlog.h"

#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QSslSocket>
#include <QThread>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::core;

namespace {

// Every Qt log message is appended here while captureLog is installed; each test clears it first.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) { g_log << msg; }

// Each test swaps in its own network hooks: settings come from the map below, Windows paths land
// in the temporary directory, pauses return at once and opened URLs are recorded instead of
// launched.
class Web : public ::testing::Test {
protected:
    void SetUp() override
    {
        App::reset();
        // The hooks are copied before they change so TearDown can put them back.
        saved = netHooks();
        auto& h = netHooks();
        h.setting = [this](const QString& key) { return settings.value(key); };
        h.mapPath = [this](const QString& path) {
            // The first three characters are dropped and backslashes turned into slashes, so
            // "X:\a\b.htm" becomes dir/a/b.htm.
            return dir.path() + "/" + QString(path).mid(3).replace('\\', '/');
        };
        h.pause = [](int) {};
        h.openUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        h.requestTimeoutMs = 20000;
    }
    void TearDown() override
    {
        netHooks() = saved;
        App::reset();
    }

    test::TempDir dir;
    NetHooks saved;
    QMap<QString, QString> settings;
    QList<QUrl> opened;
};

// An answer carrying the city, district and street fields the dialog fills from.
const QByteArray kCepAnswer =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><webservicecep><resultado>1</resultado>"
    "<resultado_txt>sucesso - cep completo</resultado_txt><uf>SP</uf><cidade>São Paulo</cidade>"
    "<bairro>Sé</bairro><tipo_logradouro>Praça</tipo_logradouro><logradouro>da Sé</logradouro></webservicecep>";

} // namespace

TEST_F(Web, PostalCodeShownFromTheServiceAnswer)
{
    test::HttpTestServer server(kCepAnswer);
    settings[webkeys::PostalCodeUrl] = server.url("/web_cep.php");
    kit::ScriptBackend sb;
    QString cidade, bairro, title;
    // This runs while the result dialog is open, reading its fields before Ok closes it.
    sb.call([&](kit::Dialog& d) {
          title = d.title();
          cidade = d.findAs<kit::Get>("Cidade")->buffer().trimmed();
          bairro = d.findAs<kit::Get>("Bairro")->buffer().trimmed();
      }).press("&Ok");
    kit::ScopedBackend use(sb);
    EXPECT_TRUE(CONSULTARCEP("01001-000"));
    const auto req = server.request();
    EXPECT_EQ(req.method, "GET");
    // The hyphen is stripped from the code, and XML is asked for as the format.
    EXPECT_EQ(req.target, "/web_cep.php?cep=01001000&formato=xml");
    EXPECT_EQ(cidade, "São Paulo");
    EXPECT_EQ(bairro, "Sé");
    EXPECT_EQ(title, "Consulta CEP: 01001000");
    EXPECT_TRUE(test::shownMessages(sb).empty());
}

TEST_F(Web, PostalCodeRefusalsAndFailures)
{
    {
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        // Seven digits, or a letter among the digits, are refused with a message before any
        // request is made.
        EXPECT_FALSE(CONSULTARCEP("0100-000"));
        EXPECT_FALSE(CONSULTARCEP("0100a000"));
        EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{"Atenção: Cep Inválido", "Atenção: Cep Inválido"}));
    }
    {
        // A server that answers with an empty body gives the retry message.
        test::HttpTestServer server("");
        settings[webkeys::PostalCodeUrl] = server.url();
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        EXPECT_FALSE(CONSULTARCEP("01001000"));
        EXPECT_EQ(test::shownMessages(sb),
                  std::vector<QString>{"Tente Novamente: Ocorreu um Erro Inesperado , Envie outro CEP"});
    }
    {
        // Nothing listens there any more.
        quint16 port;
        {
            // The probe closes as it leaves this scope, so its port is free and the connection is
            // refused.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost);
            port = probe.serverPort();
        }
        settings[webkeys::PostalCodeUrl] = QStringLiteral("http://127.0.0.1:%1/").arg(port);
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        EXPECT_FALSE(CONSULTARCEP("01001000"));
        ASSERT_EQ(test::shownMessages(sb).size(), 1u);
        EXPECT_TRUE(test::shownMessages(sb)[0].startsWith("Atenção: Erro na conexão: "));
    }
}

// The password and document are XML-escaped in the SOAP body, and only the answer body is logged.
TEST_F(Web, CreditCheckSendsEscapedValuesAndLogsNoSecret)
{
    test::HttpTestServer server("<resposta>nada consta</resposta>");
    settings[webkeys::CreditCheckUrl] = server.url("/consulta.asmx");
    settings[webkeys::CreditCheckAccount] = "escritorio";
    settings[webkeys::CreditCheckPassword] = "pa<ss>&word";
    g_log.clear();
    const QtMessageHandler old = qInstallMessageHandler(captureLog);
    // Dots, slashes and hyphens are stripped from the document, including the slash of the markup;
    // its angle brackets are escaped.
    CONSULTA_CPFCNPJ_WEB("11.222.333/0001-81</documento>");
    qInstallMessageHandler(old);
    const auto req = server.request();
    EXPECT_EQ(req.method, "POST");
    EXPECT_TRUE(req.body.contains("<ConsultaSimplesSERASA>"));
    EXPECT_TRUE(req.body.contains("<usuario>escritorio</usuario>"));
    EXPECT_TRUE(req.body.contains("<senha>pa&lt;ss&gt;&amp;word</senha>"));
    EXPECT_TRUE(req.body.contains("<documento>11222333000181&lt;documento&gt;</documento>"));
    EXPECT_TRUE(req.headers.contains("SOAPAction"));
    // Exactly one log line, the answer, is written during the call.
    EXPECT_EQ(g_log, QStringList{"<resposta>nada consta</resposta>"});
    for (const QString& l : g_log)
        EXPECT_FALSE(l.contains("word"));
}

// Plain http to a host other than this machine sends nothing and logs one line saying so; no
// server is needed.
TEST_F(Web, CreditCheckPasswordNeverGoesOverPlainHttpToAnotherMachine)
{
    settings[webkeys::CreditCheckUrl] = "http://credit.example.test/consulta.asmx";
    settings[webkeys::CreditCheckPassword] = "segredo";
    g_log.clear();
    const QtMessageHandler old = qInstallMessageHandler(captureLog);
    CONSULTA_CPFCNPJ_WEB2("11222333000181");
    qInstallMessageHandler(old);
    ASSERT_EQ(g_log.size(), 1);
    EXPECT_TRUE(g_log[0].contains("not sent"));
}

TEST_F(Web, MailSettingsAreCheckedInOrder)
{
    // Host, port, sender and password are checked in that order; only the first one missing is
    // reported, and CONFIG_MAIL returns false.
    const struct {
        QMap<QString, QString> s;
        const char* message;
    } cases[] = {
        {{}, "Aviso: Servidor SMTP Não Informado"},
        {{{webkeys::SmtpHost, "smtp.test"}}, "Aviso: Porta SMTP Não Informada"},
        {{{webkeys::SmtpHost, "smtp.test"}, {webkeys::SmtpPort, "587"}}, "Aviso: E-mail do Remetente Não Informado"},
        {{{webkeys::SmtpHost, "smtp.test"}, {webkeys::SmtpPort, "587"}, {webkeys::SmtpSender, "a@b.test"}},
         "Aviso: Senha do E-mail do Remetente Não Informada"},
    };
    for (const auto& c : cases) {
        settings = c.s;
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        EXPECT_FALSE(CONFIG_MAIL());
        EXPECT_EQ(test::shownMessages(sb), std::vector<QString>{QString::fromUtf8(c.message)});
    }
}

TEST_F(Web, InvoiceMailGoesOverStartTls)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS in Qt";
    QString cert, key;
    // The throwaway certificate is also given as the CA file, so the client accepts the test
    // server.
    if (!test::makeThrowAwayCertificate(dir.path(), cert, key))
        GTEST_SKIP() << "openssl is not available";
    // The session records whether TLS was started, whether login came before it, the password and
    // the recipients.
    test::SmtpTestServer server(cert, key);
    settings[webkeys::SmtpHost] = "127.0.0.1";
    settings[webkeys::SmtpPort] = QString::number(server.port());
    settings[webkeys::SmtpSender] = "nfse@escritorio.test";
    settings[webkeys::SmtpPassword] = "senha-do-remetente";
    settings[webkeys::SmtpCaFile] = cert;
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    // A break in the invoice's subject goes on one line: it cannot add a header.
    EXPECT_TRUE(ENVIA_MAIL({"cliente@empresa.test", "Nota fiscal 123\r\nBcc: outro@x.test", "https://nfse.test/nota?123"}));
    const auto s = server.session();
    EXPECT_TRUE(s.tls);
    EXPECT_FALSE(s.authBeforeTls);
    EXPECT_EQ(s.password, "senha-do-remetente");
    EXPECT_EQ(s.rcpt, QList<QByteArray>{"<cliente@empresa.test>"});
    // The line break in the subject becomes a blank, so "Bcc:" stays inside the Subject line.
    EXPECT_TRUE(s.data.contains("Subject: Nota fiscal 123 Bcc: outro@x.test\r\n"));
    EXPECT_FALSE(s.data.contains("\r\nBcc:"));
    EXPECT_TRUE(test::shownMessages(sb).empty());
}

TEST_F(Web, BrowserChatAndMedia)
{
    settings[base::keys::WebConnectivityHost] = "localhost";
    settings[webkeys::ChatUrl] = "https://chat.example.test/sala";
    EXPECT_TRUE(INTERNET_EXPLORER("www.example.test"));
    CHATMSN();
    MOSTRARWMP("/tmp/video.wmv");
    ACTIVAFLASH("/tmp/anim.swf");
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("http://www.example.test"), QUrl("https://chat.example.test/sala"),
                                   QUrl::fromLocalFile("/tmp/video.wmv"), QUrl::fromLocalFile("/tmp/anim.swf")}));
    // Without the connectivity host setting, CHATMSN opens nothing and reports that there is no
    // Internet connection.
    settings.remove(base::keys::WebConnectivityHost);
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    CHATMSN();
    EXPECT_EQ(test::shownMessages(sb), std::vector<QString>{"Atenção: A Internet não está Conectada"});
}

TEST_F(Web, MapPageWrittenAndShown)
{
    settings[base::keys::WebConnectivityHost] = "localhost";
    settings[webkeys::MapsPageUrl] = "https://maps.example.test/embed";
    {
        test::HttpTestServer server("{\"status\":\"OK\",\"results\":[{\"geometry\":{\"location\":{\"lat\":-23.5505,\"lng\":-46.6333}}}]}",
                                    "application/json");
        settings[webkeys::MapsGeocodeUrl] = server.url("/geocode");
        // The page is written to mapa.htm through the mapPath hook and then opened.
        MAPSGOOGLE("Loja <1>", "Praça da Sé", "1", "São Paulo", "SP");
        const auto req = server.request();
        EXPECT_TRUE(req.target.startsWith("/geocode?address="));
    }
    const QString file = dir.path() + "/mapa.htm";
    ASSERT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(file)});
    const QString html = QString::fromUtf8(test::readAll(file));
    EXPECT_TRUE(html.contains("width=\"800\" height=\"600\""));
    // Coordinates are written with seven decimals, and the store name is HTML-escaped.
    EXPECT_TRUE(html.contains("q=-23.5505000,-46.6333000"));
    EXPECT_TRUE(html.contains("Loja &lt;1&gt;"));
    {
        // A geocoding answer with no results shows one error message.
        test::HttpTestServer server("{\"status\":\"ZERO_RESULTS\",\"results\":[]}", "application/json");
        settings[webkeys::MapsGeocodeUrl] = server.url("/geocode");
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        MAPSGOOGLE("x", "y", "1", "z", "SP");
        EXPECT_EQ(test::shownMessages(sb), std::vector<QString>{"Maps Google: Erro na busca"});
    }
}

TEST_F(Web, ProgramStartedWithoutAShell)
{
    // Taken by a shell, the name would run a second command.
    const QString marker = dir.path() + "/started;echo x>injected";
    // RUNOUTLOOK returns 1 when the program starts and 0 for an empty command.
    EXPECT_EQ(RUNOUTLOOK("touch \"" + marker + "\""), 1);
    // The program may finish after RUNOUTLOOK returns, so the test waits up to 100 times 50 ms for
    // the file.
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i)
        QThread::msleep(50);
    EXPECT_TRUE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(dir.path() + "/injected"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/started"));
    EXPECT_EQ(RUNOUTLOOK(""), 0);
}

TEST_F(Web, KeysReachTheFocusedField)
{
    QLineEdit edit;
    edit.show();
    edit.setFocus();
    QApplication::setActiveWindow(&edit);
    // Some platforms give no widget focus without a window manager; the test is skipped there.
    if (QGuiApplication::focusObject() != &edit)
        GTEST_SKIP() << "no focus on this platform";
    // 'A' arrives as lowercase "a", and KEY_EVENT adds a blank.
    KEYBD_EVENT('A');
    KEY_EVENT();
    EXPECT_EQ(edit.text(), "a ");
}

TEST_F(Web, StateRegistrationLibraryMissing)
{
    // CDLL points to a directory with no library, so loading fails.
    App::get().CDLL = dir.path() + "/DLL/";
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    // IE returns -1 and VALIDIE false, and each shows the same load error.
    EXPECT_EQ(IE("123", "SP"), -1);
    EXPECT_FALSE(VALIDIE("1.2-3", "SP"));
    EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{"Atenção: Error code: 0 loading DLLINSCE32.DLL",
                                                             "Atenção: Error code: 0 loading DLLINSCE32.DLL"}));
}
