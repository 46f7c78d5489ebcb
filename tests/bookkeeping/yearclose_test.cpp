// The year-end closing and its undo against real company tables, run headless.
#include "bookkeeping/yearclose.h"
#include "bookkeeping/yearundo.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/notices.h"
#include "engine/yearclose.h"
#include "engine/yearundo.h"
#include "kit/controls.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "support/postingfixture.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

#include <stdexcept>

// Wrapping the include in Qt's namespace puts any printing overloads it declares next to QString,
// where gtest's argument-dependent lookup can find them when an expectation on QString values
// fails.
QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk;

namespace {

// Builds a balance field name from month and kind, e.g. month 3 and "SF" give "P03SF"; five
// characters plus the terminator fit the eight-byte buffer for months up to 99.
std::string field(int month, const char* kind)
{
    char name[8];
    std::snprintf(name, sizeof name, "P%02d%s", month, kind);
    return name;
}

// Fixture that builds a company with a closed year 23, an open chart of three accounts, a control
// record and the December journal of year 24, so closing year 24 passes every chain check by
// default.
class YearClose : public test::PostingRoot {
protected:
    void SetUp() override
    {
        PostingRoot::SetUp();
        // The fixture tables are created before any are filled; PLANOyy("23") makes year 23 count
        // as already closed, and DIAR("12", "24") is the December journal the close of 24 looks
        // for.
        make(core::HISTOR());
        make(core::CONTROLE());
        make(core::PLANO());
        make(core::PLANOyy("23"));
        make(core::DIAR("12", "24"));
        // Accounts: a credit balance at December, a result account closed in December,
        // an unclosed result account; every month holds values.
        auto pla = open(core::PLANO());
        // With the numbering in addAccount, P12SF for this account is 1000 + 48 = 1048, the value
        // the close must carry into January.
        addAccount(*pla, "000001", "CAIXA", "1.1.01", 1000);
        addAccount(*pla, "000002", "FORNECEDORES", "2.1.01", 2000);
        addAccount(*pla, "000003", "RECEITAS", "3.1.01", 3000);
        // Record 2 gets a negative December balance so the roll-over can be checked to keep the
        // sign.
        pla->goTo(2);
        pla->setScaled("P12SF", -250000);
        // Record 3 closes December at zero, so it must open January at zero.
        pla->goTo(3);
        pla->setScaled("P12SF", 0);
        pla->commit();
        auto con = open(core::CONTROLE());
        con->append();
        con->setScaled("C_NDI", 12);
        con->setStr("C_GRAUS", "2479");
        // DIAPAG01 to DIAPAG12 get 10 to 120 so a reset to zero is visible in every counter;
        // "DIAPAG12" plus the terminator needs 9 of the 11 bytes.
        for (int m = 1; m <= 12; ++m) {
            char name[11];
            std::snprintf(name, sizeof name, "DIAPAG%02d", m);
            con->setScaled(name, m * 10);
        }
        con->setScaled("DIAPAGFN", 130);
        con->setScaled("DIAPAGDR", 7);
        con->commit();
        // The fixture's own table handles are closed here so the code under test can open the
        // tables itself, including exclusively.
        core::CLOSEALL();
    }

    static core::TablePtr open(const core::TableDef& def)
    {
        // Exclusive mode is used only by setup steps that write; the snapshot readers use shared
        // mode.
        return xbase::Table::open(core::tablePath(def), xbase::OpenMode::Exclusive).table;
    }

    // An account whose balance fields hold base + a different number each.
    static void addAccount(xbase::Table& t, const char* code, const char* name, const char* codcta, int64_t base)
    {
        t.append();
        t.setStr("P_CODIGO", code);
        t.setStr("P_NOME", name);
        t.setStr("P_CODCTA", codcta);
        t.setStr("P_GRAU", "4");
        // n runs 1 to 48 across months and kinds in field order, so P01SI holds base + 1 and P12SF
        // holds base + 48.
        int n = 0;
        for (int m = 1; m <= 12; ++m)
            for (const char* kind : {"SI", "DE", "CR", "SF"})
                t.setScaled(field(m, kind), base + ++n);
        t.commit();
    }

