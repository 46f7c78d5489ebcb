// The referential charts: the consultation screens with their regime restriction and
// searches, the code checks and pickers of the account dialogs, and the listings.
#include "base/codepage.h"
#include "base/date.h"
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/pagepreview.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "kit/qtbackend.h"
#include "kit/scripted.h"
#include "registers/refcharts.h"
#include "reports/reflisting.h"
#include "support/companyroot.h"
#include "support/companytables.h"
#include "support/listingenv.h"
#include "support/pdfwords.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QTableView>

using namespace pemk;
using namespace pemk::registers;

namespace {

// An empty regime leaves RESPONS unwritten, which makes a row that belongs to no regime.
struct Row {
    std::string code, name, regime;
};

class RefCharts : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        test::makeRootAndCompanyTables();
    }

    // Every row gets type "A" and start date "20150101", which the ECD grid shows as "01/01/2015".
    // The handle is then released and all tables closed, so the screen under test opens the file
    // itself.
    void add(const core::TableDef& def, const std::vector<Row>& rows)
    {
        core::TablePtr t = core::USE(def, false);
        ASSERT_TRUE(t);
        for (const auto& r : rows) {
            ASSERT_TRUE(t->append());
            t->setStr("P_CODCTA", r.code);
            core::setFieldText(*t, "P_NOME", QString::fromStdString(r.name));
            t->setStr("TIPOCON", "A");
            t->setDate("DATAINI", "20150101");
            if (!r.regime.empty())
                t->setStr("RESPONS", r.regime);
            t->commit();
        }
        t.reset();
        core::CLOSEALL();
    }
    void addEcd()
    {
        // Rows are inserted out of code order so that the screen's code order can be seen.
        add(core::PLANOREF(), {{"2", "PASSIVO", ""}, {"1.01.01", "CAIXA GERAL", ""}, {"1", "ATIVO", ""}, {"1.01", "CIRCULANTE", ""}});
    }
    void addEcf()
    {
        // Code 1 appears three times, with no regime, with "01" and with "02". This exposes both
        // the regime filter and which row wins among equal codes.
        add(core::PLANOECF(), {{"1", "ATIVO SEM REGIME", ""},
                               {"1", "ATIVO LUCRO REAL", "01"},
                               {"1.01", "CIRCULANTE LUCRO REAL", "01"},
                               {"1", "ATIVO PRESUMIDO", "02"}});
    }

    // The grid control is looked up by the name "50".
    static kit::Browse& grid(kit::Dialog& d) { return *d.findAs<kit::Browse>("50"); }
    // Column 0 holds the account code, so highlighted gives the code of the current row.
    static QString highlighted(kit::Dialog& d)
    {
        kit::Browse& b = grid(d);
        return b.source().cell(b.currentRow(), 0);
    }
    // "code name" of every row of the grid.
    static QStringList listed(kit::Dialog& d)
    {
        QStringList out;
        kit::Browse& b = grid(d);
        for (int r = 0; r < b.source().rowCount(); ++r)
            out << b.source().cell(r, 0) + " " + b.source().cell(r, 1);
        return out;
    }

    // The backend is installed only while the screen runs, and steps it never reached are reported
    // afterwards as a pending count.
    static void run(kit::ScriptBackend& sb, void (*screen)())
    {
        {
            kit::ScopedBackend scope(sb);
            screen();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
};

TEST_F(RefCharts, EcfScreenShowsTheCompanysRegimeAndRowsWithoutOne)
{
    addEcf();
    // The regime comes from VPLANECF. Rows without a regime appear under every regime, and a
    // regime with no rows of its own, such as "03", sees only those rows.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"", {"1 ATIVO SEM REGIME"}},
        // a row without a regime belongs to every regime
        {"01", {"1 ATIVO SEM REGIME", "1 ATIVO LUCRO REAL", "1.01 CIRCULANTE LUCRO REAL"}},
        {"03", {"1 ATIVO SEM REGIME"}},
    };
    for (const auto& [regime, want] : cases) {
        SCOPED_TRACE(regime.toStdString());
        core::App::get().VPLANECF = regime;
        kit::ScriptBackend sb;
        sb.call([&want](kit::Dialog& d) {
              EXPECT_EQ(d.title(), "PLANO DE CONTAS REFENCIAL DA ECF");
              EXPECT_EQ(listed(d), want);
          })
            .press("&Retornar");
        run(sb, PLANOECF1);
    }
}

