// User rights, authorisation and the access log on tables another program makes.
#include "base/codepage.h"
#include "core/app.h"
#include "core/tables.h"
#include "core/useraccess.h"
#include "core/utilities.h"
#include "kit/scripted.h"
#include "support/scriptlog.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <gtest/gtest.h>
#include <sodium.h>

using namespace pemk;
using namespace pemk::core;

namespace {

// Fixture with a fresh application state whose TMAE points at a temporary folder and whose current
// user is ANA.
struct UserTables : ::testing::Test {
    test::TempDir dir;
    void SetUp() override
    {
        App::reset();
        App::get().TMAE = dir.path();
        App::get().USUARIO = QStringLiteral("ANA");
    }
    void TearDown() override
    {
        // Closes tables and resets the application so no state carries into the next test.
        CLOSEALL();
        App::reset();
    }
    // Path of a file directly in the temporary folder.
    std::string path(const char* name) const { return dir.str() + "/" + name; }

    void makeUsers()
    {
        // Creates the users table with name, password, level and two right fields.
        xbase::Table::create(path("USUARIOS.DBF"), {{"NOME", 'C', 20, 0, 0},
                                                    {"SENHA", 'C', 128, 0, 0},
                                                    {"NIVEL", 'C', 1, 0, 0},
                                                    {"INCLUIR", 'C', 1, 0, 0},
                                                    {"EXCLUIR", 'C', 1, 0, 0}});
        auto t = xbase::Table::open(path("USUARIOS.DBF"), xbase::OpenMode::Exclusive).table;
        char hash[crypto_pwhash_STRBYTES];
        // libsodium must be initialised before crypto_pwhash_str.
        ASSERT_EQ(sodium_init() >= 0, true);
        // ANA's password "NOVA" is stored as an Argon2 string, while BETO and CAIO below are
        // stored through CRYPT, so both stored forms are covered.
        ASSERT_EQ(crypto_pwhash_str(hash, "NOVA", 4, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                    crypto_pwhash_MEMLIMIT_INTERACTIVE),
                  0);
        struct U {
            const char *name, *level, *incluir, *excluir;
            std::string senha;
        } users[] = {{"ANA", "1", "S", "N", hash},
                     {"BETO", "2", "", "S", CRYPT("VELHA").toStdString()},
                     {"CAIO", "3", "S", "S", CRYPT("CAIO").toStdString()}};
        for (const U& u : users) {
            t->append();
            t->setStr("NOME", u.name);
            t->setStr("SENHA", u.senha);
            t->setStr("NIVEL", u.level);
            t->setStr("INCLUIR", u.incluir);
            t->setStr("EXCLUIR", u.excluir);
        }
        // The tag on UPPER(NOME) lets a name typed in lower case find its user.
        t->createTag("nome", "UPPER(NOME)");
    }
    void makeLog()
    {
        // Creates an empty access log with user, date, time, module, source and reason fields.
        xbase::Table::create(path("ACEMOD.DBF"), {{"NOMUSU", 'C', 20, 0, 0},
                                                  {"DATUSU", 'D', 8, 0, 0},
                                                  {"HORUSU", 'C', 8, 0, 0},
                                                  {"MODULO", 'C', 20, 0, 0},
                                                  {"FONTES", 'C', 10, 0, 0},
                                                  {"MOTIVO", 'C', 40, 0, 0}});
    }
    // Reads the log in record order as user, date, module, source and reason; the time is left out
    // since it changes between runs.
    std::vector<std::vector<std::string>> logRows()
    {
        std::vector<std::vector<std::string>> out;
        auto t = xbase::Table::open(path("ACEMOD.DBF")).table;
        for (t->goTop(); !t->eof(); t->skip())
            out.push_back({t->str("NOMUSU"), t->date("DATUSU"), t->str("MODULO"), t->str("FONTES"), t->str("MOTIVO")});
        return out;
    }
};

} // namespace

TEST_F(UserTables, AbsentTablesFailWithTheirMessages)
{
    kit::ScriptBackend b;
    kit::ScopedBackend scope(b);
    // With neither table present PERMITIR fails with the single message below, and PERMITIR5 gives
    // " ".
    EXPECT_FALSE(PERMITIR("INCLUIR"));
    EXPECT_EQ(PERMITIR5("INCLUIR"), " ");
    EXPECT_FALSE(ACEMOD("CADLOT1"));  // the log's absence says nothing
    EXPECT_EQ(test::shownMessages(b),
              std::vector<QString>{QStringLiteral("Informação: Arquivo está em uso em modo exclusivo")});
}