    // Every chart record: code, name, then the 48 balance fields in cents.
    static std::vector<std::string> chart(const core::TableDef& def)
    {
        auto t = xbase::Table::open(core::tablePath(def), xbase::OpenMode::Shared).table;
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip()) {
            // One line per record, e.g. "000001 CAIXA 1.1.01: 1001 1002 ... 1048", so whole charts
            // can be compared as vectors in table order.
            std::string line = t->str("P_CODIGO") + " " + t->str("P_NOME") + " " + t->str("P_CODCTA") + ":";
            for (int m = 1; m <= 12; ++m)
                for (const char* kind : {"SI", "DE", "CR", "SF"})
                    line += " " + std::to_string(t->scaled(field(m, kind)));
            out.push_back(line);
        }
        return out;
    }

    // Every control record, every field.
    static std::vector<std::string> control(const core::TableDef& def)
    {
        auto t = xbase::Table::open(core::tablePath(def), xbase::OpenMode::Shared).table;
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip()) {
            std::string line;
            for (const auto& f : t->fields())
                line += (f.type == 'N' ? std::to_string(t->scaled(f.name)) : t->str(f.name)) + "|";
            out.push_back(line);
        }
        return out;
    }

    // Dialog and window records are dropped so that only the notices shown to the user remain, in
    // the order they were raised.
    static std::vector<QString> messages(const kit::ScriptBackend& sb)
    {
        std::vector<QString> out;
        for (const auto& r : sb.records())
            if (r.kind != "dialog" && r.kind != "window")
                out.push_back(r.toLine());
        return out;
    }

    // Any leftover file whose name starts with "~" in the company folder counts as a work file
    // that a run failed to remove.
    bool noWorkFiles() const { return QDir(dir.path() + "/EMP01").entryList({"~*"}, QDir::Files).isEmpty(); }

    void close(kit::ScriptBackend& sb, const char* yy)
    {
        // The answers are queued before the call: the year typed into "Ano", then "&Ok". Only then
        // is the backend installed for the duration of FINALANO1.
        sb.type("Ano", yy).press("&Ok");
        kit::ScopedBackend use(sb);
        bookkeeping::FINALANO1();
    }

    void undo(kit::ScriptBackend& sb, const char* yy)
    {
        // The undo shows a warning dialog first, so a first "&Ok" answers it before the year
        // dialog receives the typed year and its own "&Ok".
        sb.press("&Ok").type("Ano", yy).press("&Ok");
        kit::ScopedBackend use(sb);
        bookkeeping::RESTANO1();
    }

    // The chart and the control record as they must stay after a refusal.
    void expectUnchanged(const std::vector<std::string>& chartBefore, const std::vector<std::string>& controlBefore)
    {
        // Compares against snapshots taken before the run, so a refused or failed run must leave
        // every balance, name and control field as it was, with no work files left behind.
        EXPECT_EQ(chart(core::PLANO()), chartBefore);
        EXPECT_EQ(control(core::CONTROLE()), controlBefore);
        EXPECT_TRUE(noWorkFiles());
    }

    // A hook that fails at the named step of a run.
    static std::function<void(const char*)> failAt(const char* at)
    {
        // The step name is compared by content, so the hook throws only at the one step whose name
        // equals the argument and lets every other step pass.
        return [at](const char* s) {
            if (std::string(s) == at)
                throw std::runtime_error("disk failure");
        };
    }
};

const char* const kSuccess = "info \"Informação\" \"Este ano foi encerrado com sucesso.\"";