// The ECD screen lists in code order. It also checks column headers and widths, Tipo "A", Inicio
// "01/01/2015", and an empty Fim.
TEST_F(RefCharts, EcdScreenListsInCodeOrderWithItsColumns)
{
    addEcd();
    kit::ScriptBackend sb;
    sb.call([](kit::Dialog& d) {
          EXPECT_EQ(listed(d), (QStringList{"1 ATIVO", "1.01 CIRCULANTE", "1.01.01 CAIXA GERAL", "2 PASSIVO"}));
          kit::Browse& b = grid(d);
          QStringList headers;
          for (const auto& c : b.columns())
              headers << c.header + "/" + QString::number(c.width);
          EXPECT_EQ(headers, (QStringList{"Conta/200", "Nome/630", "Tipo/40", "Inicio/100", "Fim/100"}));
          EXPECT_EQ(b.source().cell(0, 2), "A");
          EXPECT_EQ(b.source().cell(0, 3), "01/01/2015");
          EXPECT_EQ(b.source().cell(0, 4), "");
      })
        .press("&Ok");
    run(sb, PLANOREF1);
}

// Under the Qt back-end the grid keeps every column in the window, its last one ("Fim")
// included, however long the names, and is drawn light blue.
TEST_F(RefCharts, ScreensFitTheirColumnsToTheWindowInLightBlue)
{
    // Names of 100 characters would widen the columns past the window unless they are fitted.
    add(core::PLANOREF(), {{"1.01.01", std::string(100, 'N'), ""}});
    add(core::PLANOECF(), {{"1.01.01", std::string(100, 'N'), ""}});
    for (void (*screen)() : {&PLANOREF1, &PLANOECF1}) {
        kit::QtBackend qt;
        kit::ScopedBackend scoped(qt);
        bool seen = false;
        // screen() blocks in its modal dialog, so the check is scheduled to run once the dialog is
        // up. Rejecting the dialog lets screen() return, and seen proves the check actually ran.
        kit::later(0, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* tv = dlg ? dlg->findChild<QTableView*>() : nullptr;
            if (tv) {
                const QHeaderView* h = tv->horizontalHeader();
                const int last = h->count() - 1;
                EXPECT_EQ(tv->model()->headerData(last, Qt::Horizontal).toString(), "Fim");
                // The right edge of the last column must fall within the viewport, and the column
                // must be at least as wide as a date.
                EXPECT_LE(h->sectionViewportPosition(last) + h->sectionSize(last), tv->viewport()->width());
                EXPECT_GE(h->sectionSize(last), tv->fontMetrics().horizontalAdvance("00/00/0000"));
                EXPECT_EQ(tv->palette().color(QPalette::Base), QColor(202, 228, 255));
                seen = true;
            }
            if (dlg)
                dlg->reject();
        });
        screen();
        EXPECT_TRUE(seen);
    }
}

TEST_F(RefCharts, SearchesFindTheFirstRowBeginningWithTheTextOrGoToTheFirst)
{
    addEcd();
    kit::ScriptBackend sb;
    // Searching code "1.01" lands on that row and gives the focus back to the grid. The name field
    // upper-cases "caixa", and afterwards the grid stays in name order: ATIVO, CAIXA GERAL,
    // CIRCULANTE, PASSIVO. A miss shows an alert and moves the highlight to the first row.
    sb.press("Pesquisar &Conta")
        .type("Pesquisa", "1.01")
        .press("&Pesquisar")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(highlighted(d), "1.01");
            EXPECT_EQ(d.focused(), &grid(d));
        })
        .press("Pesquisar &Nome")
        .type("Pesquisa", "caixa")  // the field takes capitals
        .press("&Pesquisar")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(highlighted(d), "1.01.01");
            // the grid keeps the name order of the last search
            EXPECT_EQ(listed(d).first(), "1 ATIVO");
            EXPECT_EQ(grid(d).source().cell(1, 1), "CAIXA GERAL");
        })
        .press("Pesquisar &Conta")
        .type("Pesquisa", "9")
        .press("&Pesquisar")
        .expectMessage("Alerta", "Codigo da Conta , Não Localizada")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "1"); })
        .press("Pesquisar &Nome")
        .type("Pesquisa", "ZZZ")
        .press("&Pesquisar")
        .expectMessage("Alerta", "Nome da Conta , Não Localizada")
        .press("Pesquisar &Conta")
        .type("Pesquisa", "2")
        .press("&Retornar")  // leaves without moving
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "1"); })
        .press("&Retornar");
    run(sb, PLANOREF1);
    // Only the two alerts are recorded; successful searches show no message.
    EXPECT_EQ(sb.messages().size(), 2u);
}

