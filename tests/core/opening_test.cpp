// The opening screen, the company password and the change of company, headless.
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/netcheck.h"
#include "core/opening.h"
#include "core/password.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/recovery.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "registers/companylookup.h"
#include "support/testsupport.h"
#include "xbase/osfile.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::core;
using pemk::test::TempDir;

namespace {

// Drives the company opening and the change of company headlessly through a scripted dialog
// backend, then checks what was shown and what state App was left in. The fixture gives App a
// temporary root and stubs the network setting and pause hooks. It also saves the main-window
// hooks, which tests replace, and TearDown puts them back after closing all tables. addCompanies
// writes register rows before a test runs ABERTURA1 through open. Password, recovery, network and
// locking cases follow the same path, and some add ABERTURA2 through the runMainWindow hook.
struct Company {
    QString number, name, clear, hash, regime;
};

class Opening : public ::testing::Test {
protected:
    // App::reset comes before TMAE is set, so each test starts from fresh global state. The
    // stubbed setting hook returns an empty string for every key, and the pause hook returns at
    // once, so no test waits on real pauses.
    void SetUp() override
    {
        App::reset();
        App::get().TMAE = dir.path();
        // The original hooks are kept before being replaced so TearDown can restore them for later
        // tests.
        savedNet = netHooks();
        netHooks().setting = [](const QString&) { return QString(); };
        netHooks().pause = [](int) {};
        // Tests assign both main-window hooks to observe or extend the opening, so the originals
        // are kept here and put back in TearDown.
        savedRun = runMainWindow();
        savedRetitle = retitleMainWindow();
        // Installed for every test because the opening can open the company lookup, for example
        // when Ok is pressed on an empty number.
        registers::installCompanyLookup();
    }
    void TearDown() override
    {
        // Tables are closed before the hooks go back and before dir, a member, removes the
        // temporary root.
        CLOSEALL();
        netHooks() = savedNet;
        runMainWindow() = savedRun;
        retitleMainWindow() = savedRetitle;
    }

    // Creates the tables and indexes, then opens SEMPRE09 and writes one row per company. A seek
    // on the number decides between overwriting a found row and appending a new one, so a number
    // listed twice ends as one row holding the last values.
    void addCompanies(const std::vector<Company>& list)
    {
        {
            // The quiet backend is scoped to this inner block so anything the creators show goes
            // to it and not to the test's script, and it is gone before the register is reopened.
            kit::ScriptBackend quiet;
            kit::ScopedBackend scope(quiet);
            CRIADBFE();
            CRIACDX();
        }
        // Closing after creation makes USE below reopen the register from disk.
        CLOSEALL();
        TablePtr emp = USE(SEMPRE09(), true);
        ASSERT_TRUE(emp);
        // The seek below searches through the order chosen here.
        emp->setOrder(1);
        for (const Company& c : list) {
            // Not found means append; found means the existing row's fields are overwritten.
            if (!emp->seek(c.number.toStdString()))
                emp->append();
            setFieldText(*emp, "NUMREMP", c.number);
            setFieldText(*emp, "RASOEMP", c.name);
            setFieldText(*emp, "SENHAEM", c.clear);
            setFieldText(*emp, "SENHAHS", c.hash);
            setFieldText(*emp, "PLANECF", c.regime);
            // Each row is committed before the next seek.
            emp->commit();
        }
        CLOSEALL();
    }

    // Runs the opening; returns the exit code (0 when it returns).
    int open(kit::ScriptBackend& sb)
    {
        // The backend is scoped to this call, so it is unhooked whether ABERTURA1 returns or
        // throws. A normal return and an exit with code 0 both give 0.
        kit::ScopedBackend scope(sb);
        try {
            ABERTURA1();
        } catch (const ProgramExit& e) {
            // A ProgramExit leaves tables open mid-way, so they are closed here before its code is
            // returned.
            CLOSEALL();
            return e.code;
        }
        return 0;
    }