TEST_F(YearClose, ArchivesTheYearAndOpensTheNextWithDecembersBalance)
{
    const auto chartBefore = chart(core::PLANO());
    const auto controlBefore = control(core::CONTROLE());
    kit::ScriptBackend sb;
    close(sb, "24");
    EXPECT_EQ(messages(sb), (std::vector<QString>{kSuccess}));

    // The archives hold the year as it was, all twelve months, and the control record.
    EXPECT_EQ(chart(core::PLANOyy("24")), chartBefore);
    EXPECT_EQ(control(core::CONTROyy("24")), controlBefore);
    EXPECT_TRUE(xbase::fileExists(core::indexPath(core::PLANOyy("24"))));
    EXPECT_TRUE(noWorkFiles());

    // January opens with December's closing balance: the normal account carries it,
    // the credit keeps its sign, the closed result account opens at zero.
    const std::string zeros = [] {
        std::string s;
        for (int i = 1; i < 48; ++i)
            s += " 0";
        return s;
    }();
    // P01SI now holds each account's former P12SF: 1048, -250000 and 0.
    EXPECT_EQ(chart(core::PLANO()), (std::vector<std::string>{"000001 CAIXA 1.1.01: 1048" + zeros,
                                                              "000002 FORNECEDORES 2.1.01: -250000" + zeros,
                                                              "000003 RECEITAS 3.1.01: 0" + zeros}));
    // The page counters start again; the rest of the control record stays.
    EXPECT_EQ(control(core::CONTROLE()),
              (std::vector<std::string>{"12|2479|0|0|0|0|0|0|0|0|0|0|0|0|0|0|"}));
}