TEST_F(RefCharts, EcfSearchPassesOverRowsOfOtherRegimes)
{
    addEcf();
    // Under regime 02, the code-1 row of regime 01 is hidden. A search for "1" lands on the row
    // without a regime, and "1.01", which exists only under 01, is not found.
    core::App::get().VPLANECF = "02";
    kit::ScriptBackend sb;
    sb.press("Pesquisar &Conta")
        .type("Pesquisa", "1")
        .press("&Pesquisar")
        // the first row of code 1 the regime sees: the one without a regime
        .call([](kit::Dialog& d) { EXPECT_EQ(grid(d).source().cell(grid(d).currentRow(), 1), "ATIVO SEM REGIME"); })
        .press("Pesquisar &Conta")
        .type("Pesquisa", "1.01")
        .press("&Pesquisar")
        .expectMessage("Alerta", "Codigo da Conta , Não Localizada")
        .press("&Retornar");
    run(sb, PLANOECF1);
}

TEST_F(RefCharts, ExclusiveOpenElsewhereKeepsTheScreenShut)
{
    // A helper process holds the table exclusively, so the screen shows only the in-use message.
    test::HelperProcess other("xbase_locker", {QString::fromStdString(core::tablePath(core::PLANOREF())), "exclusive"});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "ready");
    kit::ScriptBackend sb;
    run(sb, PLANOREF1);
    ASSERT_EQ(sb.messages().size(), 1u);
    EXPECT_EQ(sb.messages()[0].toLine(), "info \"Informação\" \"Arquivo está em uso em modo exclusivo\"");
    EXPECT_EQ(other.release(), 0);
}

// An account dialog's referential code field, checked by CHECKPLAREF when left.
class RefCheck : public RefCharts {
protected:
    // Both charts are seeded and opened, and their pointers are handed to c, where the check
    // functions look codes up.
    void SetUp() override
    {
        RefCharts::SetUp();
        addEcd();
        addEcf();
        ref = core::USE(core::PLANOREF(), false);
        ecf = core::USE(core::PLANOECF(), false);
        c.plaref = ref.get();
        c.plaecf = ecf.get();
    }
    void TearDown() override
    {
        // The handles are released before the base teardown.
        ref.reset();
        ecf.reset();
        RefCharts::TearDown();
    }

    // Builds a host dialog whose field is bound to 19 characters, which is why saved codes come
    // back padded to 19. Leaving the field runs the ECD or ECF check. The OP_ pointers give the
    // check access to the field and the name label so it can update them.
    void dialog(kit::ScriptBackend& sb, bool ecfField)
    {
        kit::ScopedBackend scope(sb);
        kit::Dialog dlg("Conta", 400, 120);
        dlg.say(10, 10, "Referencial:", 80, 18);
        QString& buf = ecfField ? c.VP_CODECF : c.VP_CODREF;
        kit::Get& g = dlg.get(10, 100, kit::bind(buf, 19), "@!", 150, 20);
        g.valid = [&] { return ecfField ? CHECKPLAECF(c) : CHECKPLAREF(c); };
        kit::Say& name = dlg.say(40, 10, "", 300, 18);
        name.setName("NomeRef");
        (ecfField ? c.OP_CODECF : c.OP_CODREF) = &g;
        (ecfField ? c.OP_NOMECF : c.OP_NOMREF) = &name;
        dlg.okButton(80, 150);
        dlg.exec();
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }

    core::TablePtr ref, ecf;
    RefCodes c;
};

TEST_F(RefCheck, UnknownCodeOpensThePickerAndKeepsTheFocusUntilACodeExists)
{
    kit::ScriptBackend sb;
    // An unknown code opens the ECD picker with all four rows. Picking and pressing Ok writes the
    // code into the field but keeps the focus there, and leaving again runs the check, which now
    // succeeds.
    sb.type("Referencial", "7.7")
        .expectMessage("Informação", "Atenção conta Referenciada da ECD não encontrada !!!")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "PLANO DE CONTAS REFERENCIAL DA ECD");
            EXPECT_EQ(listed(d).size(), 4);
        })
        .pick("Conta", "1.01.01")
        .press("&Ok")
        .expectFocus("Referencial")
        .expectValue("Referencial", "1.01.01")
        .tab()  // leaving again runs the check, which finds it
        .expectValue("NomeRef", "CAIXA GERAL")
        .press("&Ok");
    dialog(sb, false);
    // "1.01.01" is 7 characters, padded with 12 blanks to the bound width of 19.
    EXPECT_EQ(c.VP_CODREF, "1.01.01            ");
    EXPECT_EQ(c.VP_NOMREF, "CAIXA GERAL");
}

TEST_F(RefCheck, EmptiedFieldOpensThePickerOnceAndIsThenAccepted)
{
    c.VP_CODREF = "1.01";
    kit::ScriptBackend sb;
    // An emptied field shows the message and opens the picker once. Leaving with Retornar and no
    // pick is then accepted, and the name is cleared.
    sb.type("Referencial", "")
        .expectMessage("Informação", "Atenção conta Referenciada da ECD não encontrada !!!")
        .press("&Retornar")
        .press("&Ok");
    dialog(sb, false);
    EXPECT_EQ(c.VP_CODREF.trimmed(), "");
    EXPECT_EQ(c.VP_NOMREF, "");
}

TEST_F(RefCheck, ExactCodeOnlyAndEnterInThePickerPicks)
{
    kit::ScriptBackend sb;
    // "1.0" is refused even though codes begin with it. Activating row "2" fills the field, and
    // tab shows PASSIVO.
    sb.type("Referencial", "1.0")  // a prefix is no code
        .expectMessage("Informação", "Atenção conta Referenciada da ECD não encontrada !!!")
        .pick("Conta", "2")
        .activate()
        .expectValue("Referencial", "2")
        .tab()
        .expectValue("NomeRef", "PASSIVO")
        .press("&Ok");
    dialog(sb, false);
}

TEST_F(RefCheck, EcfPickerRefusesWithoutRegimeAndShowsOnlyTheRegimesRows)
{
    c.regime = "";
    {
        kit::ScriptBackend sb;
        kit::ScopedBackend scope(sb);
        // With no regime set, the ECF picker refuses with kNoRegime and returns false.
        EXPECT_FALSE(CONSUPLANO_ECF(c));
        ASSERT_EQ(sb.messages().size(), 1u);
        EXPECT_EQ(sb.messages()[0].toLine(), "info \"Atenção\" \"" + kNoRegime + "\"");
    }
    c.regime = "01";
    kit::ScriptBackend sb;
    // Ok takes the picker's current row, code 1. The later check then resolves code 1 to the
    // regime-01 row.
    sb.type("Referencial", "9")
        .expectMessage("Informação", "Atenção conta Referenciada da ECF não encontrada !!!")
        .call([](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "PLANO DE CONTAS REFERENCIAL DA ECF");
            EXPECT_EQ(listed(d), (QStringList{"1 ATIVO SEM REGIME", "1 ATIVO LUCRO REAL", "1.01 CIRCULANTE LUCRO REAL"}));
        })
        .press("&Ok")
        .tab()
        .expectValue("NomeRef", "ATIVO LUCRO REAL")  // the row of the company's regime
        .press("&Ok");
    dialog(sb, true);
}