    // Tone records yield their text alone, and every other kind yields "title | text", which is
    // the form the expectations are written in.
    static std::vector<QString> kinds(const kit::ScriptBackend& sb, const QString& kind)
    {
        std::vector<QString> out;
        for (const auto& r : sb.records())
            if (r.kind == kind)
                out.push_back(r.kind == "tone" ? r.text : r.title + " | " + r.text);
        return out;
    }

    TempDir dir;
    NetHooks savedNet;
    std::function<void()> savedRun;
    std::function<void(const QString&)> savedRetitle;
};

const QString kTitle = QStringLiteral("Pemk - Sistema Contabil - Corvalentia Informatica - Versão:05.2017.01");

// Dialogs shown with the opening screen's title (the opening and the change of company).
int openingDialogs(const kit::ScriptBackend& sb)
{
    int n = 0;
    for (const auto& r : sb.records())
        n += r.kind == "dialog" && r.title == kTitle;
    return n;
}

TEST_F(Opening, EmptyRootChoosingOneCreatesTheCompanyAndOpensTheMainWindow)
{
    kit::ScriptBackend sb;
    // expectValue checks the name field before Ok is pressed. With no companies added, number 01
    // must already show the demonstration company.
    sb.type("Empresa", "01").expectValue("Razão Social", "EMPRESA DEMONSTRACAO").press("&Ok");
    EXPECT_EQ(open(sb), 0);

    const auto& r = sb.records();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(openingDialogs(sb), 1);
    // The window title joins the system name, the version and the company's number and name.
    EXPECT_EQ(kinds(sb, "window"),
              std::vector<QString>{"Pemk - Sistema Contabil 05.2017.01 - 01 EMPRESA DEMONSTRACAO | "});
    // The demonstration company has no tax regime: the alert, and the company opens.
    EXPECT_EQ(kinds(sb, "alert"), std::vector<QString>{
        "Informação | É necessario preenchar o regime da empresa no cadastro do sistema!"});
    const App& a = App::get();
    EXPECT_EQ(a.VNUMREMP, "01");
    EXPECT_EQ(a.TEMP, "EMP01");
    EXPECT_EQ(a.SIS, "Pemk - Sistema Contabil");
    EXPECT_EQ(a.USUARIO, "Operador");
    // Every company table must exist after opening. The failure message carries the table's file
    // so a missing one is named.
    for (const TableDef* t : companyTables())
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(tablePath(*t)))) << t->file;
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(indexPath(PLANO()))));
}

TEST_F(Opening, EscEndsWithoutMessageAndEmptyNumberIsRefused)
{
    {
        // Esc at the first step ends the opening with no messages and no main window.
        kit::ScriptBackend sb;
        sb.esc();
        EXPECT_EQ(open(sb), 0);
        EXPECT_TRUE(sb.messages().empty());
        EXPECT_TRUE(kinds(sb, "window").empty());
    }
    {
        // Ok on the empty field: the lookup opens (empty field rule), is left, then the refusal.
        kit::ScriptBackend sb;
        sb.press("&Ok").press("&Retornar");
        EXPECT_EQ(open(sb), 0);
        EXPECT_EQ(kinds(sb, "info"), std::vector<QString>{
            "Informação | Numero está em branco, selecione uma empresa para acessar !!!"});
        EXPECT_TRUE(kinds(sb, "window").empty());
        // The refused empty number creates nothing under the root.
        EXPECT_FALSE(QFileInfo::exists(dir.file("EMP01")));
    }
}

TEST_F(Opening, RegimeCodeIsReadWithoutAlert)
{
    addCompanies({{"07", "SETE LTDA", "", "", "1"}});
    kit::ScriptBackend sb;
    // Typing "7" is expected to open company "07", so TEMP ends as EMP07.
    sb.type("Empresa", "7").press("&Ok");
    EXPECT_EQ(open(sb), 0);
    EXPECT_TRUE(kinds(sb, "alert").empty());
    // The regime is compared trimmed so padding of the field does not matter.
    EXPECT_EQ(App::get().VPLANECF.trimmed(), "1");
    EXPECT_EQ(App::get().TEMP, "EMP07");
}

