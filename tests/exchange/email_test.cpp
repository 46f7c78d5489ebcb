// The e-mail composer and its contact book, sending through an SMTP server the tests run
// on 127.0.0.1 (STARTTLS with a throw-away certificate). The sender itself is tested in
// tests/core/smtp_test.cpp.
#include "exchange/email.h"
#include "base/settings.h"
#include "core/app.h"
#include "core/tables.h"
#include "kit/scripted.h"
#include "support/localservers.h"
#include "support/scriptlog.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pemk;

namespace {

// Certificates are made once per suite; each test gets fresh root and config directories.
class Mail : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The directory lives on the heap so it outlasts every test in the suite, and certFile and
        // keyFile point into it until TearDownTestSuite deletes it.
        certs = new test::TempDir;
        ASSERT_TRUE(test::makeThrowAwayCertificate(certs->path(), certFile, keyFile));
    }
    static void TearDownTestSuite()
    {
        delete certs;
        certs = nullptr;
    }

    void SetUp() override
    {
        core::App::reset();
        // Pointing TMAE at root makes the settings file and the contact tables land there, where
        // the tests read them back.
        core::App::get().TMAE = root.path();
        // The composer reads pemk.conf from this directory; tests write their provider settings
        // there through base::Settings.
        qputenv("PEMK_CONFIG_DIR", config.path().toLocal8Bit());
    }
    void TearDown() override
    {
        // Tables are closed before the temporary directories are removed.
        core::CLOSEALL();
        qunsetenv("PEMK_CONFIG_DIR");
    }


    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(root.file(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

    static inline test::TempDir* certs = nullptr;
    static inline QString certFile, keyFile;
    test::TempDir root, config;
};

TEST_F(Mail, SettingsFileRowsAndDomains)
{
    const struct {
        QByteArray text;
        exchange::MailSettings want;
    } cases[] = {
        {"fulano@a.test\r\nfulano\r\n", {"fulano", "fulano", 1, true}},
        {"u\r\ns\r\n         0\r\n0\r\n", {"u", "s", 1, false}},
        {"u\r\ns\r\n        12\r\n1\r\n", {"u", "s", 1, true}},
        {"u\r\ns\r\n        -3\r\nx\r\n", {"u", "s", 1, true}},
        {"u\r\ns\r\n         7\r\n0\r\n", {"u", "s", 7, false}},
    };
    for (const auto& c : cases) {
        const QString path = writeFile("dadosmail.dat", c.text);
        const exchange::MailSettings s = exchange::readMailSettings(path, "@a.test");
        EXPECT_EQ(s.user, c.want.user);
        EXPECT_EQ(s.sender, c.want.sender);
        EXPECT_EQ(s.row, c.want.row) << c.text.toStdString();
        EXPECT_EQ(s.autoSave, c.want.autoSave) << c.text.toStdString();
    }
    ASSERT_TRUE(exchange::writeMailSettings(root.file("dadosmail.dat"), {"u", "s", 3, false}));
    // The row is written right-aligned in ten characters, every line ending in CRLF.
    EXPECT_EQ(test::readAll(root.file("dadosmail.dat")), "u\r\ns\r\n         3\r\n0\r\n");

    base::Settings(config.file("pemk.conf")).setValue("mail/provider3/host", "smtp.x.test:2465");
    // "host:port" is split, and port 2465 turns implicit TLS on.
    const core::SmtpServer s = exchange::mailServer(exchange::mailProvider(3));
    EXPECT_EQ(s.host, "smtp.x.test");
    EXPECT_EQ(s.port, 2465);
    EXPECT_TRUE(s.implicitTls);
    EXPECT_FALSE(exchange::mailServer(exchange::mailProvider(1)).implicitTls);  // port 25: STARTTLS
    // Row 12 is out of range and falls back to row 1, whose port is 25.
    EXPECT_EQ(exchange::mailProvider(12).port, 25);                             // row 1
}

TEST_F(Mail, ContactBookGroupsAndRecipients)
{
    exchange::ContactBook book;
    ASSERT_TRUE(book.open(root.path()));
    const long ana = book.addContact("Ana@X.test"), bia = book.addContact("bia@x.test"), caio = book.addContact("caio@x.test");
    EXPECT_EQ(std::vector<long>({ana, bia, caio}), std::vector<long>({1, 2, 3}));
    EXPECT_EQ(book.addContact("   "), 0);  // empty items are ignored
    const long equipe = book.addGroup("Equipe");
    ASSERT_EQ(equipe, 1);
    for (long c : {ana, bia, caio})
        book.addMember(equipe, c);
    // A member whose contact is gone from the book (as an older program left it) is skipped.
    {
        // A membership row for contact 99, which was never added, is written straight into the
        // table.
        auto e = xbase::Table::open(root.str() + "/EGrupos.dbf", xbase::OpenMode::Shared).table;
        e->append();
        e->setNumber("CODG", 1);
        e->setNumber("CODC", 99);
        e->commit();
    }
    // Deleting a contact also deletes its membership rows, as the loop below checks for code 2.
    ASSERT_TRUE(book.deleteContact(bia));
    EXPECT_EQ(book.members(equipe), (std::vector<exchange::ContactBook::Entry>{{1, "ana@x.test"}, {3, "caio@x.test"}}));
    {
        auto e = xbase::Table::open(root.str() + "/EGrupos.dbf", xbase::OpenMode::Shared).table;
        for (e->goTop(); !e->eof(); e->skip())
            EXPECT_NE(e->number("CODC"), 2);
    }

    kit::ScriptBackend sb;
    {
        kit::ScopedBackend use(sb);
        // Groups in << >> expand to their members, and commas, slashes, semicolons, backslashes
        // and spaces all separate addresses. Each result starts with ";", and duplicates are kept,
        // so ana appears twice. An unknown group only warns.
        EXPECT_EQ(exchange::DESTINATARIOS("<<equipe>>, novo@x.test / ;\\ <<outros>>;ana@x.test;", book, true),
                  ";ana@x.test;caio@x.test;novo@x.test;ana@x.test");
        EXPECT_EQ(exchange::DESTINATARIOS("sem@x.test", book, false), ";sem@x.test");
    }
    EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{"Atenção: Grupo \"outros\" não encontrado"}));
    EXPECT_TRUE(book.findContact("novo@x.test"));
    EXPECT_FALSE(book.findContact("sem@x.test"));
    EXPECT_FALSE(book.findContact("ana@x"));  // no prefix matches

    // A second station's book takes the next codes from the same record.
    exchange::ContactBook other;
    ASSERT_TRUE(other.open(root.path()));
    // After ana, bia, caio and novo took 1 to 4, the second book gets 5, and the first then gets
    // 6, so each addition rereads the shared counter rather than a cached value.
    EXPECT_EQ(other.addContact("d@x.test"), 5);
    EXPECT_EQ(book.addContact("e@x.test"), 6);
}