// The ECF check is an exact look-up, as the ECD one: rows imported without a regime and
// rows of another regime are found; among rows of one code the company's regime comes first.
TEST_F(RefCheck, EcfCheckFindsAnExistingCodeWhateverItsRegime)
{
    // One row without a regime and one of regime 02 are added, so lookups of codes that exist only
    // outside regime 01 can be tried.
    for (auto [code, name, regime] : {std::tuple{"3.01", "RECEITA IMPORTADA", ""}, std::tuple{"2", "PASSIVO PRESUMIDO", "02"}}) {
        ASSERT_TRUE(ecf->append());
        ecf->setStr("P_CODCTA", code);
        ecf->setStr("P_NOME", name);
        ecf->setStr("RESPONS", regime);
        ecf->commit();
    }
    ecf->unlock();
    // Under 01, codes 3.01 and 2 are found through rows without a regime or of another regime. For
    // code 1, each regime gets its own row, and "03" or no regime falls back to ATIVO SEM REGIME.
    struct Case {
        const char *regime, *code, *name;
    } const cases[] = {
        {"01", "3.01", "RECEITA IMPORTADA"},
        {"01", "2", "PASSIVO PRESUMIDO"},
        {"01", "1", "ATIVO LUCRO REAL"},
        {"02", "1", "ATIVO PRESUMIDO"},
        {"03", "1", "ATIVO SEM REGIME"},
        {"", "1", "ATIVO SEM REGIME"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.regime) + " " + k.code);
        c.regime = k.regime;
        c.VP_CODECF = k.code;
        kit::ScriptBackend sb;
        kit::ScopedBackend scope(sb);
        EXPECT_TRUE(CHECKPLAECF(c));
        EXPECT_TRUE(sb.messages().empty());
        EXPECT_EQ(c.VP_NOMECF, k.name);
    }
    // "3.0" is only a prefix, so the check fails: the picker is opened and left with Retornar, and
    // false is returned.
    c.VP_CODECF = "3.0";  // a prefix is no code
    c.regime = "01";
    kit::ScriptBackend sb;
    sb.press("&Retornar");
    kit::ScopedBackend scope(sb);
    EXPECT_FALSE(CHECKPLAECF(c));
    EXPECT_EQ(sb.messages().at(0).text, "Atenção conta Referenciada da ECF não encontrada !!!");
}

// ---- the listings ----

class RefListing : public RefCharts, protected test::ListingEnv {
protected:
    // The listing setup supplies the company name and system name that appear in the header lines.
    void SetUp() override
    {
        RefCharts::SetUp();
        startListing();
        auto& app = core::App::get();
        app.VRASOEMP = "EMPRESA TESTE";
        app.TSIS = "PEMK";
        reports::installRefListing();
    }
    void TearDown() override
    {
        setRefListing({});
        endListing();
        RefCharts::TearDown();
    }
};

TEST_F(RefListing, TextRoadOfTheRegimesRowsInCodeOrder)
{
    addEcf();
    add(core::PLANOECF(), {{"1.02", "REALIZÁVEL A LONGO PRAZO", "01"}});
    // Regime 01 filters the printed rows the same way as the screen. Answering No to alphabetical
    // order prints in code order.
    core::App::get().VPLANECF = "01";
    printers.answer("Matricial");
    kit::ScopedPrinterSystem ps(printers);
    QByteArray bytes;
    kit::ScriptBackend sb;
    sb.press("&Imprimir")
        .answerNo()
        .call([&](kit::Dialog&) { bytes = spooled(); })
        .press("Exit")
        .call([](kit::Dialog& d) { EXPECT_EQ(highlighted(d), "1"); })
        .press("&Retornar");
    run(sb, PLANOECF1);
    ASSERT_FALSE(sb.messages().empty());
    EXPECT_EQ(sb.messages()[0].toLine(), "yesno \"Pergunta\" \"Deseja Imprimir em ordem alfabetica\"");

    const std::string today = base::Date::today().dtoc().toStdString();
    const std::string dashes(74, '-');
    std::string want = "\x12\x12\r\n EMPRESA TESTE\x0F";
    want += "\r\n PEMK" + std::string(100, ' ') + "Pagina:   1";
    // The title is 31 characters, so 73 blanks bring "Data:" to column 104 after the leading
    // blank.
    want += "\r\n Plano de Contas Referencial ECF" + std::string(104 - 31, ' ') + "Data:" + today;
    want += "\x12\r\n\r\n " + dashes;
    want += "\r\n CONTA                     NOME DA CONTA                                   ";
    want += "\r\n " + dashes;
    // Codes are left-justified in 24 columns before the name: "1" plus 23 blanks, and "1.01" plus
    // 20.
    want += "\r\n 1" + std::string(23, ' ') + "ATIVO SEM REGIME";  // a row for every regime
    want += "\r\n 1" + std::string(23, ' ') + "ATIVO LUCRO REAL";
    want += "\r\n 1.01" + std::string(20, ' ') + "CIRCULANTE LUCRO REAL";
    // The accented name is expected as CP850 bytes, since this path sends raw bytes to the
    // printer.
    want += "\r\n 1.02" + std::string(20, ' ') + base::toCp850(QStringLiteral("REALIZÁVEL A LONGO PRAZO"));
    // The page ends with a line of 80 dashes and a form feed.
    want += "\r\n " + std::string(80, '-') + "\x0C";
    EXPECT_EQ(bytes.toStdString(), want);
}

