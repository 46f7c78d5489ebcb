#include "reports/trialbalance.h"

#include "base/picture.h"
#include "base/text.h"
#include "bookkeeping/period.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "core/report.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/trialbalance.h"
#include "base/codepage.h"
#include "kit/backend.h"
#include "kit/controls.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "base/paths.h"
#include "engine/records.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "registers/chartrules.h"
#include "reports/registerlisting.h"
#include "reports/tdosprn.h"
#include "reports/reportrun.h"
#include "xbase/table.h"

#include <vector>

namespace pemk::reports {

using engine::PeriodFigures;
using Money = base::Money;

PeriodFigures SOMACAMPOSBALANCETE(const xbase::Table& chart) { return engine::periodFigures(chart, ChartPeriod::ofYear()); }

std::optional<PeriodFigures> SOMACAMPOSBALANCETETRIMESTRE(const xbase::Table& chart, const QString& quarter)
{
    if (quarter.size() != 1 || quarter[0] < QLatin1Char('1') || quarter[0] > QLatin1Char('4'))
        return std::nullopt;
    return engine::periodFigures(chart, ChartPeriod::ofQuarter(quarter.toInt()));
}

namespace {

enum class Variant { Monthly, Yearly, Quarter, Alphabetical };

const QString kInfoLower = QStringLiteral("informação");
const QString kInfo = QStringLiteral("Informação");

const QString kHeaderMonth = QStringLiteral(
    "CONTA                                                        SALDO ANTERIOR     DEBITO DO MES    CREDITO DO MES        SALDO ATUAL");
const QString kHeaderYearFirst = QStringLiteral(
    "CONTA                                                        SALDO INICIAL    DEBITO ACUMULADO   CREDITO ACUMULADO     SALDO FINAL");
const QString kHeaderYearLater = QStringLiteral(
    "CONTA                                                        SALDO INICIAL    DEBITO ACULULADO   CREDITO ACUMULADO     SALDO FINAL");

QString balanceText(Money m)
{
    return base::transform(m, u"@E 999,999,999.99") + (m.cents() < 0 ? QStringLiteral("-") : QStringLiteral(" "));
}

QString movementText(Money m)
{
    return base::transform(m, u"@E 9999,999,999.99") + (m.cents() < 0 ? QStringLiteral("-") : QStringLiteral(" "));
}

Money absMoney(Money m) { return m.cents() < 0 ? Money::fromCents(-m.cents()) : m; }

// One line of the walk's output: an empty line or an account's row.
struct Line {
    bool blank = true;
    QString code, name;
    PeriodFigures ss;
};

// A record that passed the zero test: its page check comes before its lines.
struct Processed {
    std::vector<Line> lines;
};

struct Run {
    explicit Run(const engine::Period& p) : chosen(p) {}
    engine::Period chosen;  // the month of the period dialog, or December of the year of the year dialog
    Variant variant = Variant::Monthly;
    ChartPeriod period;
    int level = 5;
    bool analysis = false;
    bool fullHeader = false;
    QString quarter = QStringLiteral("1");
    QString from, to;
    QString CODIDES, CODIREC;
    CompanyCopy company;
    core::TablePtr con, pla, enc, emp;
    engine::Mask mask;  // the account mask of the control record read

    // results of the walk
    std::vector<Processed> records;
    PeriodFigures grand;
    Money assets, liabilities, expenses, revenues;

