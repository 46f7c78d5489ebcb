#include "reports/ledger.h"

#include "base/codepage.h"
#include "base/money.h"
#include "base/paths.h"
#include "base/picture.h"
#include "base/text.h"
#include "bookkeeping/period.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "core/indexes.h"
#include "core/report.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "kit/printer.h"
#include "registers/accountcode.h"
#include "registers/chartrules.h"
#include "reports/tdosprn.h"
#include "reports/reportrun.h"
#include "reports/txtpreview.h"
#include "xbase/table.h"

#include <QFile>

#include <memory>

namespace pemk::reports {

namespace {

using base::Money;

const QString kTitle = QStringLiteral("Razão Analitico");
const QString kInfo = QStringLiteral("Informação");
const QString kAmount = QStringLiteral("@E 99,999,999.99");
const QString kHeading = QStringLiteral(
    "DATA  C.PART  CSTO  ARQ. HISTORICO               COMPLEMENTO                        VALOR DEBITO   "
    "VALOR CREDITO   MOVIMENTO MES");

QString amount(Money m) { return base::transform(m, kAmount); }

// Column positions of one road.
struct Columns {
    int date, contra, lancam, histor, first, second, debit, credit, balance, label, accountLabel, quantity;
};
constexpr Columns kTextCols{1, 7, 18, 26, 30, 51, 84, 100, 116, 1, 1, 1};
constexpr Columns kGraphicCols{3, 9, 17, 24, 28, 49, 86, 102, 118, 1, 3, 3};

// The page-producing side of a road.
class Road {
public:
    explicit Road(const Columns& c) : cols(c) {}
    virtual ~Road() = default;
    virtual void say(int row, int col, const QString& text) = 0;
    // A new page (the open one ended first); returns the first free row.
    virtual int header(int page) = 0;
    virtual QString totalRule() const = 0;
    virtual int equalsCount() const = 0;
    const Columns cols;
};

class TextRoad final : public Road {
public:
    TextRoad(TDosPrn& prn, QString period) : Road(kTextCols), prn_(prn), period_(std::move(period)) {}
    void say(int row, int col, const QString& text) override { prn_.Say(row, col, text); }
    int header(int page) override
    {
        if (prn_.nRow + prn_.nCol != 0)
            prn_.EndPage();
        prn_.Command(prn_.cCompress);
        const QString rule(128, QLatin1Char('-'));
        prn_.Say(1, 1, QStringLiteral("RAZAO ANALITICO - "));
        prn_.Say(1, 19, period_);
        prn_.Say(1, 25, core::App::get().VRASOEMP);
        prn_.Say(1, 122, QStringLiteral("Pag:"));
        prn_.Say(1, 126, base::strZero(page, 3));
        prn_.Say(2, 1, rule);
        prn_.Say(3, 1, kHeading);
        prn_.Say(4, 1, rule);
        return 5;
    }
    QString totalRule() const override { return QString(63, QLatin1Char('-')); }
    int equalsCount() const override { return 67; }

private:
    TDosPrn& prn_;
    QString period_;
};

class GraphicRoad final : public Road {
public:
    GraphicRoad(kit::Printer& job, int n, QString period) : Road(kGraphicCols), job_(job), period_(std::move(period))
    {
        courier_ = kit::PrinterFont::make(QStringLiteral("Courier New"), n, 12);
    }
    void say(int row, int col, const QString& text) override { job_.charSay(row, col, text, courier_); }
    int header(int page) override
    {
        if (started_)
            job_.endPage();
        job_.startPage();
        started_ = true;
        const QString rule(130, QLatin1Char('_'));
        say(1, 3, QStringLiteral("RAZAO ANALITICO-"));
        say(1, 19, period_);
        say(1, 25, core::App::get().VRASOEMP);
        say(1, 122, QStringLiteral("Pag:"));
        say(1, 126, QString::number(page));
        say(2, 1, rule);
        say(3, 3, kHeading);
        say(3, 1, rule);
        return 4;
    }
    QString totalRule() const override { return QString(66, QLatin1Char('-')); }
    int equalsCount() const override { return 111; }

private:
    kit::Printer& job_;
    kit::PrinterFont courier_;
    QString period_;
    bool started_ = false;
};

struct Selection {
    QString first, last;  // classified codes, digits only
    int day = 0;
};

struct Tables {
    core::TablePtr con, pla, his, dia;
};

// Clipper's comparison of a stored code with the final account: only the
// final account's length counts, so a longer code under it is not above it.
bool above(const QString& code, const QString& last) { return code.left(last.size()) > last; }

class Producer {
public:
    Producer(Road& road, Tables& t, const Selection& sel, const QString& mm)
        : r_(road), c_(road.cols), t_(t), sel_(sel), si_("P" + mm.toStdString() + "SI"),
          mask_(registers::currentAccountMask())
    {
    }

