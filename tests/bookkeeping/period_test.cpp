// The period dialog, the year dialog and the day-balance check, run headless.
#include "bookkeeping/period.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "support/companyroot.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

// The printer header is included inside Qt's namespace, so that what it declares is found by
// argument-dependent lookup for QString values when gtest prints a failed expectation.
QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk;
using namespace pemk::bookkeeping;
using core::App;

namespace {

// The period tests run on a company root whose company folder is EMP01. The helpers below lay down
// empty period files and read back the messages a scripted dialog showed.
class Period : public test::CompanyRoot {
protected:

    // Marks a period file as present (the finder only looks at names).
    void touch(const QString& name)
    {
        // Opening for writing creates the empty file, and it is closed when f leaves scope, so
        // nothing is written.
        QFile f(dir.path() + "/EMP01/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Year 24 open, January and February posted: the finder proposes 03/24 ("G").
    void postedUpToFebruary24()
    {
        // The year archive of 23 and the journals of January and February 24. With both months
        // posted, the finder's "G" mode goes to the month after the last one.
        touch("PLANO23.DBF");
        touch("DIAR0124.DBF");
        touch("DIAR0224.DBF");
    }

    // Each record the script backend kept as a message, in its one-line text form, so that a test
    // can compare the whole list or check that it is empty.
    std::vector<QString> messages(const kit::ScriptBackend& sb) const
    {
        std::vector<QString> out;
        for (const auto& r : sb.messages())
            out.push_back(r.toLine());
        return out;
    }

};

// One row per typed month and year. After the two typed texts come, in order, the expected mmyy,
// the next month's text, the next period's mmyy, the previous period's mmyy and the year-before
// text.
struct Expected {
    const char* mes;
    const char* ano;
    const char* tmean;
    const char* tmepos;
    const char* tmeanpos;
    const char* tmeanant;
    const char* tanoanterior;
};

TEST_F(Period, OkPublishesTheMonthAndEveryValueDerivedFromIt)
{
    // Worked rows: 12/24 rolls forward to 01/25 and back to 11/24. 01/24 goes back to 12/23. 12/99
    // goes forward to 0100, so the year wraps in mmyy. For 01/00 the year-before text is "-1" and
    // does not wrap to 99.
    const Expected cases[] = {
        {"12", "24", "1224", "01", "0125", "1124", "23"},
        {"01", "25", "0125", "02", "0225", "1224", "24"},
        {"01", "24", "0124", "02", "0224", "1223", "23"},
        {"12", "99", "1299", "01", "0100", "1199", "98"},
        {"01", "00", "0100", "02", "0200", "1299", "-1"},
        {"3", "7", "0307", "04", "0407", "0207", "06"},  // typed short: zero-filled
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(std::string(c.mes) + "/" + c.ano);
        App::get().EXCLUSIVE = true;
        kit::ScriptBackend sb;
        sb.type("Mês", c.mes).type("Ano", c.ano).press("&Ok");
        kit::ScopedBackend use(sb);
        // Mode "G" with nothing laid down in the folder. The typed values replace whatever the
        // finder proposed.
        const auto p = SPMESANO(u"G");
        ASSERT_TRUE(p);
        const App& a = App::get();
        // rightJustified pads a short entry, so "3" becomes "03", and leaves two-character entries
        // as they are.
        const QString mes = QString(c.mes).rightJustified(2, '0');
        const QString ano = QString(c.ano).rightJustified(2, '0');
        EXPECT_EQ(p->mm(), mes);
        EXPECT_EQ(p->yy(), ano);
        // The period is handed back to the caller only.
        EXPECT_FALSE(a.period());  // nothing kept in App
        // the values derived from the month and year
        EXPECT_EQ(p->mmyy(), c.tmean);
        EXPECT_EQ(p->nextMonthText(), c.tmepos);
        EXPECT_EQ(p->next().mmyy(), c.tmeanpos);
        EXPECT_EQ(p->previous().mmyy(), c.tmeanant);
        EXPECT_EQ(p->yearBeforeText(), c.tanoanterior);
        EXPECT_FALSE(a.EXCLUSIVE);
        // Every scripted step was used, so no dialog was skipped or left unanswered.
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
}

TEST_F(Period, DialogIsPrefilledByTheFinderInEitherMode)
{
    postedUpToFebruary24();
    // Both modes run on the same files. "G" proposes 03, the month after the last journal, and "R"
    // proposes 02, the last posted month.
    for (auto [mode, month] : {std::pair{u"G", "03"}, std::pair{u"R", "02"}}) {
        kit::ScriptBackend sb;
        sb.expectValue("Mês", month).expectValue("Ano", "24").press("&Ok");
        kit::ScopedBackend use(sb);
        const auto p = SPMESANO(mode);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->mmyy(), QString(month) + "24");
    }
}

TEST_F(Period, InvalidOrBlankMonthStartsAgainPrefilledAfresh)
{
    postedUpToFebruary24();
    kit::ScriptBackend sb;
    // 13/30 is refused and the dialog comes back with the finder's 03/24, not with the typed
    // values. 00 is refused with the same message. A blank month gets its own message and the
    // prefill again. Ok on 03 then gives 0324.
    sb.type("Mês", "13").type("Ano", "30").press("&Ok")
        .expectMessage("Informação", "Mês invalido.")
        .expectValue("Mês", "03").expectValue("Ano", "24")
        .type("Mês", "00").press("&Ok")
        .expectMessage("Informação", "Mês invalido.")
        .type("Mês", "").press("&Ok")
        .expectMessage("Informação", "Mês não pode ser deixado em branco!!")
        .expectValue("Mês", "03")
        .press("&Ok");
    kit::ScopedBackend use(sb);
    const auto p = SPMESANO(u"G");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->mmyy(), "0324");
    EXPECT_EQ(sb.pendingSteps(), 0u);
}

TEST_F(Period, BlankYearCannotBeLeftAndCancelReturnsFalse)
{
    postedUpToFebruary24();
    App::get().EXCLUSIVE = true;
    kit::ScriptBackend sb;
    // A blank year shows no message: Ok leaves the focus on the year field, and only Cancela ends
    // the dialog, with no period.
    sb.type("Ano", "").expectFocus("Ano").press("&Ok").expectFocus("Ano").press("&Cancela");
    kit::ScopedBackend use(sb);
    EXPECT_FALSE(SPMESANO(u"G"));
    EXPECT_TRUE(messages(sb).empty());
    // No period is kept anywhere; the default open mode is left as it was.
    EXPECT_EQ(App::get().TMES + App::get().TANO, "");
    EXPECT_TRUE(App::get().EXCLUSIVE);
}

// CONTROLE is created and opened through core::USE, and the handle is held here. After Ok the same
// handle reports closed, so the dialog closed a table it did not open.
TEST_F(Period, OkClosesEveryOpenTable)
{
    const core::TableDef& def = core::CONTROLE();
    const std::string path = core::tablePath(def);
    xbase::Table::create(path, def.fields);
    core::TablePtr con = core::USE(path);
    ASSERT_TRUE(con && con->isOpen());
    kit::ScriptBackend sb;
    sb.type("Mês", "05").type("Ano", "24").press("&Ok");
    kit::ScopedBackend use(sb);
    ASSERT_TRUE(SPMESANO(u"G"));
    EXPECT_FALSE(con->isOpen());
}

TEST_F(Period, YearDialogGivesOnlyTheYearValues)
{
    struct Case {
        const char* typed;
        const char* tano;
        const char* before;
        const char* after;
    };
    // "0" is padded to "00", with -1 before it and 01 after it. The year after 99 is "100", so the
    // year texts do not wrap.
    const Case cases[] = {{"24", "24", "23", "25"}, {"99", "99", "98", "100"}, {"0", "00", "-1", "01"}};
    App::get().TMES = "07";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        kit::ScriptBackend sb;
        // Unlike the period dialog, the year field opens blank.
        sb.expectValue("Ano", "").type("Ano", c.typed).press("&Ok");
        kit::ScopedBackend use(sb);
        const auto p = FPEGAANO();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->yy(), c.tano);
        EXPECT_EQ(App::get().TMES + App::get().TANO, "07");
        // the years around it, derived from the period with the new year
        EXPECT_EQ(p->yearBeforeText(), c.before);
        EXPECT_EQ(p->yearAfterText(), c.after);
    }
    kit::ScriptBackend sb;
    // With a blank year, Ok only keeps the focus on the year field. Cancela then gives no period
    // and no message.
    sb.press("&Ok").expectFocus("Ano").press("&Cancela");
    kit::ScopedBackend use(sb);
    EXPECT_FALSE(FPEGAANO());
    EXPECT_TRUE(messages(sb).empty());
}