TEST_F(Opening, PasswordCases)
{
    // Company 02 has only a hash and 03 only a clear password. The cases cover both storages and
    // how each refusal is counted.
    addCompanies({{"02", "HASHED SA", "", hashCompanyPassword("Segredo"), "1"},
                  {"03", "ANTIGA ME", "VELHA", "", "1"}});
    // Each refusal must give exactly this info text, including its case and trailing blank, plus
    // one tone record.
    const QString refused = "informação | Senha digitada não confere !!! ";
    struct Case {
        const char* what;
        QString number;
        std::function<void(kit::ScriptBackend&)> password;
        int code;
        bool opened;
        int refusals;
    };
    // Case fields in order: label, number, password steps, exit code, whether the main window
    // opened, and refusals. Lower-case "segredo" opening against the hash of "Segredo" shows case
    // is ignored, and "segred" shows a prefix is refused.
    const std::vector<Case> cases = {
        {"hash, small letters", "02", [](auto& s) { s.type("Senha", "segredo").press(" &Ok "); }, 0, true, 0},
        {"hash, wrong then right", "02",
         [](auto& s) { s.type("Senha", "segreda").press(" &Ok ").type("Senha", "SEGREDO").press(" &Ok "); },
         0, true, 1},
        {"hash, prefix refused then leave", "02",
         [](auto& s) { s.type("Senha", "segred").press(" &Ok ").press(" &Sair "); }, 0, false, 1},
        {"Esc compares the typed text", "02", [](auto& s) { s.keys("Senha", "segredo").esc(); }, 0, true, 0},
        {"clear password of the earlier form", "03", [](auto& s) { s.type("Senha", "velha").press(" &Ok "); },
         0, true, 0},
        {"clear password, wrong", "03",
         [](auto& s) { s.type("Senha", "velho").press(" &Ok ").press(" &Sair "); }, 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case resets App and sets TMAE again so it does not start from the company the
        // previous case opened. The companies stay on disk because dir is untouched.
        App::reset();
        App::get().TMAE = dir.path();
        kit::ScriptBackend sb;
        sb.type("Empresa", c.number).press("&Ok");
        c.password(sb);
        EXPECT_EQ(open(sb), c.code);
        EXPECT_EQ(kinds(sb, "window").size(), c.opened ? 1u : 0u);
        EXPECT_EQ(kinds(sb, "info"), std::vector<QString>(static_cast<size_t>(c.refusals), refused));
        EXPECT_EQ(kinds(sb, "tone"), std::vector<QString>(static_cast<size_t>(c.refusals), "1000/1 2000/1"));
        // Zero pending steps proves the dialogs asked for exactly the entries each case supplies,
        // no more and no fewer.
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
}

TEST_F(Opening, CompanyWithoutPasswordOpensAtOnce)
{
    // With both clear and hash empty, the password dialog must never appear, and only the opening
    // dialog is shown.
    addCompanies({{"04", "SEM SENHA", "", "", "1"}});
    kit::ScriptBackend sb;
    sb.type("Empresa", "04").press("&Ok");
    EXPECT_EQ(open(sb), 0);
    EXPECT_EQ(openingDialogs(sb), 1);
    for (const auto& r : sb.records())
        EXPECT_NE(r.title, "Empresa com Senha na Abertura");
}

// A copy of a recovery record that no record lists (its removal failed when its run was
// over) goes with the company's opening; nothing is said of it.
TEST_F(Opening, OpeningRemovesRecoveryCopiesNoRecordLists)
{
    // The stray file is named like a recovery record with a ".1" suffix, but no record with that
    // name is beside it.
    addCompanies({{"04", "SEM SENHA", "", "", "1"}});
    // The company folder is made by the test so the stray copy exists before the first opening.
    const QString folder = dir.path() + "/EMP04";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString stray = folder + "/.pemk-recovery-0000000000000001-1-0.1";
    {
        QFile f(stray);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a copy of the chart");
    }
    kit::ScriptBackend sb;
    sb.type("Empresa", "04").press("&Ok");
    EXPECT_EQ(open(sb), 0);
    EXPECT_EQ(App::get().TEMP, "EMP04");
    // The stray copy is removed, and neither an alert nor a stop message is shown.
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_TRUE(kinds(sb, "alert").empty());
    EXPECT_TRUE(kinds(sb, "stop").empty());
}

// A company whose interrupted run cannot be put back yet (the chart it changed is held at
// another station) is not opened: one message names the chart. Once the station lets it go,
// the next opening puts the run back and opens the company.
TEST_F(Opening, AnInterruptedRunThatCannotBePutBackNamesTheFileUntilItIsFree)
{
    addCompanies({{"04", "SEM SENHA", "", "", "1"}});
    // ran counts main-window runs, which tells whether the company was opened.
    int ran = 0;
    runMainWindow() = [&ran] { ++ran; };
    const auto openCompany = [&](kit::ScriptBackend& sb) {
        sb.type("Empresa", "04").press("&Ok");
        return open(sb);
    };
    {
        kit::ScriptBackend sb;
        // The first opening creates the company's tables, including the chart that later steps
        // change.
        ASSERT_EQ(openCompany(sb), 0);
        ASSERT_EQ(ran, 1);
    }
    const QString folder = dir.path() + "/EMP04";
    const QString plano = QString::fromStdString(tablePath(PLANO()));
    // The chart's bytes are kept so the restore can be checked byte for byte at the end.
    const QByteArray before = test::readAll(plano);
    // A run that copied the chart, changed it and died: a record no process holds.
    {
        // willChange on the chart makes a record and its copies in the company folder. They are
        // copied under the dead name with suffixes "", ".1" and ".2" before live is discarded, so
        // those copies outlive it.
        engine::Recovery live(folder.toStdString());
        ASSERT_TRUE(live.willChange(plano.toStdString()));
        const QString record = QString::fromStdString(live.recordPath());
        const QString dead = folder + "/.pemk-recovery-0000000000000001-1-0";
        for (const QString& suffix : {QString(), QStringLiteral(".1"), QStringLiteral(".2")})
            ASSERT_TRUE(QFile::copy(record + suffix, dead + suffix));
        live.discard();
    }
    {
        // Appending changes the chart after the copy was taken, so a restore has something to
        // undo.
        QFile f(plano);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("changed");
    }
    {
        // The helper holds the chart shared, and waiting for "ready" ensures the lock is in place
        // before the opening starts.
        test::HelperProcess station("xbase_locker", {plano, "shared", "file"});
        ASSERT_EQ(station.line(), "ready");
        kit::ScriptBackend sb;
        EXPECT_EQ(openCompany(sb), 0);
        std::vector<QString> told;
        for (const auto& m : sb.messages())
            told.push_back(m.kind + " | " + m.title + " | " + m.text);
        EXPECT_EQ(told, std::vector<QString>{"stop | Atenção | A última operação foi interrompida e os arquivos não "
                                             "puderam ser restaurados: o arquivo " + plano
                                             + " está em uso em outra estação."});
        // ran stays at 1: the company was not opened while the chart was held.
        EXPECT_EQ(ran, 1);
        EXPECT_EQ(station.release(), 0);
    }
    // With the lock released, the next opening restores the chart, alerts once and runs the main
    // window.
    kit::ScriptBackend sb;
    EXPECT_EQ(openCompany(sb), 0);
    EXPECT_EQ(kinds(sb, "alert"), std::vector<QString>{"Atenção | A última operação foi interrompida; os arquivos "
                                                       "foram restaurados ao estado anterior."});
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(test::readAll(plano), before);
}

TEST_F(Opening, ChangeOfCompanyCancelledAndConfirmed)
{
    // Company 02 has regime "2", so both VPLANECF and the retitled window can be checked after the
    // change.
    addCompanies({{"02", "SEGUNDA SA", "", "", "2"}});
    std::vector<QString> titles;
    // Titles are collected so the test can show that only the confirmed change retitles the
    // window.
    retitleMainWindow() = [&](const QString& t) { titles.push_back(t); };
    // Inside the main window, the first ABERTURA2 consumes the Esc and must leave company 01 as it
    // was. The second consumes "02" and Ok.
    runMainWindow() = [] {
        ABERTURA2();  // cancelled
        const App& a = App::get();
        EXPECT_EQ(a.VNUMREMP, "01");
        EXPECT_EQ(a.VRASOEMP, "EMPRESA DEMONSTRACAO");
        EXPECT_EQ(a.TEMP, "EMP01");
        ABERTURA2();  // confirmed
    };
    kit::ScriptBackend sb;
    sb.type("Empresa", "01").press("&Ok");
    sb.esc();
    sb.type("Empresa", "02").press("&Ok");
    EXPECT_EQ(open(sb), 0);
    EXPECT_EQ(titles, std::vector<QString>{"Pemk - Sistema Contabil - 02 SEGUNDA SA"});
    const App& a = App::get();
    EXPECT_EQ(a.VNUMREMP, "02");
    EXPECT_EQ(a.VRASOEMP, "SEGUNDA SA");
    EXPECT_EQ(a.TEMP, "EMP02");
    EXPECT_EQ(a.VPLANECF.trimmed(), "2");
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(tablePath(PLANO()))));
    // Three dialogs carry the opening title: the opening and each of the two changes.
    EXPECT_EQ(openingDialogs(sb), 3);
}