    void run()
    {
        xbase::Table& dia = *t_.dia;
        t_.his->setOrder("histori1");
        t_.pla->setOrder("plano3");
        dia.setOrder("diario2");
        int page = 1;
        const QString key = base::padRight(sel_.first, 15);
        if (!dia.seek(base::toCp1252(key)) || base::rtrim(core::fieldText(dia, "CODCTA")) != sel_.first)
            dia.goBottom(), dia.skip();  // no line of that account: nothing is listed
        newPage(page);
        while (!dia.eof() && !above(code(), sel_.last)) {
            if (!dayMatches()) {
                dia.skip();
                continue;
            }
            account(page);
        }
        r_.say(L_, c_.label, QStringLiteral("*** Total Geral ") + QString(r_.equalsCount(), QLatin1Char('=')));
        ++L_;
        r_.say(L_, c_.quantity, QStringLiteral("*** Quantidade Total:") + base::transform(double(count_), u"@E 999,999"));
        r_.say(L_, c_.debit, amount(totalD_));
        r_.say(L_, c_.credit, amount(totalC_));
    }

private:
    QString code() const { return base::rtrim(core::fieldText(*t_.dia, "CODCTA")); }
    bool dayMatches() const
    {
        return sel_.day == 0 || QString::fromStdString(t_.dia->date("DATADI").substr(6, 2)).toInt() == sel_.day;
    }
    void newPage(int& page)
    {
        L_ = r_.header(page);
        ++page;
    }

    // The account header line on L_; trimmed: the first form (trimmed code and "/").
    void accountHeader(bool trimmed, Money balance)
    {
        QString masked = registers::MASCARA(acCode_, mask_, *t_.pla);
        masked = trimmed ? masked.trimmed() + QLatin1Char('/') : masked;
        r_.say(L_, c_.accountLabel, QStringLiteral(">> Conta ") + masked
                                         + base::transform(acReduced_, u"@R 99999-9") + QLatin1Char(' ') + acName_);
        r_.say(L_, 98, QStringLiteral("Saldo Anterior:") + base::transform(balance, u"@E 9999,999,999.99"));
        L_ += 2;
    }

    void sums(const QString& label)
    {
        r_.say(L_, c_.label, label);
        r_.say(L_, c_.debit, amount(sumD_));
        r_.say(L_, c_.credit, amount(sumC_));
        r_.say(L_, c_.balance, amount(balance_));
    }

    void account(int& page)
    {
        xbase::Table& dia = *t_.dia;
        xbase::Table& pla = *t_.pla;
        acCode_ = code();
        const std::string rawCode = dia.raw("CODCTA");
        const std::string rawContas = dia.raw("CONTAS");
        acReduced_ = core::fieldText(dia, "CONTAS");
        Money opening;
        acName_.clear();
        if (pla.seek(rawCode) && exactFound(pla)) {
            acName_ = core::fieldText(pla, "P_NOME");
            opening = Money::fromCents(pla.scaled(si_));
        }
        accountHeader(true, opening);
        balance_ = opening;
        sumD_ = sumC_ = Money();
        while (!dia.eof() && dia.raw("CODCTA") == rawCode && dia.raw("CONTAS") == rawContas
               && !above(code(), sel_.last)) {
            if (!dayMatches()) {
                dia.skip();
                continue;
            }
            if (L_ > 60) {
                sums(QString(63, QLatin1Char('-')) + QStringLiteral(" Somatorio de D/C"));
                newPage(page);
                accountHeader(true, balance_);
            }
            line();
            dia.skip();
        }
        if (L_ > 60) {
            newPage(page);
            accountHeader(false, balance_);
        }
        sums(r_.totalRule() + QStringLiteral(" Total para Conta"));
        ++L_;
        if (!dia.eof())
            ++L_;
    }