TEST(PeriodText, FourDigitYearOfThePostedYearMessages)
{
    // These cases place the century boundary between 89 and 90: 00 to 89 read as 20xx, and 90
    // reads as 1990.
    EXPECT_EQ(fourDigitYear("89"), "2089");
    EXPECT_EQ(fourDigitYear("90"), "1990");
    EXPECT_EQ(fourDigitYear("00"), "2000");
    EXPECT_EQ(fourDigitYear("24"), "2024");
}

// The day-balance check over a real entry file with its index.
class DayCheck : public Period {
protected:
    // The period 03/24 is put in App, and the entry file for 03/24 is created with every tag its
    // definition lists. The file stays open exclusively for add and run.
    void SetUp() override
    {
        Period::SetUp();
        App::get().TMES = "03";
        App::get().TANO = "24";
        const core::TableDef def = core::LOTE("03", "24");
        path = core::tablePath(def);
        xbase::Table::create(path, def.fields);
        auto r = xbase::Table::open(path, xbase::OpenMode::Exclusive);
        lote = std::move(r.table);
        for (const auto& t : def.tags)
            lote->createTag(t.name, t.expr);
    }
    // Appends and commits one entry. The amounts are in cents: 10000 against 9999 shows later as a
    // day difference of 0,01.
    void add(const char* lancam, const char* date, const char* contad, const char* contac, int64_t d, int64_t c)
    {
        ASSERT_TRUE(lote->append());
        lote->setStr("LANCAM", lancam);
        lote->setDate("DATALA", date);
        lote->setStr("CONTAD", contad);
        lote->setStr("CONTAC", contac);
        lote->setScaled("VALORD", d);
        lote->setScaled("VALORC", c);
        lote->commit();
    }
    // The lines of the result dialog, with whether each is drawn in the highlight colour.
    std::vector<std::pair<QString, bool>> run(kit::ScriptBackend& sb, QString* title = nullptr)
    {
        std::vector<std::pair<QString, bool>> lines;
        // Registered before Sair, the callback reads the result dialog while it is shown. It takes
        // each Say control whose name starts with "dia", and whether it is drawn in the highlight
        // colour.
        sb.call([&](kit::Dialog& d) {
              if (title)
                  *title = d.title();
              for (const auto& c : d.controls())
                  if (auto* s = dynamic_cast<kit::Say*>(c.get()); s && s->name().startsWith("dia"))
                      lines.push_back({s->text(), s->fore == QColor(206, 124, 240)});
          }).press("Sai&r");
        kit::ScopedBackend use(sb);
        // The check returns true whether or not the days balance. The outcome is carried in App's
        // TEMDIFE.
        EXPECT_TRUE(CADLOTCHK(*lote, engine::Period(3, 24)));
        return lines;
    }