// The new company's chart index cannot be made (its recovery record cannot be written):
// the change says so and ends, and the company that was open stays open.
TEST_F(Opening, ChangeToACompanyWhoseChartIndexCannotBeMadeStaysOnTheOldOne)
{
    addCompanies({{"02", "SEGUNDA SA", "", "", "2"}});
    // changed starts true so the test fails if the hook never runs.
    bool changed = true;
    runMainWindow() = [&changed] {
        // Failure injection is on only around ABERTURA2, so the opening of 01 before it writes
        // normally.
        xbase::os::failCall(xbase::os::FaultFlush, 1, EIO);
        ABERTURA2();
        xbase::os::stopFailing();
        const App& a = App::get();
        // Any of the three values differing from company 01 means the change went through.
        changed = a.VNUMREMP != "01" || a.VRASOEMP != "EMPRESA DEMONSTRACAO" || a.TEMP != "EMP01";
    };
    kit::ScriptBackend sb;
    sb.type("Empresa", "01").press("&Ok");
    sb.type("Empresa", "02").press("&Ok");
    EXPECT_EQ(open(sb), 0);
    // Called again after open so the injection is off even if the hook did not reach its own call.
    xbase::os::stopFailing();
    EXPECT_FALSE(changed);
    // The message embeds the system's text for EIO, so the expected string is built the same way.
    EXPECT_EQ(kinds(sb, "stop"), std::vector<QString>{"Atenção | Não foi possível gravar o arquivo de recuperação ("
                                                      + QString::fromLocal8Bit(std::strerror(EIO))
                                                      + "); nada foi alterado."});
}