    bool monthly() const { return variant == Variant::Monthly; }
    QString periodLine() const
    {
        if (variant == Variant::Monthly || variant == Variant::Alphabetical)
            return QStringLiteral("MES - ") + chosen.mm() + QLatin1Char('/') + chosen.yy();
        return QStringLiteral("ANO - ") + chosen.yy();
    }
    QString header(bool firstTextPage) const
    {
        if (variant == Variant::Monthly || variant == Variant::Alphabetical)
            return kHeaderMonth;
        return firstTextPage ? kHeaderYearFirst : kHeaderYearLater;
    }
};

// Walks the chart once (the engine's walk) and keeps what both roads print.
void walk(Run& run, xbase::Table& pla, bool textRoad)
{
    const engine::Mask& mask = run.mask;
    const bool alphabetical = run.variant == Variant::Alphabetical;
    engine::TrialBalanceOptions o;
    o.period = run.period;
    o.alphabetical = alphabetical;
    o.from = run.from;
    o.to = run.to;
    o.level = run.level;
    o.groupFigures = run.monthly();
    o.expenseGroup = run.CODIDES;
    o.revenueGroup = run.CODIREC;
    // The wait dialog names the account being read: the monthly and alphabetical variants
    // on both roads, the yearly one on the graphic road only, the quarter never.
    const bool progress = run.variant == Variant::Monthly || alphabetical
                          || (run.variant == Variant::Yearly && !textRoad);
    std::function<void(const QString&)> onAccount;
    if (progress)
        onAccount = [](const QString& codcta) { kit::backend().setWaitText(QStringLiteral("Gerando Visualização:") + codcta); };
    const engine::TrialBalance tb =
        engine::walkTrialBalance(pla, mask, o, onAccount);
    for (const auto& lines : tb.accounts) {
        Processed rec;
        for (const engine::TrialBalanceLine& l : lines)
            rec.lines.push_back(Line{l.blank, l.code, l.name, l.figures});
        run.records.push_back(std::move(rec));
    }
    run.grand = tb.grand;
    run.assets = tb.assets;
    run.liabilities = tb.liabilities;
    run.expenses = tb.expenses;
    run.revenues = tb.revenues;
}

// The analysis texts, two to a line (the result alone on the last).
std::vector<std::pair<QString, QString>> analysisLines(const Run& run)
{
    const Money result = absMoney(run.revenues) - absMoney(run.expenses);
    const Money ad = absMoney(run.assets) + absMoney(run.expenses);
    const Money pr = absMoney(run.liabilities) + absMoney(run.revenues);
    auto text = [](const QString& label, Money m) {
        return label + base::transform(absMoney(m), u"@E 999,999,999.99") + QLatin1Char(' ');
    };
    const QString blanks(14, QLatin1Char(' '));
    return {
        {text(QStringLiteral("*** Ativo....:"), run.assets), text(QStringLiteral("*** Passivo..:"), run.liabilities)},
        {text(QStringLiteral("*** Despesa..:"), run.expenses), text(QStringLiteral("*** Receita..:"), run.revenues)},
        {text(blanks, ad), text(blanks, pr)},
        {result.cents() > 0 ? text(QStringLiteral("*** Lucro....:"), result)
                            : text(QStringLiteral("*** Prejuizo.:"), result),
         QString()},
    };
}

QString pageNumber(int page) { return QString::number(page).rightJustified(4, QLatin1Char(' ')); }

// ---- text road ----

void CABE_BMAT(TDosPrn& prn, const core::ReportJob& report, int page)
{
    prn.Command(prn.cNormal);
    prn.Say(1, 1, report.session.name.left(70));
    prn.Command(prn.cCompress);
    prn.Say(2, 1, report.system);
    prn.Say(2, 105, QStringLiteral("Pagina:") + pageNumber(page));
    prn.Say(3, 1, report.title);
}

void textRoad(Run& run, core::ReportJob& report)
{
    walk(run, *run.pla, true);
    TDosPrn prn;
    if (!prn.New(QStringLiteral("tela.prn"))) {
        core::ENDPREV();
        kit::MsgStop(core::kPrinterNotReady);
        core::CLOSEALL();
        return;
    }
    report.title = QStringLiteral("Balancete de Verificacao");
    const int nameCol = run.monthly() ? 16 : 19;
    const QString dashes(130, QLatin1Char('-'));
    int L = 66;
    int page = 0;
    prn.StartPage();
    auto pageCheck = [&] {
        if (L <= 60)
            return;
        ++page;
        prn.Command(prn.cNormal);
        CABE_BMAT(prn, report, page);
        prn.Command(prn.cCompress);
        prn.Say(5, 1, run.periodLine());
        prn.Say(6, 1, dashes);
        prn.Say(7, 1, run.header(page == 1));
        prn.Say(8, 1, dashes);
        L = 9;
    };
    auto amounts = [&](const PeriodFigures& ss, bool all) {
        prn.Say(L, 62, balanceText(ss.si));
        if (all || ss.de.cents() != 0)
            prn.Say(L, 78, movementText(ss.de));
        if (all || ss.cr.cents() != 0)
            prn.Say(L, 97, movementText(ss.cr));
        prn.Say(L, 117, balanceText(ss.sf));
    };
    for (const Processed& rec : run.records) {
        pageCheck();
        for (const Line& line : rec.lines) {
            if (!line.blank) {
                prn.Say(L, 1, line.code);
                prn.Say(L, nameCol, line.name);
                amounts(line.ss, false);
            }
            ++L;
        }
    }
    if (page == 0)
        pageCheck();  // a walk that printed nothing still gets its heading
    ++L;
    prn.Say(L, 1, QStringLiteral("*** Total Geral ") + QString(114, QLatin1Char('=')));
    ++L;
    amounts(run.grand, true);
    ++L;
    if (run.monthly() && run.analysis) {
        prn.Say(L, 2, QStringLiteral("*** Analise do Balancete "));
        ++L;
        for (const auto& [first, second] : analysisLines(run)) {
            prn.Say(L, 2, first);
            if (!second.isEmpty())
                prn.Say(L, 31, second);
            ++L;
        }
    }
    prn.EndPage();
    finishTextRoad(report, prn);
    core::CLOSEALL();
}

// ---- graphic road ----

struct Fonts {
    kit::PrinterFont header, headerText, rows, arial;
};

// A full rule: the character repeated from the column to the page's edge.
void fullRule(kit::Printer& job, int row, int col, QChar c, const kit::PrinterFont& font)
{
    const int n = job.horzRes() / std::max(1, job.colWidth(font));
    job.charSay(row, col, QString(n, c), font);
}

void CABE_BJAT(kit::Printer& job, const core::ReportJob& report, const Fonts& f, int page)
{
    job.charSay(1, 2, report.session.name, f.header);
    job.setFont(f.headerText);
    job.charSay(1, 55, QStringLiteral("Página:") + pageNumber(page), f.headerText);
    job.charSay(2, 2, report.system, f.headerText);
    job.charSay(3, 2, report.title, f.headerText);
}

int CABE_BJATNOVO(kit::Printer& job, const core::ReportJob& report, const Fonts& f, const Run& run, int page)
{
    if (!run.fullHeader) {
        job.setFont(f.header);
        job.charSay(1, 2, report.session.name, f.header);
        job.setFont(f.headerText);
        job.charSay(1, 55, QStringLiteral("Página:") + pageNumber(page), f.headerText);
        job.charSay(2, 2, report.system, f.headerText);
        job.charSay(3, 2, report.title, f.headerText);
        fullRule(job, 3, 1, QLatin1Char('_'), f.headerText);
        job.setFont(f.rows);
        return 4;
    }
    const CompanyCopy& c = run.company;
    const auto& r = f.rows;
    job.setFont(f.header);
    job.charSay(1, 3, report.title, f.header);
    job.setFont(r);
    sayBookCompanyLines(job, c, r, page, run.chosen);
    fullRule(job, 6, 1, QLatin1Char('_'), r);
    return 7;
}

// The horizontal resolution of the printer named (0 when it cannot be read).
int printerDpi(const QString& printerName)
{
    const auto p = kit::findPrinter(printerName);
    return p && p->horzDpi ? *p->horzDpi : 0;
}

void graphicRoad(Run& run, core::ReportJob& report)
{
    walk(run, *run.pla, false);
    kit::Printer job(report.title);
    job.setDeviceName(report.printerName);
    if (!job.hasDevice()) {
        core::ENDPREV();
        kit::MsgStop(core::kPrinterNotReady);
        core::CLOSEALL();
        return;
    }
    job.setPreview(true);
    const int dpi = printerDpi(report.printerName);
    report.ntam = dpi > 300 ? 35 : 18;
    // Widths are printer pixels of the chosen printer; the recorded page has its own
    // fixed resolution, so they are scaled to it.
    const int deviceDpi = dpi > 0 ? dpi : 300;
    auto width = [&](int px) { return px * kit::kPrinterDpi / deviceDpi; };
    Fonts f;
    f.header = kit::PrinterFont::make(QStringLiteral("Britannic Bold"), width(report.ntam + 3), 12);
    f.headerText = kit::PrinterFont::make(QStringLiteral("Times New Roman"), width(report.ntam + 1), 12);
    f.rows = kit::PrinterFont::make(QStringLiteral("Courier New"), width(report.ntam), 12);
    f.arial = kit::PrinterFont::make(QStringLiteral("Arial"), width(report.ntam), 12);
    report.companyFont = f.header;
    report.headerFont = f.headerText;
    core::setOutput(report, job);

    const bool monthly = run.monthly();
    const int threshold = monthly && run.analysis ? 50 : 60;
    const int codeCol = monthly ? 3 : 2;
    const int nameCol = monthly ? 16 : 19;
    const int amountCols[4] = {monthly ? 63 : 62, monthly ? 79 : 78, monthly ? 98 : 97, monthly ? 118 : 117};
    int L = 62;
    int page = 0;
    auto pageCheck = [&] {
        if (L <= threshold)
            return;
        ++page;
        if (page > 1) {
            if (monthly)
                fullRule(job, L, 1, QLatin1Char('='), f.rows);
            job.endPage();
        }
        job.startPage();
        if (monthly) {
            L = CABE_BJATNOVO(job, report, f, run, page);
            job.setFont(f.rows);
            job.charSay(L, 3, kHeaderMonth, f.rows);
            fullRule(job, L, 1, QLatin1Char('_'), f.rows);
            ++L;
        } else {
            CABE_BJAT(job, report, f, page);
            job.charSay(4, 2, run.periodLine(), f.headerText);
            job.setFont(f.rows);
            fullRule(job, 4, 2, QLatin1Char('_'), f.rows);
            job.charSay(5, 2, run.header(false), f.rows);
            fullRule(job, 5, 2, QLatin1Char('_'), f.rows);
            L = 6;
        }
    };
    auto amounts = [&](const PeriodFigures& ss, bool all) {
        job.charSay(L, amountCols[0], balanceText(ss.si), f.rows);
        if (all || ss.de.cents() != 0)
            job.charSay(L, amountCols[1], movementText(ss.de), f.rows);
        if (all || ss.cr.cents() != 0)
            job.charSay(L, amountCols[2], movementText(ss.cr), f.rows);
        job.charSay(L, amountCols[3], balanceText(ss.sf), f.rows);
    };
    bool lastBlank = true;  // the row above is free of text
    for (const Processed& rec : run.records) {
        pageCheck();
        for (const Line& line : rec.lines) {
            if (!line.blank) {
                job.charSay(L, codeCol, line.code, f.rows);
                job.charSay(L, nameCol, line.name, f.rows);
                amounts(line.ss, false);
            }
            lastBlank = line.blank;
            ++L;
        }
    }
    if (page == 0)
        pageCheck();  // a walk that printed nothing still gets its heading
    // The rule over the totals sits at the foot of its row: on a row of its own after an
    // account line (on that line it would touch its letters), else on the blank row.
    if (lastBlank)
        --L;
    fullRule(job, L, monthly ? 1 : 2, QLatin1Char('_'), f.rows);
    ++L;
    job.charSay(L, 2, QStringLiteral("*** Total Geral "), f.rows);
    amounts(run.grand, true);
    ++L;
    if (monthly && run.analysis) {
        job.charSay(L, 2, QStringLiteral("*** Analise do Balancete "), f.rows);
        ++L;
        for (const auto& [first, second] : analysisLines(run)) {
            job.charSay(L, 2, first, f.rows);
            if (!second.isEmpty())
                job.charSay(L, 32, second, f.rows);
            ++L;
        }
    }
    core::ENDPREV();
    if (monthly)
        fullRule(job, L, 1, QLatin1Char('='), f.rows);
    job.end();
    core::CLOSEALL();
}

// ---- preparation ----

bool exists(const core::TableDef& def) { return xbase::Table::exists(core::tablePath(def)); }

// The month of first..last of the year yy that closes the period: the last one posted
// (its journal exists), so that a period posted part of the way shows the balance it has
// reached; none posted: ChartPeriod::kNoneClosed.
int closingMonth(const QString& yy, int first, int last)
{
    for (int m = last; m >= first; --m)
        if (exists(core::DIAR(base::strZero(m, 2).toStdString(), yy.toStdString())))
            return m;
    return ChartPeriod::kNoneClosed;
}

void refuse(const QString& text, const QString& title)
{
    kit::MsgInfo(text, title);
    core::CLOSEALL();
}

// Steps after the period dialog up to the open chart. False after a refusal.
bool prepare(const engine::Session& session, Run& run)
{
    const std::string mm = run.chosen.mmStd();
    const std::string yy = run.chosen.yyStd();
    if (run.variant == Variant::Monthly || run.variant == Variant::Alphabetical) {
        if (!monthReady(mm, yy))
            return false;
    }
    const engine::ReportChart books = engine::chartFor(session, run.chosen);
    run.con = core::USE(books.control, false);
    if (!run.con) {
        refuseInUse();
        return false;
    }
    run.mask = core::readAccountMask(*run.con);
    if (run.monthly() && base::fromCp1252(run.mask.graus).trimmed().size() < 6) {
        refuse(books.closedControl ? QStringLiteral("Atenção Acessar o Apoio em Depois , Conserto Controle do GRAU")
                         : QStringLiteral("Atenção Acessar o menu manutenção depois o item controle e verificar a "
                                          "colocação do ponto na conta"),
               kInfoLower);
        return false;
    }

    run.pla = core::USE(books.chart, false);
    if (!run.pla) {
        refuseInUse();
        return false;
    }
    if (run.monthly()) {
        run.enc = core::USE(core::DADOSENC(), false);
        if (!run.enc) {
            refuse(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInfo);
            return false;
        }
        run.enc->goTop();
        if (!run.enc->eof()) {
            run.CODIDES = core::fieldText(*run.enc, engine::fieldName(engine::Closing::CODIDES));
            run.CODIREC = core::fieldText(*run.enc, engine::fieldName(engine::Closing::CODIREC));
        }
        run.emp = core::USE(core::SEMPRE09(), false);
        if (!run.emp) {
            refuseInUse();
            return false;
        }
        readCompanyCopy(*run.emp, session, run.company);
    }
    if (run.variant == Variant::Alphabetical) {
        run.pla->setOrder("plano3");
        run.pla->goTop();
        if (!run.pla->eof()) {
            run.from = core::fieldText(*run.pla, engine::fieldName(engine::Chart::P_CODCTA));
            run.pla->goBottom();
            run.to = core::fieldText(*run.pla, engine::fieldName(engine::Chart::P_CODCTA));
        }
    }
    return true;
}

// The options dialog; false when cancelled.
bool options(Run& run)
{
    const int levels = base::fromCp1252(run.mask.graus).trimmed().size() / 2 + 1;
    QStringList items;
    for (int n = 1; n <= levels; ++n)
        items << QStringLiteral(" ") + QString::number(n) + QStringLiteral("º Grau");
    QString title;
    int height = 100;
    switch (run.variant) {
    case Variant::Monthly: title = QStringLiteral("Listagem do Balancete"); height = 130; break;
    case Variant::Yearly: title = QStringLiteral("Listagem do Balancete Acumulado"); break;
    case Variant::Quarter: title = QStringLiteral("Lista Balancete Trimestre"); height = 130; break;
    case Variant::Alphabetical:
        title = QStringLiteral("Listagem do Balancete Alfabetica + Filtro");
        height = 170;
        break;
    }
    kit::Dialog dlg(title, 300, height);
    dlg.say(10, 10, QStringLiteral("Escolha o Grau para Imprimir"), 150, 12);
    // The deepest level, "5º Grau", comes chosen (the empty choice also meant it).
    const int deepest = items.indexOf(QStringLiteral(" 5º Grau"));
    kit::Combo& grau = dlg.combo(10, 165, items, deepest, 80, 100);
    grau.setName(QStringLiteral("Grau"));
    int row = 35;
    int fullHeader = 0;
    int quarter = 0;
    if (run.variant == Variant::Monthly) {
        dlg.check(row, 10, QStringLiteral("Análise de Balanço"), run.analysis, 150, 12);
        row += 20;
        dlg.say(row, 10, QStringLiteral("Cabeçalho Completo"), 100, 12);
        dlg.radio(row, 120, {QStringLiteral("Não"), QStringLiteral("Sim")}, 0, 120, 12)
            .setName(QStringLiteral("Cabeçalho Completo"));
        row += 25;
    } else if (run.variant == Variant::Quarter) {
        dlg.say(row, 10, QStringLiteral("Escolha o TRIMESTRE"), 150, 12);
        dlg.combo(row, 165, {"1", "2", "3", "4"}, &quarter, 40, 80).setName(QStringLiteral("TRIMESTRE"));
        row += 25;
    } else if (run.variant == Variant::Alphabetical) {
        const QString pict = registers::PICT_CTA(run.mask);
        dlg.group(row, 5, 290, 65);
        dlg.say(row + 12, 10, QStringLiteral("Conta Inicial"), 80, 12);
        dlg.get(row + 12, 100, kit::bind(run.from, 15), pict, 120, 12);
        dlg.say(row + 35, 10, QStringLiteral("Conta Final"), 80, 12);
        dlg.get(row + 35, 100, kit::bind(run.to, 15), pict, 120, 12);
        row += 75;
    }
    dlg.okButton(row, 60);
    dlg.cancelButton(row, 160);
    if (dlg.exec() != kit::IdOk) {
        if (run.variant == Variant::Monthly || run.variant == Variant::Alphabetical)
            kit::toneCancel();
        return false;
    }
    const QString chosen = grau.currentText().trimmed();
    run.level = chosen.isEmpty() ? 5 : chosen.left(1).toInt();
    if (run.variant == Variant::Monthly)
        fullHeader = dlg.findAs<kit::Radio>(QStringLiteral("Cabeçalho Completo"))->current();
    run.fullHeader = fullHeader == 1;
    run.quarter = QString::number(quarter + 1);
    return true;
}

// The run's title and the chart period of the variant, once the options are chosen.
void settle(Run& run, QString& title)
{
    switch (run.variant) {
    case Variant::Monthly:
        title = QStringLiteral("Balancete de Verificação");
        run.period = ChartPeriod::ofMonth(run.chosen.mm());
        break;
    case Variant::Yearly:
        title = QStringLiteral("Balancete de Verificação Anual");
        run.period = ChartPeriod::ofYear();
        run.period.closingMonth = closingMonth(run.chosen.yy(), 1, 12);
        break;
    case Variant::Quarter:
        title = QStringLiteral("Balancete de Verificação ") + run.quarter + QStringLiteral("º Trimestre");
        run.period = ChartPeriod::ofQuarter(run.quarter.toInt());
        run.period.closingMonth = closingMonth(run.chosen.yy(), run.quarter.toInt() * 3 - 2, run.quarter.toInt() * 3);
        break;
    case Variant::Alphabetical:
        title = QStringLiteral("Balancete de Verificação Alfabetica + Filtro das Contas");
        run.period = ChartPeriod::ofMonth(run.chosen.mm());
        break;
    }
}

// The trial balance of `variant`: the month (or year), the checks and opens, the options,
// then the walk on the chosen road.
bool trialBalance(const engine::Session& session, Variant variant)
{
    std::optional<Run> run;
    ReportRoutine routine;
    const bool byMonth = variant == Variant::Monthly || variant == Variant::Alphabetical;
    routine.askPeriod = [byMonth] { return byMonth ? bookkeeping::SPMESANO(u"R") : bookkeeping::FPEGAANO(); };
    routine.prepare = [&](ReportPlan& plan) {
        run.emplace(*plan.period);
        run->variant = variant;
        if (!prepare(session, *run) || !options(*run))
            return false;
        settle(*run, plan.title);
        return true;
    };
    routine.textRoad = [&](core::ReportJob& report) { textRoad(*run, report); };
    routine.graphicRoad = [&](core::ReportJob& report) { graphicRoad(*run, report); };
    return runReport(session, routine);
}

} // namespace

bool RBALCT1() { return trialBalance(core::App::get().session(), Variant::Monthly); }
bool RBALCT2() { return trialBalance(core::App::get().session(), Variant::Yearly); }
bool RBALCT3() { return trialBalance(core::App::get().session(), Variant::Quarter); }
bool RBALCT4() { return trialBalance(core::App::get().session(), Variant::Alphabetical); }

} // namespace pemk::reports
