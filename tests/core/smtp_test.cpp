// Sending mail over SMTP: STARTTLS before the login, the message as composed, a server
// without STARTTLS refused, nothing of the password in any log. Only a server on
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
    SmtpAccount account(quint16 port) const
    {
        SmtpAccount a;
        a.host = QStringLiteral("127.0.0.1");
        a.port = port;
        a.user = QStringLiteral("office@example.test");
        a.password = QStringLiteral("s3cr3t-Pässword");
        a.caFile = cert;
        a.timeoutSeconds = 20;
        return a;
    }
    static MailMessage message()
    {
        MailMessage m;
        m.from = QStringLiteral("office@example.test");
        m.fromName = QStringLiteral("Escritório");
        m.to = {QStringLiteral("client@example.test")};
        m.subject = QStringLiteral("Nota fiscal\r\nBcc: evil@example.test");
        m.body = QStringLiteral("Linha 1\n.\nAção");
        return m;
    }
};

} // namespace

TEST_F(SmtpFixture, StartTlsThenLoginThenMessage)
{
    test::SmtpTestServer server(cert, key);
    g_log.clear();
    const QtMessageHandler old = qInstallMessageHandler(captureLog);
    const SmtpResult r = sendMail(account(server.port()), message());
    qInstallMessageHandler(old);
    const auto s = server.session();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(s.tls);
    EXPECT_FALSE(s.authBeforeTls);
    EXPECT_EQ(s.user, "office@example.test");
    EXPECT_EQ(s.password, QStringLiteral("s3cr3t-Pässword").toUtf8());
    EXPECT_FALSE(s.clearText.contains("s3cr3t"));
    EXPECT_EQ(s.mailFrom, "<office@example.test>");
    EXPECT_EQ(s.rcpt, QList<QByteArray>{"<client@example.test>"});
    EXPECT_TRUE(s.quit);
    // The subject's line break cannot add a header; the body arrives whole.
    EXPECT_FALSE(s.data.contains("\r\nBcc:"));
    EXPECT_TRUE(s.data.contains("Subject: Nota fiscal Bcc: evil@example.test\r\n"));
    EXPECT_TRUE(s.data.contains("From: =?UTF-8?B?"));
    const qsizetype bodyAt = s.data.indexOf("\r\n\r\n");
    ASSERT_GT(bodyAt, 0);
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(s.data.mid(bodyAt + 4))),
              QStringLiteral("Linha 1\r\n.\r\nAção"));
    for (const QString& l : g_log)
        EXPECT_FALSE(l.contains(QStringLiteral("s3cr3t"))) << l.toStdString();
}

TEST_F(SmtpFixture, ServerWithoutStartTlsIsRefusedBeforeTheLogin)
{
    test::SmtpTestServer server(cert, key, /*offerStartTls=*/false);
    const SmtpResult r = sendMail(account(server.port()), message());
    const auto s = server.session();
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_FALSE(s.authBeforeTls);
    EXPECT_TRUE(s.password.isEmpty());
    EXPECT_TRUE(s.mailFrom.isEmpty());
    EXPECT_FALSE(r.error.contains(QStringLiteral("s3cr3t")));
}

TEST_F(SmtpFixture, UntrustedCertificateIsRefused)
{
    test::SmtpTestServer server(cert, key);
    SmtpAccount a = account(server.port());
    a.caFile = dir.file(QStringLiteral("none.pem"));  // nothing trusted
    QFile f(a.caFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const SmtpResult r = sendMail(a, message());
    const auto s = server.session();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(s.password.isEmpty());
}

TEST(Smtp, IncompleteMessageIsNotSent)
{
    SmtpAccount a;
    a.host = QStringLiteral("127.0.0.1");
    MailMessage m;
    m.from = QStringLiteral("a@b.test");
    EXPECT_FALSE(sendMail(a, m).ok);  // no recipient: nothing is attempted
}