    std::string path;
    std::unique_ptr<xbase::Table> lote;
};

TEST_F(DayCheck, EveryDayGetsItsLineAndADifferenceSetsTheFlag)
{
    // Entered out of date order: the check goes by date.
    add("000003", "20240305", "000019", "000027", 5000, 5000);
    // Day 04 has 10000 in debits against 9999 in credits, a one-cent difference, so its line is
    // highlighted. Day 05 balances at 5000 because the credit of 123456 has no account. Day 06 has
    // only a debit of 123456789 cents.
    add("000001", "20240304", "000019", "", 10000, 0);
    add("000002", "20240304", "", "000027", 0, 9999);
    // A credit amount without a credit account counts for nothing.
    add("000004", "20240305", "", "", 0, 123456);
    add("000005", "20240306", "000019", "", 123456789, 0);
    App::get().TEMDIFE = false;
    kit::ScriptBackend sb;
    QString title;
    const auto lines = run(sb, &title);
    // The title ends after "dia(s): " without listing the days that differ.
    EXPECT_EQ(title, "LANÇAMENTOS DO MES: 03/24  - Diferença no(s) dia(s): ");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::pair(QString("04/03/2024          0,01"), true));
    EXPECT_EQ(lines[1], std::pair(QString("05/03/2024          0,00"), false));
    // The picture "@E 999999,999.99" groups the last thousands only.
    EXPECT_EQ(lines[2], std::pair(QString("06/03/2024   1234.567,89"), true));
    EXPECT_TRUE(App::get().TEMDIFE);
    // Left on the entry-number order at its first record.
    EXPECT_EQ(lote->order(), 1);
    EXPECT_EQ(lote->str("LANCAM"), "000001");
}

TEST_F(DayCheck, BalancedAndEmptyFilesLeaveTheFlagOff)
{
    // Set first so that each run below has to clear it.
    App::get().TEMDIFE = true;
    {
        kit::ScriptBackend sb;
        EXPECT_TRUE(run(sb).empty());
        EXPECT_FALSE(App::get().TEMDIFE);
        // The only record is the dialog itself: no message and no day line.
        ASSERT_EQ(sb.records().size(), 1u);  // the dialog is shown all the same
    }
    add("000001", "20240301", "000019", "000027", 100, 100);
    kit::ScriptBackend sb;
    EXPECT_EQ(run(sb).size(), 1u);
    EXPECT_FALSE(App::get().TEMDIFE);
}