TEST_F(Opening, ChangeOfCompanyFromTheMainWindowMenu)
{
    addCompanies({{"02", "SEGUNDA SA", "", "", "2"}});
    kit::ScriptBackend sb;
    sb.type("Empresa", "01").press("&Ok");
    // The menu item opens the change from inside the main window. After the change to 02, "Mudar
    // Emp" opens a third dialog, which Esc leaves, so company 02 stays.
    sb.menu("&Apoio/Mudar Empresa de Trabalho").type("Empresa", "2").press("&Ok");
    sb.press("Mudar Emp").esc();
    EXPECT_EQ(open(sb), 0);
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(openingDialogs(sb), 3);
    EXPECT_EQ(App::get().VNUMREMP, "02");
    EXPECT_EQ(App::get().TEMP, "EMP02");
    EXPECT_EQ(App::get().VPLANECF.trimmed(), "2");
}

TEST_F(Opening, ChangeToACompanyWithoutRegimeAlertsAndChangesAllTheSame)
{
    // Company 02 has a regime and 03 has none, so exactly one regime alert is expected, raised by
    // the change to 03.
    addCompanies({{"02", "SEGUNDA SA", "", "", "2"}, {"03", "TERCEIRA ME", "", "", ""}});
    kit::ScriptBackend sb;
    sb.type("Empresa", "02").press("&Ok");
    sb.press("Mudar Emp").type("Empresa", "03").press("&Ok");
    EXPECT_EQ(open(sb), 0);
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(kinds(sb, "alert"), std::vector<QString>{
        "Informação | É necessario preenchar o regime da empresa no cadastro do sistema!"});
    EXPECT_EQ(App::get().VNUMREMP, "03");
    EXPECT_EQ(App::get().VRASOEMP, "TERCEIRA ME");
    EXPECT_TRUE(App::get().VPLANECF.trimmed().isEmpty());
}

