// Sending mail over SMTP: STARTTLS before the login, the message as composed, a server
// without STARTTLS or with an untrusted certificate refused, header values with line
// breaks refused before connecting, nothing of the password in any log. Only a server on
// 127.0.0.1 started here is reached.
#include "core/smtp.h"
#include "support/localservers.h"

#include <QSslSocket>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::core;

namespace {

QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg) { g_log << msg; }

const QString kPassword = QStringLiteral("s3cr3t-Pässword");

struct SmtpFixture : ::testing::Test {
    test::TempDir dir;
    QString cert, key;
    void SetUp() override
    {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS in Qt";
        if (!test::makeThrowAwayCertificate(dir.path(), cert, key))
            GTEST_SKIP() << "openssl is not available";
    }
    SmtpServer server(quint16 port) const
    {
        SmtpServer s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.caFile = cert;
        s.timeoutSeconds = 20;
        return s;
    }
    SmtpResult send(quint16 port, const SmtpMessage& m) const
    {
        return sendMail(server(port), QStringLiteral("office@example.test"), kPassword, m);
    }
    QString writeFile(const QString& name, const QByteArray& bytes) const
    {
        QFile f(dir.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    static SmtpMessage message()
    {
        SmtpMessage m;
        m.from = QStringLiteral("office@example.test");
        m.to = {QStringLiteral("client@example.test")};
        m.subject = QStringLiteral("Nota fiscal");
        m.body = QStringLiteral("Linha 1\n.\nAção");
        return m;
    }
    static void expectNoPassword(const test::SmtpTestServer::Session& s)
    {
        EXPECT_FALSE(s.authBeforeTls);
        EXPECT_FALSE(s.clearText.contains("s3cr3t"));
        EXPECT_FALSE(s.clearText.contains(kPassword.toUtf8().toBase64()));
    }
};

} // namespace

TEST_F(SmtpFixture, StartTlsThenLoginThenMessage)
{
    test::SmtpTestServer smtp(cert, key);
    g_log.clear();
    const QtMessageHandler old = qInstallMessageHandler(captureLog);
    const SmtpResult r = send(smtp.port(), message());
    qInstallMessageHandler(old);
    const auto s = smtp.session();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(s.tls);
    expectNoPassword(s);
    EXPECT_EQ(s.user, "office@example.test");
    EXPECT_EQ(s.password, kPassword.toUtf8());
    EXPECT_EQ(s.mailFrom, "<office@example.test>");
    EXPECT_EQ(s.rcpt, QList<QByteArray>{"<client@example.test>"});
    EXPECT_TRUE(s.quit);
    EXPECT_TRUE(s.data.contains("From: <office@example.test>\r\nTo: client@example.test\r\n"));
    EXPECT_TRUE(s.data.contains("Subject: Nota fiscal\r\n"));
    // The body arrives whole, its lone dot line included.
    const qsizetype bodyAt = s.data.indexOf("\r\n\r\n");
    ASSERT_GT(bodyAt, 0);
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(s.data.mid(bodyAt + 4))),
              QStringLiteral("Linha 1\r\n.\r\nAção"));
    for (const QString& l : g_log)
        EXPECT_FALSE(l.contains(QStringLiteral("s3cr3t"))) << l.toStdString();
}

TEST_F(SmtpFixture, EveryRecipientAndTheAttachmentInTheExchange)
{
    test::SmtpTestServer smtp(cert, key);
    SmtpMessage m = message();
    m.to = {"a@x.test", "b@x.test"};
    m.cc = {"c@x.test"};
    m.bcc = {"oculto@x.test"};
    m.subject = "Balancete de março";
    m.body = "Segue o balancete.";
    m.attachments = {writeFile("balancete.txt", "conteudo do anexo")};
    const SmtpResult r = send(smtp.port(), m);
    const auto s = smtp.session();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QList<QByteArray> commands;
    for (const QByteArray& l : s.commands)
        commands << (l.startsWith("EHLO") ? QByteArray("EHLO") : l);
    const QByteArray login = (QByteArray("\0office@example.test\0", 21) + kPassword.toUtf8()).toBase64();
    EXPECT_EQ(commands, (QList<QByteArray>{"EHLO", "STARTTLS", "EHLO", "AUTH PLAIN", login,
                                           "MAIL FROM:<office@example.test>", "RCPT TO:<a@x.test>",
                                           "RCPT TO:<b@x.test>", "RCPT TO:<c@x.test>", "RCPT TO:<oculto@x.test>",
                                           "DATA", "QUIT"}));
    EXPECT_TRUE(s.data.contains("To: a@x.test, b@x.test\r\n"));
    EXPECT_TRUE(s.data.contains("Cc: c@x.test\r\n"));
    EXPECT_FALSE(s.data.contains("oculto"));
    EXPECT_TRUE(s.data.contains("Subject: =?UTF-8?B?" + QString("Balancete de março").toUtf8().toBase64() + "?=\r\n"));
    EXPECT_TRUE(s.data.contains(QByteArray("Segue o balancete.").toBase64()));
    EXPECT_TRUE(s.data.contains("filename=\"balancete.txt\""));
    EXPECT_TRUE(s.data.contains(QByteArray("conteudo do anexo").toBase64()));
}

TEST_F(SmtpFixture, ServerWithoutStartTlsIsLeftBeforeTheLogin)
{
    test::SmtpTestServer smtp(cert, key, /*offerStartTls=*/false);
    const SmtpResult r = send(smtp.port(), message());
    const auto s = smtp.session();
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(r.error.contains(QStringLiteral("s3cr3t")));
    expectNoPassword(s);
    EXPECT_TRUE(s.password.isEmpty());
    EXPECT_TRUE(s.mailFrom.isEmpty());
}

TEST_F(SmtpFixture, UntrustedCertificateIsRefused)
{
    test::SmtpTestServer smtp(cert, key);
    SmtpServer other = server(smtp.port());
    other.caFile = writeFile(QStringLiteral("none.pem"), {});  // nothing trusted
    const SmtpResult r = sendMail(other, QStringLiteral("office@example.test"), kPassword, message());
    const auto s = smtp.session();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(s.password.isEmpty());
    EXPECT_TRUE(s.mailFrom.isEmpty());
}

TEST_F(SmtpFixture, BadHeadersAndIncompleteMessagesAreRefusedBeforeConnecting)
{
    const QString file = writeFile("ok.txt", "x");
    const QString badName = writeFile("a\r\nb.txt", "x");
    struct Case {
        QString subject;
        QStringList to;
        QString attachment;
    } cases[] = {
        {"a\r\nBcc: x@y.test", {"a@x.test"}, {}},
        {"ok", {"a@x.test\r\nRCPT TO:<z@y.test>"}, {}},
        {"ok", {"a@x.test\n"}, {}},
        {"ok", {"Nome <a@x.test>"}, {}},
        {"ok", {}, {}},
        {"ok", {"a@x.test"}, badName},
        {"ok", {"a@x.test"}, dir.file("missing.txt")},
    };
    for (const Case& c : cases) {
        SmtpMessage m = message();
        m.subject = c.subject;
        m.to = c.to;
        if (!c.attachment.isEmpty())
            m.attachments = {file, c.attachment};
        const SmtpResult r = send(1, m);  // nothing listens there: a refusal is made before
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.code, -1) << r.error.toStdString();
    }
}