TEST_F(Mail, ContactManagerAndPicker)
{
    kit::ScriptBackend sb;
    // Three contacts and a group are created, bia and caio are added to it, and then caio is
    // deleted as a contact, which also takes him out of the group.
    sb.press("&Novo").type("Contato", "Ana@x.test").press("&Salvar");
    sb.press("&Novo").type("Contato", "bia@x.test").press("&Salvar");
    sb.press("&Novo").type("Contato", "caio@x.test").press("&Salvar");
    sb.press("New").type("GRUPO", "Equipe").press("&Salvar");
    sb.focus("CONTATOS").pick("CONTATOS", "bia@x.test").press(">");
    sb.focus("CONTATOS").pick("CONTATOS", "caio@x.test").press(">");
    sb.focus("CONTATOS").pick("CONTATOS", "caio@x.test").press("&Excluir").answerYes();
    sb.press("Sai&r");
    exchange::ContactBook book;
    ASSERT_TRUE(book.open(root.path()));
    {
        kit::ScopedBackend use(sb);
        exchange::CONTATOS(book);
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{"Atenção: Excluir o contato \"caio@x.test\"?"}));
    // The group saved as "Equipe" is found by the lower-case name.
    EXPECT_EQ(book.members(*book.findGroup("equipe")), (std::vector<exchange::ContactBook::Entry>{{2, "bia@x.test"}}));

    // Three contacts picked in this order.
    kit::ScriptBackend pick;
    pick.press("&Ok");
    for (const char* a : {"bia@x.test", "ana@x.test", "bia@x.test"})
        pick.focus("CONTATOS").pick("CONTATOS", a).press(">");
    pick.press("&OK");
    QString field = "x@y.test";
    {
        kit::ScopedBackend use(pick);
        exchange::INCLUI(field, book);
    }
    EXPECT_EQ(pick.pendingSteps(), 0u);
    // INCLUI appends each pick after a ";" to what the field held and pads the result with 100
    // spaces.
    EXPECT_EQ(field, "x@y.test;bia@x.test;ana@x.test;bia@x.test" + QString(100, ' '));
}