TEST_F(UserTables, Rights)
{
    makeUsers();
    kit::ScriptBackend b;
    kit::ScopedBackend scope(b);
    EXPECT_TRUE(PERMITIR("INCLUIR"));
    // The right name is matched whatever its case; ANA's EXCLUIR is "N", so access is denied with
    // a message.
    EXPECT_FALSE(PERMITIR("excluir"));
    EXPECT_EQ(openUserTable(), nullptr);  // PERMITIR closes every table
    EXPECT_FALSE(PERMITIR3("EXCLUIR"));   // quietly
    EXPECT_NE(openUserTable(), nullptr);  // PERMITIR3 keeps it open
    // For ANA, EXCLUIR ("N") gives "1" and INCLUIR ("S") gives "2"; BETO's blank INCLUIR gives
    // "3", and an unknown right gives " ".
    EXPECT_EQ(PERMITIR5("EXCLUIR"), "1");
    EXPECT_EQ(PERMITIR5("INCLUIR"), "2");
    App::get().USUARIO = QStringLiteral("BETO");
    EXPECT_EQ(PERMITIR5("INCLUIR"), "3");
    EXPECT_EQ(PERMITIR5("NADA"), " ");
    // An unknown user and a blank user each fail with their own message.
    App::get().USUARIO = QStringLiteral("ZECA");
    EXPECT_FALSE(PERMITIR2("INCLUIR"));
    App::get().USUARIO = QString();
    EXPECT_FALSE(PERMITIR2("INCLUIR"));
    EXPECT_EQ(test::shownMessages(b), (std::vector<QString>{QStringLiteral("Informação: Acesso Negado"),
                                                            QStringLiteral("Informação: Usuário não localizado:ZECA"),
                                                            QStringLiteral("Informação: Usuário em branco")}));
    // At least one tone must go with the messages shown.
    int tones = 0;
    for (const auto& r : b.records())
        if (r.kind == "tone")
            ++tones;
    EXPECT_GE(tones, 1);
}

TEST_F(UserTables, AccessLog)
{
    makeLog();
    kit::ScriptBackend b;
    // Answers are taken in order: an empty reason, the acknowledgement of the message it causes,
    // then the reason with spaces around it.
    b.answer("").answerOk().answer("  Lançado em dobro ");
    kit::ScopedBackend scope(b);
    EXPECT_TRUE(ACEMOD("CADLOT1"));
    EXPECT_EQ(openAccessLog(), nullptr);  // closed again
    // With the log closed after ACEMOD, ACEMOD2 writes no row, so three rows follow, not four.
    ACEMOD2("NADA");                      // not open: nothing
    EXPECT_TRUE(ACEMOD3("EXCLUI", "x", "y"));
    EXPECT_TRUE(ACEMOD4("EXCLUI2"));
    const auto rows = logRows();
    const std::string today = QDate::currentDate().toString("yyyyMMdd").toStdString();
    ASSERT_EQ(rows.size(), 3u);
    // The first row carries the user, today's date and the module, with source and reason blank.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"ANA", today, "CADLOT1", "", ""}));
    EXPECT_EQ(rows[1][2], "EXCLUI");
    EXPECT_EQ(rows[1][3], "EXCLUIR");
    // The reason is stored in CP1252 and without its surrounding spaces.
    EXPECT_EQ(base::fromCp1252(rows[1][4]), QStringLiteral("Lançado em dobro"));
    EXPECT_EQ(rows[2][3], "EXCLUIR");
    // ACEMOD4 writes its own fixed reason without asking.
    EXPECT_EQ(rows[2][4], "Excluido Automatico");
    EXPECT_EQ(test::shownMessages(b),
              std::vector<QString>{QStringLiteral("Informação: Motivo da Exclusão e necessário ser preenchido")});
}

TEST_F(UserTables, AuthoriseWithEitherStoredForm)
{
    makeUsers();
    struct Case {
        const char *user, *password;
        bool ok;
    } cases[] = {{"ana", "NOVA", true}, {"BETO", "VELHA", true}};
    for (const auto& c : cases) {
        kit::ScriptBackend b;
        b.type("usuario", c.user).type("senha", c.password).press("&Ok");
        kit::ScopedBackend scope(b);
        EXPECT_EQ(AUTORIZAR(), c.ok) << c.user;
        EXPECT_TRUE(test::shownMessages(b).empty()) << c.user;
    }
}

TEST_F(UserTables, ThreeFailuresAndTheLevelRule)
{
    makeUsers();
    kit::ScriptBackend b;
    // Each attempt is followed by the acknowledgement of its message; CAIO's level 3 refuses him
    // even with the right password.
    b.type("usuario", "CAIO").type("senha", "CAIO").press("&Ok").answerOk();   // level 3
    // "NOVA" is ANA's password, so BETO fails although it matches a stored hash.
    b.type("usuario", "BETO").type("senha", "NOVA").press("&Ok").answerOk();   // wrong password
    b.type("usuario", "ANA").type("senha", "VELHA").press("&Ok").answerOk();   // wrong again
    // Acknowledges the last message, shown after the third failed attempt ends the loop.
    b.answerOk();
    kit::ScopedBackend scope(b);
    EXPECT_FALSE(AUTORIZAR());
    EXPECT_EQ(test::shownMessages(b),
              (std::vector<QString>{QStringLiteral("Informação: Usuário Não Pode Autorizar"),
                                    QStringLiteral("Informação de Erro: BETO, Identificação incorreta , tentar novamente."),
                                    QStringLiteral("Informação de Erro: ANA, Identificação incorreta , tentar novamente."),
                                    QStringLiteral("Informação: Número de Tentativas Excedidas")}));
}

TEST_F(UserTables, CancelGivesFalse)
{
    makeUsers();
    kit::ScriptBackend b;
    b.press("&Cancela");
    kit::ScopedBackend scope(b);
    EXPECT_FALSE(AUTORIZAR());
}

TEST(UserPassword, StoredForms)
{
    // A CRYPT form matches only its own password, an empty password never matches an empty stored
    // value, and a malformed Argon2 string gives false.
    EXPECT_TRUE(userPasswordMatches("SEGREDO", CRYPT("SEGREDO")));
    EXPECT_FALSE(userPasswordMatches("SEGREDA", CRYPT("SEGREDO")));
    EXPECT_FALSE(userPasswordMatches("", ""));
    EXPECT_FALSE(userPasswordMatches("x", "$argon2id$broken"));
}