TEST_F(Opening, MachineAddressOrTheSocketsError)
{
    // The real starter is kept and put back after open, so later tests use it.
    const auto saved = socketsLayerStarts();
    {
        kit::ScriptBackend sb;
        kit::ScopedBackend scope(sb);
        // With the sockets layer working, the address is expected to have 15 characters and no
        // message is shown.
        EXPECT_EQ(TCPIP().size(), 15);
        EXPECT_TRUE(sb.messages().empty());
    }
    socketsLayerStarts() = [] { return false; };
    kit::ScriptBackend sb;
    QString caption;
    runMainWindow() = [] { ABERTURA2(); };
    sb.type("Empresa", "01").press("&Ok");
    // The call step runs in the change dialog opened by ABERTURA2 and reads the caption that ends
    // with the machine address.
    sb.call([&](kit::Dialog& d) {
        for (const auto& c : d.controls())
            if (c->caption().startsWith("Digite o Nº da Empresa"))
                caption = c->caption();
    }).esc();
    // The exit code is ignored: only the caption and the last message are checked.
    open(sb);
    socketsLayerStarts() = saved;
    EXPECT_TRUE(caption.endsWith("Nº Ip da Maquina:#Error")) << caption.toStdString();
    ASSERT_FALSE(sb.messages().empty());
    EXPECT_EQ(sb.messages().back().title + ": " + sb.messages().back().text,
              "Informação: Erro na Autenticação de TCP/IP");
}

TEST_F(Opening, SocialPageLinkShownOnlyWhenItsHostResolves)
{
    struct Case {
        QString url;
        bool shown;
        int lookups;
    };
    // An empty URL must do no lookup and stay hidden. A resolvable host is shown after one
    // connectivity test, and an unresolvable one is hidden after one test.
    for (const Case& c : {Case{"", false, 0}, Case{"http://localhost/pemk", true, 1},
                          Case{"http://no-such-host.invalid/x", false, 1}}) {
        SCOPED_TRACE(c.url.toStdString());
        int lookups = 0;
        // Only the social-page key gets an answer, and every other setting reads empty.
        netHooks().setting = [&](const QString& key) { return key == "web/socialUrl" ? c.url : QString(); };
        netHooks().pause = [&](int) { ++lookups; };
        // shown starts as the opposite of the expected value so the test fails if the call step
        // never runs.
        bool shown = !c.shown;
        kit::ScriptBackend sb;
        sb.call([&](kit::Dialog& d) {
            auto* web = d.find("web");
            ASSERT_NE(web, nullptr);
            shown = web->isVisible();
        }).esc();
        open(sb);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(lookups, 3 * c.lookups);  // three pauses per connectivity test
    }
}