    bool exactFound(xbase::Table& pla) const
    {
        return base::rtrim(core::fieldText(pla, "P_CODCTA")) == acCode_;
    }

    void line()
    {
        xbase::Table& dia = *t_.dia;
        const QString comp = core::fieldText(dia, "COMPLE");
        const QString histor = core::fieldText(dia, "HISTOR");
        QString first, second, cont1, cont2;
        if (!histor.trimmed().isEmpty() && histor.trimmed().toInt() != 0) {
            const QString text =
                t_.his->seek(dia.raw("HISTOR")) ? core::fieldText(*t_.his, "H_DESCRI") : QString();
            first = text.left(20);
            second = comp.mid(0, 30);
            cont1 = comp.mid(30, 38);
            cont2 = comp.mid(68, 25);
        } else {
            first = comp.mid(0, 20);
            second = comp.mid(20, 10);
            cont1 = comp.mid(30, 18);
            cont2 = comp.mid(48, 45);
        }
        const Money d = Money::fromCents(dia.scaled("VALORD"));
        const Money c = Money::fromCents(dia.scaled("VALORC"));
        balance_ = balance_ + d - c;
        sumD_ += d;
        sumC_ += c;
        totalD_ += d;
        totalC_ += c;
        ++count_;
        const std::string date = dia.date("DATADI");
        r_.say(L_, c_.date, QString::fromStdString(date.substr(6, 2) + "/" + date.substr(4, 2)));
        r_.say(L_, c_.contra, base::transform(core::fieldText(dia, "CONTRA"), u"@R 99999-9"));
        r_.say(L_, c_.lancam, base::transform(core::fieldText(dia, "LANCAM"), u"999999"));
        r_.say(L_, c_.histor, base::transform(histor, u"999"));
        r_.say(L_, c_.first, base::padRight(first.toUpper(), 20));
        r_.say(L_, c_.second, second.toUpper());
        if (!d.isZero())
            r_.say(L_, c_.debit, amount(d));
        if (!c.isZero())
            r_.say(L_, c_.credit, amount(c));
        r_.say(L_, c_.balance, amount(balance_));
        ++L_;
        if (!cont1.trimmed().isEmpty()) {
            r_.say(L_, c_.second, cont1.toUpper());
            ++L_;
            if (!cont2.trimmed().isEmpty()) {
                r_.say(L_, c_.second, cont2.toUpper());
                ++L_;
            }
        }
    }

