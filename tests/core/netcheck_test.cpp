#include "core/netcheck.h"

#include "core/app.h"
#include "kit/scripted.h"
#include "support/testsupport.h"

#include <QFile>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace pemk::core;
using pemk::test::TempDir;

namespace {

// A one-document HTTP server on 127.0.0.1 that counts its connections.
class DocServer {
public:
    explicit DocServer(QByteArray body, int status = 200) : body_(std::move(body)), status_(status)
    {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    request += s->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Type: text/xml\r\n"
                             "Content-Length: " + QByteArray::number(body_.size())
                             + "\r\nConnection: close\r\n\r\n" + body_);
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/versao.xml").arg(server_.serverPort()); }

    int connections = 0;
    QByteArray request;

private:
    QTcpServer server_;
    QByteArray body_;
    int status_;
};

class NetCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App::reset();
        saved = netHooks();
        auto& h = netHooks();
        h.setting = [this](const QString& key) { return settings.value(key); };
        h.mapPath = [this](const QString& path) {
            // "C:\X" is <root of C>/X; the root of C is the temporary folder here.
            QString p = path;
            p.replace(QLatin1Char('\\'), QLatin1Char('/'));
            return p.startsWith(QStringLiteral("C:/"), Qt::CaseInsensitive) ? root.file(p.mid(3)) : QString();
        };
        h.pause = [this](int ms) { pauses.push_back(ms); };
        h.askYesNo = [this](const QString& title, const QString& text) {
            questions.push_back({title, text});
            return answer;
        };
        h.openUrl = [this](const QUrl& url) {
            opened.push_back(url.toString());
            return true;
        };
        h.requestTimeoutMs = 5000;
        settings[QStringLiteral("web/connectivityHost")] = QStringLiteral("127.0.0.1");
        settings[QStringLiteral("web/updaterUrl")] = QStringLiteral("https://updates.example.com/setup.exe");
    }
    void TearDown() override
    {
        netHooks() = saved;
        App::reset();
    }
    void marker(const char* name)
    {
        QFile f(root.file(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    TempDir root;
    NetHooks saved;
    QMap<QString, QString> settings;
    std::vector<int> pauses;
    std::vector<std::pair<QString, QString>> questions;
    std::vector<QString> opened;
    bool answer = false;
};

} // namespace

TEST(PublishedVersion, ConAttribute)
{
    struct Case {
        const char* doc;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"<versao con=\"05.2018.02\" ger=\"x\"/>", QStringLiteral("05.2018.02")},
        {"<v con=\"1.0\" ger=\"a\" con=\"2.0\" ger=\"b\">", QStringLiteral("1.0")},
        {"<v con=\"05.2018.02\"/>", QStringLiteral("05.2018.02\"/>")},  // no closing " ger=: the rest
        {"<v con=\"7\"ger=\"x\">", QStringLiteral("7\"ger=\"x\">")},
        {"<v con=05 ger=\"x\">", std::nullopt},  // no quote mark
        {"<html>404</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(publishedVersion(c.doc), c.expected) << c.doc;
}

TEST_F(NetCheckTest, ConnectivityTest)
{
    EXPECT_TRUE(ISCONNECTED());
    EXPECT_EQ(pauses, std::vector<int>({500, 500, 500}));
    EXPECT_TRUE(ISCONNECTED(QStringLiteral("localhost")));

    pauses.clear();
    settings.remove(QStringLiteral("web/connectivityHost"));
    EXPECT_FALSE(ISCONNECTED());  // no host configured: nothing to test
    EXPECT_TRUE(pauses.empty());
}

TEST_F(NetCheckTest, VersionCheckAgainstLocalServer)
{
    App::get().TVER = QStringLiteral("05.2017.01");
    struct Case {
        const char* name;
        QByteArray body;
        int status;
        bool asks;
    };
    const Case cases[] = {
        {"equal", "<versao con=\"05.2017.01\" ger=\"1\"/>", 200, false},
        {"other", "<versao con=\"05.2018.03\" ger=\"1\"/>", 200, true},
        {"older", "<versao con=\"04.2015.01\" ger=\"1\"/>", 200, true},
        {"unreadable", "\x01\x02 not a version document", 200, false},
        {"http error", "<versao con=\"05.2018.03\" ger=\"1\"/>", 404, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        questions.clear();
        DocServer server(c.body, c.status);
        settings[QStringLiteral("web/versionUrl")] = server.url();
        answer = false;
        EXPECT_NO_THROW(VERSIONCHECK());  // No: the start-up goes on
        EXPECT_EQ(server.connections, 1);
        EXPECT_TRUE(server.request.startsWith("GET /versao.xml HTTP/1.1\r\n"));
        ASSERT_EQ(questions.size(), c.asks ? 1u : 0u);
        EXPECT_TRUE(opened.empty());
        if (std::string(c.name) != "other")
            continue;
        EXPECT_EQ(questions[0].first, QStringLiteral("Pergunta"));
        EXPECT_EQ(questions[0].second,
              QStringLiteral("Atenção usuário,seu sistema está desatualizado !\r\n"
                             "Existe Uma Nova Versão No Site :05.2018.03\r\n"
                             "Versão Atual:05.2017.01\r\n"
                             "Deseja Fazer o Download?"));
    }
}

TEST_F(NetCheckTest, YesOpensUpdaterAndEndsProgram)
{
    DocServer server("<versao con=\"06.2020.01\" ger=\"1\"/>");
    settings[QStringLiteral("web/versionUrl")] = server.url();
    answer = true;
    try {
        VERSIONCHECK();
        ADD_FAILURE() << "the program goes on";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(opened, std::vector<QString>({QStringLiteral("https://updates.example.com/setup.exe")}));
}

TEST_F(NetCheckTest, NoRequestWithMarkersOrWithoutAddress)
{
    DocServer server("<versao con=\"06.2020.01\" ger=\"1\"/>");
    settings[QStringLiteral("web/versionUrl")] = server.url();

    // "C:\FTP.sys": no version check at all.
    marker("FTP.sys");
    VERSIONCHECK();
    EXPECT_EQ(server.connections, 0);
    EXPECT_TRUE(pauses.empty());
    QFile::remove(root.file("FTP.sys"));

    // "C:\desenv.sys": the Internet test runs, no request, nothing asked.
    marker("desenv.sys");
    VERSIONCHECK();
    EXPECT_EQ(server.connections, 0);
    EXPECT_FALSE(pauses.empty());
    EXPECT_EQ(VERSAOSITE(), App::get().TVER);
    QFile::remove(root.file("desenv.sys"));

    // No version address configured: no request.
    settings.remove(QStringLiteral("web/versionUrl"));
    EXPECT_EQ(VERSAOSITE(), std::nullopt);
    VERSIONCHECK();
    EXPECT_EQ(server.connections, 0);
    EXPECT_TRUE(questions.empty());
}

TEST_F(NetCheckTest, DefaultQuestionGoesThroughTheKit)
{
    DocServer server("<versao con=\"06.2020.01\" ger=\"1\"/>");
    settings[QStringLiteral("web/versionUrl")] = server.url();
    netHooks().askYesNo = saved.askYesNo;
    pemk::kit::ScriptBackend script;
    script.answerNo();
    pemk::kit::ScopedBackend use(script);
    VERSIONCHECK();
    const auto msgs = script.messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].kind, QStringLiteral("yesno"));
    EXPECT_EQ(msgs[0].title, QStringLiteral("Pergunta"));
    EXPECT_TRUE(msgs[0].text.startsWith(QStringLiteral("Atenção usuário,seu sistema está desatualizado !\r\n")));
}