TEST_F(Opening, RegisterHeldExclusivelyByAnotherProcess)
{
    addCompanies({{"02", "SEGUNDA SA", "", "", "2"}});
    {
        // At opening: the message, and the program ends.
        test::HelperProcess holder("xbase_locker",
                                   {QString::fromStdString(tablePath(SEMPRE09())), "exclusive"});
        ASSERT_EQ(holder.line(), "ready");
        kit::ScriptBackend sb;
        EXPECT_EQ(open(sb), 0);
        bool told = false;
        for (const auto& m : sb.messages())
            told = told || (m.title == "Informação" && m.text == "Arquivo está em uso em modo exclusivo");
        EXPECT_TRUE(told);
        EXPECT_EQ(openingDialogs(sb), 0);
        EXPECT_TRUE(kinds(sb, "window").empty());
        // The lock is released so the second part can open the register.
        holder.release();
    }
    {
        // At a change of company: the message, and the open company stays.
        kit::ScriptBackend sb;
        sb.type("Empresa", "01").press("&Ok");
        runMainWindow() = [] {
            // The holder is made inside the hook, so the lock exists only during the change, after
            // the opening has already read the register.
            test::HelperProcess holder("xbase_locker",
                                       {QString::fromStdString(tablePath(SEMPRE09())), "exclusive"});
            ASSERT_EQ(holder.line(), "ready");
            ABERTURA2();
            holder.release();
        };
        EXPECT_EQ(open(sb), 0);
        EXPECT_EQ(sb.messages().back().text, "Arquivo está em uso em modo exclusivo");
        EXPECT_EQ(openingDialogs(sb), 1);
        EXPECT_EQ(App::get().VNUMREMP, "01");
        EXPECT_EQ(App::get().TEMP, "EMP01");
    }
}

TEST(CompanyPassword, HashRecordAndClearForm)
{
    // The hash starts with "$argon2id$" and takes a new salt on each call. Verification ignores
    // case, and the trailing blanks of "abc  " do not count, so "ABC" and "abc" both match.
    const QString h = hashCompanyPassword("abc  ");
    EXPECT_TRUE(h.startsWith("$argon2id$"));
    EXPECT_LE(h.size(), 128);
    EXPECT_NE(h, hashCompanyPassword("ABC"));  // a new salt each time
    EXPECT_TRUE(verifyCompanyPassword("ABC", h, ""));
    EXPECT_TRUE(verifyCompanyPassword("abc", h, ""));
    EXPECT_FALSE(verifyCompanyPassword("ABD", h, ""));
    EXPECT_FALSE(verifyCompanyPassword("", h, ""));
    // The hash wins over a clear value left beside it.
    EXPECT_FALSE(verifyCompanyPassword("OLD", h, "OLD"));
    // The clear form ignores case and the stored trailing blanks. A longer text is refused, and
    // with both storages empty any text passes.
    EXPECT_TRUE(verifyCompanyPassword("old", "", "OLD  "));
    EXPECT_FALSE(verifyCompanyPassword("OLDX", "", "OLD"));
    EXPECT_TRUE(verifyCompanyPassword("anything", "", ""));
    // A clear value of blanks alone counts as no password, and hashing blanks alone yields an
    // empty string.
    EXPECT_FALSE(companyHasPassword("", " "));
    EXPECT_TRUE(companyHasPassword("", "X"));
    EXPECT_TRUE(hashCompanyPassword("   ").isEmpty());
}

} // namespace