TEST_F(Mail, TheComposerSendsToAGroupWithAnAttachment)
{
    test::SmtpTestServer smtp(certFile, keyFile);
    base::Settings conf(config.file("pemk.conf"));
    conf.setValue("mail/provider1/domain", "@exemplo.test");
    // The composer's provider row 1 is pointed at the local server, and caFile lets the client
    // accept the throw-away certificate.
    conf.setValue("mail/provider1/host", QString("127.0.0.1:%1").arg(smtp.port()));
    conf.setValue("mail/caFile", certFile);
    {
        exchange::ContactBook book;
        ASSERT_TRUE(book.open(root.path()));
        const long g = book.addGroup("equipe");
        book.addMember(g, book.addContact("ana@x.test"));
        book.addMember(g, book.addContact("bia@x.test"));
    }
    const QString attachment = writeFile("razao.txt", "linhas do razao");

    kit::ScriptBackend sb;
    sb.type("Usuário - Somente o Nome", "fulano");
    sb.expectValue("Remetente - Somente o Nome", "fulano");
    sb.type("Senha", "s3gredo");
    sb.type("PARA_ENDERECOS", "<<equipe>>, Novo@Y.test");
    sb.type("Assunto", "Razão");
    sb.type("Mensagem", "Segue o razao.");
    sb.press("ADD").answer(attachment);
    sb.press("Confirma");
    sb.press("Sair");
    {
        kit::ScopedBackend use(sb);
        exchange::MAINEMAIL();
    }
    const auto session = smtp.session();
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{"Atençao: Mensagem Enviada com Sucesso!"}));
    EXPECT_EQ(session.rcpt, (QList<QByteArray>{"<ana@x.test>", "<bia@x.test>", "<novo@y.test>"}));
    // The sender is the typed name plus the provider's domain.
    EXPECT_TRUE(session.data.contains("From: <fulano@exemplo.test>"));
    // Body and attachment travel base64-encoded, so the test looks for the encoded text.
    EXPECT_TRUE(session.data.contains(QByteArray("Segue o razao.").toBase64()));
    EXPECT_TRUE(session.data.contains("filename=\"razao.txt\""));
    EXPECT_TRUE(session.data.contains(QByteArray("linhas do razao").toBase64()));
    // The settings file holds the names, the row and the choice, never the password.
    EXPECT_EQ(test::readAll(root.file("dadosmail.dat")), "fulano\r\nfulano\r\n         1\r\n1\r\n");
    EXPECT_EQ(test::readAll(root.file("_loc")).size(), 246);
    exchange::ContactBook book;
    ASSERT_TRUE(book.open(root.path()));
    // The new address was saved, since automatic saving defaults to on.
    EXPECT_TRUE(book.findContact("novo@y.test"));
}

TEST_F(Mail, TheComposerAsksForEveryField)
{
    kit::ScriptBackend sb;
    sb.type("Usuário - Somente o Nome", "fulano");
    sb.type("PARA_ENDERECOS", "a@x.test");
    sb.press("Confirma");
    // The subject, password and message were left empty, so Confirma only warns; the menu then
    // turns automatic saving off, and the settings file below records 0.
    sb.menu("&Sistema/&Salvar contatos automaticamente");
    sb.menu("&Sistema/Sai&r");
    {
        kit::ScopedBackend use(sb);
        exchange::MAINEMAIL();
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{"Atenção: Preencha todos Campos"}));
    EXPECT_EQ(test::readAll(root.file("dadosmail.dat")), "fulano\r\nfulano\r\n         1\r\n0\r\n");
}

} // namespace