TEST_F(DayCheck, LinesFillColumnsOfEight)
{
    // Nine balanced days, 1 to 9 of March, numbered 000001 to 000009 in date order.
    for (int d = 1; d <= 9; ++d)
        add(QString("%1").arg(d, 6, 10, QChar('0')).toLatin1().constData(),
            QString("202403%1").arg(d, 2, 10, QChar('0')).toLatin1().constData(), "000019", "000027", 1, 1);
    kit::ScriptBackend sb;
    std::vector<kit::Rect> rects;
    // This callback is queued ahead of the one run adds, and gathers the rectangle of every day
    // line.
    sb.call([&](kit::Dialog& d) {
        for (const auto& c : d.controls())
            if (c->name().startsWith("dia"))
                rects.push_back(c->rect());
    });
    run(sb);
    ASSERT_EQ(rects.size(), 9u);
    // Lines step 14 rows down from row 10, eight to a column. The ninth starts a second column at
    // row 10, 190 to the right.
    EXPECT_EQ(rects[0].row, 10);
    EXPECT_EQ(rects[0].col, 5);
    // A line's height apart, the next column clear of the longest line.
    EXPECT_EQ(rects[7].row, 10 + 7 * 14);
    EXPECT_EQ(rects[8].row, 10);
    EXPECT_EQ(rects[8].col, 5 + 190);
}

// The period operations run as the test driver runs them: a second process with a
// script of answers against a data root.
class Driver : public Period {
protected:
    // Tests on this fixture are skipped when the driver program was not built, rather than
    // failing.
    void SetUp() override
    {
        Period::SetUp();
        program = pemk::test::helperProgram("pemk_driver");
        if (!QFile::exists(program))
            GTEST_SKIP() << "pemk_driver is not built";
    }
    // Writes the answers to script.txt and runs the driver on this root for the named operation.
    // Its exit code is stored through code, and its standard output is returned as text.
    QString run(const QString& operation, const QByteArray& script, int* code)
    {
        QFile f(dir.file("script.txt"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script);
        f.close();
        QByteArray out;
        *code = test::runProgram(program, {"--root", dir.path(), "--script", f.fileName(), operation}, &out);
        return QString::fromUtf8(out);
    }
    QString program;
};

TEST_F(Driver, PeriodDialogPrefilledFromTheCompanyFolder)
{
    postedUpToFebruary24();
    int code = -1;
    // The prefill of 03/24 is checked, 13 is refused, and 12 is accepted. The driver then reports
    // every derived value in a "Resultado" message, up to TANOPOSTERIOR=25.
    const QString out = run("SPMESANO",
                            "expect-value \"Mês\" 03\nexpect-value \"Ano\" 24\n"
                            "type \"Mês\" 13\npress \"&Ok\"\n"
                            "expect-message \"Informação\" \"Mês invalido.\"\n"
                            "type \"Mês\" 12\npress \"&Ok\"\n",
                            &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_EQ(out, "dialog \"Selecionar Mês/Ano\" \"\"\n"
                   "info \"Informação\" \"Mês invalido.\"\n"
                   "dialog \"Selecionar Mês/Ano\" \"\"\n"
                   "info \"Resultado\" \"TMES=12 TANO=24 TMEAN=1224 TMEPOS=01 TMEANPOS=0125 TMEANANT=1124 "
                   "TANOANTERIOR=23 TANOPOSTERIOR=25\"\n"
                   "exit 0\n");
}

TEST_F(Driver, RepairOfAClosedYearsMask)
{
    const core::TableDef def = core::CONTROyy("23");
    const std::string path = core::tablePath(def);
    {
        // The inner scope drops the table handle before the driver process opens the same file.
        xbase::Table::create(path, def.fields);
        auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
        t->append();
        t->setNumber("C_NDI", 12);
        t->setStr("C_GRAUS", "2479");
        t->setNumber("DIAPAGDR", 600);
        t->commit();
    }
    int code = -1;
    // The operation asks for the year, then shows the control record with the mask 2479 prefilled,
    // and 02040709 is typed over it.
    const QString out = run("CONTROLECONSERTO",
                            "type \"Ano\" 23\npress \"&Ok\"\n"
                            "expect-value \"Localização do Ponto na Conta\" 2479\n"
                            "type \"Localização do Ponto na Conta\" 02040709\npress \"&Ok\"\n",
                            &code);
    EXPECT_EQ(code, 0) << out.toStdString();
    EXPECT_EQ(out, "dialog \"Selecionar Ano\" \"\"\ndialog \"Manutenção do Controle\" \"\"\nexit 0\n");
    // Reopened after the driver has ended: only C_GRAUS changed, and DIAPAGDR keeps 600.
    auto t = xbase::Table::open(path, xbase::OpenMode::Shared).table;
    t->goTop();
    EXPECT_EQ(t->str("C_GRAUS"), "02040709");
    EXPECT_EQ(t->number("DIAPAGDR"), 600);
}

} // namespace