TEST_F(RefListing, GraphicRoadInNameOrder)
{
    addEcd();
    printers.answer("Laser");
    kit::ScopedPrinterSystem ps(printers);
    kit::ScriptBackend sb;
    // Answering Yes prints in name order, which puts 1.01.01 CAIXA GERAL before 1.01 CIRCULANTE.
    sb.press("&Imprimir").answerYes().press("&Retornar");
    run(sb, PLANOREF1);
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    EXPECT_EQ(rec.title, "Plano de Contas Referencial");
    ASSERT_EQ(rec.pages, 1);
    QStringList texts;
    for (const auto& op : rec.content.at(0).ops)
        if (const auto* t = std::get_if<kit::TextOp>(&op)) {
            // Only Courier New texts are kept, each tagged with its underline flag, so the
            // underlined column heading is told apart from the rows.
            if (t->font.family == "Courier New")
                texts << QString::number(t->font.underline) + ":" + t->text.trimmed();
        }
    EXPECT_EQ(texts, (QStringList{"0:" + QString(74, '_'), "1:CONTA                   NOME DA CONTA",
                                  "0:1", "0:ATIVO", "0:1.01.01", "0:CAIXA GERAL", "0:1.01", "0:CIRCULANTE",
                                  "0:2", "0:PASSIVO", "0:" + QString(74, '_')}));
}

// Printed to a PDF file, the listing reads back row by row under its heading, nothing
// left of the printable area.
TEST_F(RefListing, PdfReadsBackWithNothingLeftOfThePrintableArea)
{
    // The PDF check needs the pdftotext tool and is skipped without it.
    if (!test::havePdfText())
        GTEST_SKIP() << "pdftotext not installed";
    addEcd();
    const QString pdf = spool.file("referencial.pdf");
    printers.answerPdf(pdf);
    kit::ScopedPrinterSystem ps(printers);
    kit::ScriptBackend sb;
    sb.press("&Imprimir").answerNo().press("&Retornar");
    run(sb, PLANOREF1);
    const std::vector<test::PdfWord> words = test::pdfWords(pdf);
    ASSERT_FALSE(words.empty());
    const QStringList lines = test::pdfLines(words);
    // The four rows after the heading are in code order because the alphabetical question was
    // answered No.
    const int heading = lines.indexOf("CONTA NOME DA CONTA");
    ASSERT_GE(heading, 0) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.mid(heading + 1, 4), (QStringList{"1 ATIVO", "1.01 CIRCULANTE", "1.01.01 CAIXA GERAL", "2 PASSIVO"}));
    // Every word must start more than 3 points from the left edge, and none may extend past the
    // page width.
    EXPECT_GT(test::pdfLeftmost(words), 3.0);
    EXPECT_EQ(test::pdfPastRightEdge(words, test::pdfPageWidth(pdf)).join("; ").toStdString(), "");
}

} // namespace