    Road& r_;
    const Columns& c_;
    Tables& t_;
    const Selection& sel_;
    const std::string si_;
    const registers::AccountMask mask_;
    int L_ = 0;
    QString acCode_, acReduced_, acName_;
    Money balance_, sumD_, sumC_, totalD_, totalC_;
    long count_ = 0;
};

bool exists(const core::TableDef& def) { return xbase::Table::exists(core::tablePath(def)); }

void closedRefusal(const QString& text)
{
    kit::toneOk();
    kit::MsgInfo(text, kInfo);
    core::CLOSEALL();
}

bool askSelection(Selection& sel, const registers::AccountMask& mask)
{
    kit::Dialog dlg(QStringLiteral("Seleção de Contas"), 274, 134);
    dlg.group(4, 6, 262, 90);
    const QString pict = registers::PICT_CTA(mask);
    dlg.say(18, 14, QStringLiteral("Conta Inicial"));
    dlg.get(16, 100, kit::bind(sel.first, 12), pict, 150, 14);
    dlg.say(40, 14, QStringLiteral("Conta Final"));
    dlg.get(38, 100, kit::bind(sel.last, 12), pict, 150, 14);
    dlg.say(62, 14, QStringLiteral("Filtrar o Dia"));
    dlg.get(60, 100, kit::bind(sel.day, 2), QStringLiteral("99"), 30, 14);
    dlg.okButton(102, 60);
    dlg.cancelButton(102, 150);
    const bool ok = dlg.exec() == kit::IdOk;
    sel.first = base::rtrim(sel.first);
    sel.last = base::rtrim(sel.last);
    return ok;
}

void textRun(Tables& t, const Selection& sel, const QString& mm, const QString& yy)
{
    TDosPrn prn;
    if (!prn.New(QStringLiteral("TELA.PRN"))) {
        core::ENDPREV();
        kit::MsgStop(core::kPrinterNotReady);
        return;
    }
    core::setOPRN(prn);
    TextRoad road(prn, mm + QLatin1Char('/') + yy);
    Producer(road, t, sel, mm).run();
    core::ENDPREV();
    const bool ok = prn.End();
    core::clearOPRN();
    if (!ok) {
        QFile::remove(prn.fileName());
        kit::MsgStop(core::kPrinterNotReady);
        return;
    }
    TXTPREVIEW(prn.fileName(), QStringLiteral("Razao Analitico"), true, {}, {}, &prn);
}

void graphicRun(Tables& t, const Selection& sel, const QString& mm, const QString& yy)
{
    auto& app = core::App::get();
    kit::Printer job(kTitle);
    if (!startGraphicJob(job))
        return;
    const int n = app.RESOLUCAO_IMPRESSORA > 300 ? 35 : 18;
    GraphicRoad road(job, n, mm + QLatin1Char('/') + yy);
    Producer(road, t, sel, mm).run();
    core::ENDPREV();
    job.end();
    core::clearOPRN();
}

} // namespace

void RRAZAO1()
{
    if (!bookkeeping::SPMESANO(u"R"))
        return;
    auto& app = core::App::get();
    const QString mm = app.TMES, yy = app.TANO;
    const std::string m = mm.toStdString(), y = yy.toStdString();
    if (!monthReady(m, y))
        return;
    const core::TableDef diarDef = core::DIAR(m, y);
    if (!rebuildJournalIndex(diarDef))
        return;
    const core::TableDef archive = core::PLANOyy(y);
    const bool closedYear = exists(archive);
    if (closedYear) {
        core::CLOSEALL();
        reindexArchive(archive);
    }
    core::CLOSEALL();
    core::CRIACDXLOT();
    core::CLOSEALL();

    Tables t;
    const core::TableDef conArchive = core::CONTROyy(y);
    t.con = core::USE(exists(conArchive) ? conArchive : core::CONTROLE(), false);
    t.pla = t.con ? (closedYear ? core::USE(archive, true) : core::USE(core::PLANO(), false)) : nullptr;
    t.his = t.pla ? core::USE(core::HISTOR(), false) : nullptr;
    t.dia = t.his ? core::USE(diarDef, false) : nullptr;
    if (!t.dia) {
        refuseInUse();
        return;
    }
    const registers::AccountMask mask = registers::readAccountMask(*t.con);
    registers::setAccountMask(mask);

    t.dia->setOrder("diario2");
    t.dia->goTop();
    if (t.dia->eof()) {
        closedRefusal(QStringLiteral("Arquivo Vazio !!  Tecle Algo"));
        return;
    }
    Selection sel;
    sel.first = base::rtrim(core::fieldText(*t.dia, "CODCTA"));
    t.dia->goBottom();
    sel.last = base::rtrim(core::fieldText(*t.dia, "CODCTA"));
    if (!askSelection(sel, mask)) {
        kit::toneCancel();
        core::CLOSEALL();
        return;
    }
    printReport(kTitle, [&] { textRun(t, sel, mm, yy); }, [&] { graphicRun(t, sel, mm, yy); });
}

void registerLedgerEntryRoutines() { core::registerEntryRoutine(QStringLiteral("RRAZAO1"), [] { RRAZAO1(); }); }

void registerLedgerOperations()
{
    kit::registerOperation(QStringLiteral("RRAZAO1"), [](const kit::OperationContext& ctx) {
        selectCompanyFromArgs(ctx);
        RRAZAO1();
        return 0;
    });
}

} // namespace pemk::reports