TEST_F(YearClose, YearChainRefusalsChangeNothing)
{
    const auto chartBefore = chart(core::PLANO());
    const auto controlBefore = control(core::CONTROLE());
    const QString closed = "info \"Informação\" \"Este ano já foi encerrado.\"";
    const QString noDecember25 =
        "info \"Informações\" \"Atenção ao Finalizar o Ano, Atualmente não existe Diário do Mês 12 do Ano:25, Gerado "
        "e geralmente os encerramentos Anuais são feitos apos gerar o Mês 12 , mas se voce tem certeza o processo vai "
        "proseguir\"";
    const QString noPrevious24 =
        "info \"Informações\" \"Não e Possivel Finalizar Ano , Não existe Encerramento Anual Anterior referente o "
        "ano de:24, Verifique a necessidade de encerramento do ano e volte a gerar novamente\"";
    const QString nextClosed =
        "info \"Informações\" \"Não e Possivel Finalizar Ano , Pois existe Encerramento Anual do Ano Posterior ano "
        "de:25, Verifique a necessidade de Restauração do ano e volte a gerar novamente\"";
    struct Case {
        const char* yy;
        std::function<void()> arrange;
        std::vector<QString> messages;
    };
    // Year 23 is refused because its archive exists. Year 25 first warns about its missing
    // December journal, then refuses because no archive of 24 exists. Year 24 is refused once an
    // archive of 25 has been created. The last case's setup is never undone, so it must stay last.
    const std::vector<Case> cases{
        {"23", [] {}, {closed}},
        {"25", [] {}, {noDecember25, noPrevious24}},
        {"24", [this] { make(core::PLANOyy("25")); }, {nextClosed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yy);
        c.arrange();
        kit::ScriptBackend sb;
        close(sb, c.yy);
        EXPECT_EQ(messages(sb), c.messages);
        expectUnchanged(chartBefore, controlBefore);
    }
    // None of the refused runs may leave a partial archive of year 24.
    EXPECT_FALSE(exists(core::PLANOyy("24")));
    EXPECT_FALSE(exists(core::CONTROyy("24")));
}

TEST_F(YearClose, MissingDecemberJournalWarnsAndCloses)
{
    // With the December journal gone, the close of 24 gives the warning but still goes on, so two
    // notices are expected and the archive is written.
    xbase::Table::erase(core::tablePath(core::DIAR("12", "24")));
    kit::ScriptBackend sb;
    close(sb, "24");
    EXPECT_EQ(messages(sb).size(), 2u);
    EXPECT_TRUE(messages(sb).front().startsWith("info \"Informações\" \"Atenção ao Finalizar o Ano"));
    EXPECT_EQ(messages(sb).back(), kSuccess);
    EXPECT_TRUE(exists(core::PLANOyy("24")));
}

TEST_F(YearClose, CancelledYearDialogEndsSilently)
{
    kit::ScriptBackend sb;
    // Cancelling the year dialog must end the run without any notice and without an archive.
    sb.press("&Cancela");
    kit::ScopedBackend use(sb);
    bookkeeping::FINALANO1();
    EXPECT_TRUE(messages(sb).empty());
    EXPECT_FALSE(exists(core::PLANOyy("24")));
}

TEST_F(YearClose, TablesHeldElsewhereRefuseBeforeAnythingChanges)
{
    const auto chartBefore = chart(core::PLANO());
    const auto controlBefore = control(core::CONTROLE());
    struct Case {
        const core::TableDef& def;
        QStringList lock;
        QString message;
    };
    const std::vector<Case> cases{
        {core::PLANO(), {"shared", "record", "2"}, "stop \"Atenção\" \"Registro em Uso Na Rede\""},
        {core::CONTROLE(), {"shared", "record", "1"}, "stop \"Atenção\" \"Registro em Uso Na Rede\""},
        {core::HISTOR(), {"exclusive"}, "info \"Informação\" \"Arquivo está em uso em modo exclusivo\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.def.file);
        // A separate process holds the lock, with its arguments giving the table path and the lock
        // kind, e.g. record 2 of the chart locked in shared mode. The test waits for its "ready"
        // line so the close runs only while the lock is in place.
        test::HelperProcess other("xbase_locker", QStringList{QString::fromStdString(core::tablePath(c.def))} + c.lock);
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        close(sb, "24");
        EXPECT_EQ(messages(sb), (std::vector<QString>{c.message}));
        EXPECT_FALSE(exists(core::PLANOyy("24")));
        EXPECT_FALSE(exists(core::CONTROyy("24")));
        // The lock is released before the snapshot comparison so the shared reads can open the
        // tables.
        other.release();
        expectUnchanged(chartBefore, controlBefore);
    }
    // With every lock gone, the same close succeeds, which shows the refusals left nothing behind
    // that would block a later run.
    kit::ScriptBackend sb;
    close(sb, "24");
    EXPECT_EQ(messages(sb), (std::vector<QString>{kSuccess}));
}

TEST_F(YearClose, FailureHalfWayLeavesTheYearOpenAsItWas)
{
    const auto chartBefore = chart(core::PLANO());
    const auto controlBefore = control(core::CONTROLE());
    // Each engine step named here is made to throw in turn. After each failure there must be no
    // archive, the chart and control record must be unchanged, and there must be no work files.
    for (const char* at : {"copy", "rollover", "control", "publish"}) {
        SCOPED_TRACE(at);
        engine::NoProgress progress;
        engine::RecordingNotices notices;
        EXPECT_THROW(engine::closeYear(core::App::get().session(), 24, progress, notices, failAt(at)),
                     std::runtime_error);
        EXPECT_FALSE(exists(core::PLANOyy("24")));
        EXPECT_FALSE(exists(core::CONTROyy("24")));
        expectUnchanged(chartBefore, controlBefore);
    }

    // The archive cannot take its name after the roll-over: put back, and said so.
    const QString blocker = dir.path() + "/EMP01/plano24.cdx";
    // A non-empty directory is created where the archive's index file must go, so giving the
    // archive its name after the roll-over fails with EISDIR, and that error text is quoted in the
    // notice.
    ASSERT_TRUE(QDir().mkpath(blocker + "/in-the-way"));
    kit::ScriptBackend sb;
    close(sb, "24");
    EXPECT_EQ(messages(sb), (std::vector<QString>{"stop \"Atenção\" \"Não foi possível gravar os arquivos ("
                                                  + QString::fromLocal8Bit(std::strerror(EISDIR))
                                                  + "); nada foi alterado.\""}));
    EXPECT_FALSE(exists(core::PLANOyy("24")));
    EXPECT_FALSE(exists(core::CONTROyy("24")));
    expectUnchanged(chartBefore, controlBefore);
}

// ---- the undo ----

const char* const kRestored = "info \"Informação\" \"Este ano foi restaurado com sucesso.\"";

TEST_F(YearClose, UndoBringsTheYearBack)
{
    const auto chartBefore = chart(core::PLANO());
    const auto controlBefore = control(core::CONTROLE());
    {
        kit::ScriptBackend sb;
        close(sb, "24");
    }
    // The new year: an account renamed, a new account, a page counter used.
    {
        // Changes made in the new year: account 1 is renamed and given a January value, account 4
        // is added, and DIAPAG01 is used.
        auto pla = open(core::PLANO());
        pla->goTo(1);
        pla->setStr("P_NOME", "CAIXA GERAL");
        pla->setScaled("P01DE", 999);
        pla->commit();
        addAccount(*pla, "000004", "NOVA", "1.1.02", 5000);
        auto con = open(core::CONTROLE());
        con->goTop();
        con->setScaled("DIAPAG01", 3);
        con->commit();
    }
    core::CLOSEALL();
    kit::ScriptBackend sb;
    undo(sb, "24");
    // The undo raises a tone record before the success notice; both are part of the expected
    // output.
    EXPECT_EQ(messages(sb), (std::vector<QString>{"tone \"\" \"1000/1 2000/1\"", kRestored}));
    auto expected = chartBefore;
    // Only the name survives from the new year: "CAIXA" (5 characters) becomes "CAIXA GERAL" in
    // the snapshot line, and every balance returns to the archived values.
    expected[0].replace(expected[0].find("CAIXA"), 5, "CAIXA GERAL");
    // An account that is not in the archive stays in the chart with all 48 balance fields at zero.
    std::string newAccount = "000004 NOVA 1.1.02:";
    for (int i = 0; i < 48; ++i)
        newAccount += " 0";
    expected.push_back(newAccount);
    EXPECT_EQ(chart(core::PLANO()), expected);
    // The control record, counters included, returns to its value from before the close, and the
    // archive and its index are removed.
    EXPECT_EQ(control(core::CONTROLE()), controlBefore);
    EXPECT_FALSE(exists(core::PLANOyy("24")));
    EXPECT_FALSE(exists(core::CONTROyy("24")));
    EXPECT_FALSE(xbase::fileExists(core::indexPath(core::PLANOyy("24"))));
}

TEST_F(YearClose, UndoAddsArchivedAccountsMissingFromTheChart)
{
    {
        kit::ScriptBackend sb;
        close(sb, "24");
    }
    {
        auto pla = open(core::PLANO());
        pla->goTo(2);
        pla->deleteRecord();
        // Packing physically removes record 2, so the chart holds two records before the undo.
        pla->pack();
    }
    kit::ScriptBackend sb;
    undo(sb, "24");
    EXPECT_EQ(messages(sb).back(), kRestored);
    const auto now = chart(core::PLANO());
    ASSERT_EQ(now.size(), 3u);
    // The re-added account comes last, and its first balance starts with 2 because the archived
    // P01SI is 2000 + 1 = 2001; the 29 characters cover the code, name, account code and that
    // first digit.
    EXPECT_EQ(now[2].substr(0, 29), "000002 FORNECEDORES 2.1.01: 2");
}

TEST_F(YearClose, UndoRefusals)
{
    struct Case {
        const char* yy;
        std::function<void()> arrange;
        QString message;
    };
    const std::vector<Case> cases{
        {"24", [] {}, "info \"Informação\" \"Este ano não foi gerado.\""},
        {"23",
         [this] {
             // January to March journals of year 24 exist, and the notice names 03/24, the last of
             // them.
             for (const char* mm : {"01", "02", "03"})
                 make(core::DIAR(mm, "24"));
         },
         "info \"Informações\" \"Atenção o mes de 03/24, está gerado para você Restaurar o Ano, é necessário "
         "restaurar todos os meses do ano de:24, Após esse procedimento volte aqui e continue o processo de "
         "restauração do ano\""},
        {"23", [this] { xbase::Table::erase(core::tablePath(core::DIAR("12", "24"))); make(core::PLANOyy("24")); },
         "info \"Informações\" \"Não e Possivel Restaurar Ano , Pois existe Encerramento Anual do Ano Posterior ano "
         "de:24, Verifique a necessidade de Restauração do ano e volte a Restaurar novamente\""},
    };
    // Year 23's journals of the next year: only the December one of the chain setup
    // would count; it is taken away for the first cases.
    xbase::Table::erase(core::tablePath(core::DIAR("12", "24")));
    const auto chartBefore = chart(core::PLANO());
    const auto controlBefore = control(core::CONTROLE());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        c.arrange();
        kit::ScriptBackend sb;
        undo(sb, c.yy);
        EXPECT_EQ(messages(sb), (std::vector<QString>{c.message}));
        expectUnchanged(chartBefore, controlBefore);
        // The January to March journals are erased after every case, so each case starts without
        // them; the third case removes the December journal again, which is already gone.
        for (const char* mm : {"01", "02", "03"})
            xbase::Table::erase(core::tablePath(core::DIAR(mm, "24")));
    }
    // Every refusal must leave the archive of year 23 in place.
    EXPECT_TRUE(exists(core::PLANOyy("23")));
}

TEST_F(YearClose, UndoWarningCancelEndsBeforeTheYearDialog)
{
    kit::ScriptBackend sb;
    std::vector<QString> says;
    std::vector<kit::Font> fonts;
    // The callback inspects the warning dialog when it opens: its 385 by 180 size, plus the text
    // and font of each Say control in order.
    sb.call([&](kit::Dialog& d) {
        EXPECT_EQ(d.width(), 385);
        EXPECT_EQ(d.height(), 180);
        for (const auto& c : d.controls())
            if (auto* say = dynamic_cast<kit::Say*>(c.get())) {
                says.push_back(say->text());
                fonts.push_back(say->font);
            }
    });
    sb.press("&Cancela");
    kit::ScopedBackend use(sb);
    bookkeeping::RESTANO1();
    // Cancelling the warning must record only that dialog, so the year dialog never opens.
    EXPECT_EQ(lines(sb.records()), (std::vector<QString>{"dialog \"INFORMAÇÃO IMPORTANTE\" \"\""}));
    EXPECT_EQ(says, (std::vector<QString>{
                        "Quando você restaurar o ano que deseja, irá sobrepor todas as",
                        "contas já existentes pelos valores e nomeclaturas  utilizadas",
                        QString("no  ano  em  que  está  sendo  restaurado,  caso haja") + QChar(0xA0) + " contas",
                        "cadastradas tomar cuidado com as nomeclaturas sobrepostas...",
                    }));
    for (const kit::Font& f : fonts)
        EXPECT_EQ(f, (kit::Font{"Arial", 0, true}));
}

TEST_F(YearClose, UndoRefusedWhileTheControlRecordIsOpenElsewhere)
{
    {
        kit::ScriptBackend sb;
        close(sb, "24");
    }
    const auto chartBefore = chart(core::PLANO());
    const auto controlBefore = control(core::CONTROLE());
    struct Case {
        const core::TableDef& def;
        QStringList lock;
        QString message;
    };
    const std::vector<Case> cases{
        {core::CONTROLE(), {"shared"}, "info \"Informação\" \"Arquivo está em uso em modo exclusivo\""},
        {core::PLANO(), {"shared", "record", "1"}, "stop \"Atenção\" \"Registro em Uso Na Rede\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.def.file);
        test::HelperProcess other("xbase_locker", QStringList{QString::fromStdString(core::tablePath(c.def))} + c.lock);
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        undo(sb, "24");
        EXPECT_EQ(messages(sb), (std::vector<QString>{c.message}));
        other.release();
        expectUnchanged(chartBefore, controlBefore);
        // After each refusal the archive of 24 must still exist, so the undo can still be run
        // later.
        EXPECT_TRUE(exists(core::PLANOyy("24")));
    }
}

TEST_F(YearClose, UndoFailingHalfWayPutsEverythingBack)
{
    {
        kit::ScriptBackend sb;
        close(sb, "24");
    }
    {
        auto pla = open(core::PLANO());
        pla->goTo(1);
        pla->deleteRecord();
        // Account 1 is removed before the snapshots, so a failed undo must not bring it back.
        pla->pack();
    }
    const auto chartBefore = chart(core::PLANO());
    const auto controlBefore = control(core::CONTROLE());
    // A throw at "restore", "controls" or "erase" must leave both archives in place and the chart
    // and control record as they were just before the undo.
    for (const char* at : {"restore", "controls", "erase"}) {
        SCOPED_TRACE(at);
        engine::RecordingNotices notices;
        EXPECT_THROW(engine::undoYearClose(core::App::get().session(), 24, notices, failAt(at)), std::runtime_error);
        EXPECT_TRUE(exists(core::PLANOyy("24")));
        EXPECT_TRUE(exists(core::CONTROyy("24")));
        EXPECT_EQ(chart(core::PLANO()), chartBefore);
        EXPECT_EQ(control(core::CONTROLE()), controlBefore);
    }
}

} // namespace
