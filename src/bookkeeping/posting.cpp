#include "bookkeeping/posting.h"

#include "base/date.h"
#include "base/paths.h"
#include "base/text.h"
#include "bookkeeping/period.h"
#include "core/coreoperations.h"
#include "core/app.h"
#include "core/creators.h"
#include "core/entryroutines.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "kit/progress.h"
#include "registers/periodfinder.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <exception>

namespace pemk::bookkeeping {

namespace {

const QString kInformacao = QStringLiteral("Informação");
const QString kAtencao = QStringLiteral("Atenção");

std::string mmyy(const QString& s) { return s.toStdString(); }

bool exists(const core::TableDef& def) { return xbase::Table::exists(core::tablePath(def)); }

// A refusal: the two tones, then the message.
void refuse(const QString& text, const QString& title = kInformacao)
{
    kit::toneOk();
    kit::MsgInfo(text, title);
}

bool isBlank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

QString latin(const std::string& raw) { return QString::fromLatin1(raw.data(), qsizetype(raw.size())); }

// Field names of the working month.
struct MonthFields {
    std::string si, de, cr, sf, nextSi;
    bool december = false;
};

MonthFields monthFields()
{
    const core::App& app = core::App::get();
    MonthFields f;
    const std::string mm = app.TMES.toStdString();
    f.si = "P" + mm + "SI";
    f.de = "P" + mm + "DE";
    f.cr = "P" + mm + "CR";
    f.sf = "P" + mm + "SF";
    f.nextSi = "P" + app.TMEPOS.toStdString() + "SI";
    f.december = app.TMES == QLatin1String("12");
    return f;
}

// One side of an entry, checked before anything of the entry is posted.
struct Side {
    std::string account;  // reduced code as stored
    std::string codcta;   // classified code of the account
    int64_t cents = 0;
    bool present = false;
};

// Looks the side's account up in the chart; shows the failure and returns false.
bool checkAccount(xbase::Table& pla, Side& side, const std::string& number, bool debit)
{
    pla.setOrder(std::string_view("plano2"));
    if (!pla.seek(base::padRight(side.account, 6))) {
        refuse(QStringLiteral("O codigo reduzido da conta não foi localizado ") + latin(side.account)
                   + QStringLiteral(" Lançamento:") + latin(number) + QLatin1Char(' '),
               kAtencao);
        return false;
    }
    if (pla.str("P_GRAU") != "4") {
        refuse((debit ? QStringLiteral("O codigo reduzido da conta não é grau 4, Codigo:")
                      : QStringLiteral("O codigo reduzido da conta não é grau 4 Codigo:"))
                   + latin(side.account) + QLatin1Char(' '),
               kAtencao);
        return false;
    }
    side.codcta = pla.raw("P_CODCTA");
    return true;
}

// Adds the side into the account's month field and appends its journal line.
void postSide(PostingRun& run, const Side& side, const Side& other, bool debit, const MonthFields& f)
{
    xbase::Table& pla = *run.pla;
    xbase::Table& lote = *run.lote;
    xbase::Table& dia = *run.dia;
    pla.setOrder(std::string_view("plano2"));
    pla.seek(base::padRight(side.account, 6));
    const std::string& field = debit ? f.de : f.cr;
    pla.setScaled(field, pla.scaled(field) + side.cents);
    pla.commit();

    dia.append();
    dia.setStr("LANCAM", lote.raw("LANCAM"));
    dia.setStr("CONTAS", side.account);
    dia.setStr("CODCTA", side.codcta);
    dia.setStr("CONTRA", other.present ? other.account : std::string());
    dia.setScaled("VALORD", debit ? side.cents : 0);
    dia.setScaled("VALORC", debit ? 0 : side.cents);
    dia.setStr("HISTOR", lote.raw("HISTOR"));
    dia.setDate("DATADI", lote.date("DATALA"));
    dia.setStr("COMPLE", lote.raw("COMPLE"));
    dia.commit();
}

// Sets the month's debits, credits and closing balance of every account to zero, and
// the next month's opening balance unless the month is December.
void zeroChart(xbase::Table& pla, const MonthFields& f, kit::Meter* meter)
{
    pla.setOrder(0);
    pla.goTop();
    int pos = 0;
    while (!pla.eof()) {
        pla.setScaled(f.de, 0);
        pla.setScaled(f.cr, 0);
        pla.setScaled(f.sf, 0);
        if (!f.december)
            pla.setScaled(f.nextSi, 0);
        pla.commit();
        if (meter)
            meter->set(++pos);
        pla.skip();
    }
}

} // namespace

std::string postingJournalWorkPath(const QString& tmes, const QString& tano)
{
    return core::tablePath(core::App::get().companyPath(),
                           QStringLiteral("~DIAR") + tmes + tano + QStringLiteral(".DBF"));
}

void GERARL(PostingRun& run, kit::Meter& meter, kit::Say& text)
{
    xbase::Table& lote = *run.lote;
    const MonthFields f = monthFields();
    text.setText(QStringLiteral("Aguarde Gerando Lançamentos.."));

    // First walk: numbers by date, entries of one day in keying order.
    meter.setTotal(int(lote.recCount()));
    lote.setOrder(std::string_view("lote2"));
    lote.goTop();
    int n = 0;
    while (!lote.eof()) {
        ++n;
        const std::string number = base::strZero(n, 6).toStdString();
        lote.setStr("LANCAM", number);
        lote.commit();
        if (lote.scaled("VALORD") == 0 && lote.scaled("VALORC") == 0) {
            kit::MsgInfo(QStringLiteral("Atenção não e possivel gerar o mês pois existe lançamento com valor zerado, "
                                        "Lançamento:")
                             + QString::fromStdString(number) + QStringLiteral(" Dia:")
                             + base::Date::fromDtos(lote.date("DATALA")).dtoc(),
                         kAtencao);
            run.SAIDA = true;
        }
        meter.set(n);
        lote.skip();
    }

    // Second walk: checks and postings in number order, until a check fails.
    meter.setTotal(int(lote.recCount()));
    meter.set(0);
    lote.setOrder(std::string_view("lote1"));
    lote.goTop();
    int pos = 0;
    while (!lote.eof() && !run.SAIDA) {
        Side debit{lote.raw("CONTAD"), {}, lote.scaled("VALORD"), false};
        Side credit{lote.raw("CONTAC"), {}, lote.scaled("VALORC"), false};
        debit.present = !isBlank(debit.account);
        credit.present = !isBlank(credit.account);
        const std::string number = lote.raw("LANCAM");
        bool ok = true;
        if (!debit.present && debit.cents != 0) {
            refuse(QStringLiteral("O codigo reduzido debito esta em branco, mas há valor no debito "), kAtencao);
            ok = false;
        }
        if (!credit.present && credit.cents != 0) {
            refuse(QStringLiteral("O codigo reduzido credito esta em branco, mas há valor no credito "), kAtencao);
            ok = false;
        }
        if (debit.present && !checkAccount(*run.pla, debit, number, true))
            ok = false;
        if (credit.present && !checkAccount(*run.pla, credit, number, false))
            ok = false;
        if (!ok) {
            run.SAIDA = true;
            break;
        }
        if (debit.present)
            postSide(run, debit, credit, true, f);
        if (credit.present)
            postSide(run, credit, debit, false, f);
        meter.set(++pos);
        lote.skip();
    }
}

void GERARR(PostingRun& run, kit::Meter& meter, kit::Say& text)
{
    text.setText(QStringLiteral("Aguarde Gerando Lançamentos.."));
    const MonthFields f = monthFields();
    int pos = 0;
    if (run.dia && run.dia->isOpen()) {
        xbase::Table& dia = *run.dia;
        meter.setTotal(int(dia.recCount()));
        dia.setOrder(0);
        dia.goTop();
        while (!dia.eof()) {
            dia.deleteRecord();
            dia.commit();
            meter.set(++pos);
            dia.skip();
        }
    }
    meter.setTotal(int(run.pla->recCount()));
    meter.set(0);
    zeroChart(*run.pla, f, &meter);
    run.pla->commit();
}

void GERARS(PostingRun& run, kit::Meter& meter, kit::Say& text)
{
    text.setText(QStringLiteral("Aguarde Gerando Saldos.."));
    const MonthFields f = monthFields();
    xbase::Table& pla = *run.pla;
    meter.setTotal(int(pla.recCount()));
    pla.setOrder(0);
    pla.goTop();
    int pos = 0;
    while (!pla.eof()) {
        const int64_t sf = pla.scaled(f.si) + pla.scaled(f.de) - pla.scaled(f.cr);
        pla.setScaled(f.sf, sf);
        if (!f.december)
            pla.setScaled(f.nextSi, sf);
        pla.commit();
        meter.set(++pos);
        pla.skip();
    }
}

namespace {

void inProgress(const QString& title, const std::function<void(kit::Meter&, kit::Say&)>& pass)
{
    core::MSGMETER([&](kit::Meter& meter, kit::Say& text, kit::Dialog&, bool&, kit::Button&) { pass(meter, text); },
                   QStringLiteral("Preparando..."), title);
}

} // namespace

void PROCS1GER(PostingRun& run)
{
    inProgress(QStringLiteral("Gerando Lançamentos"),
               [&](kit::Meter& m, kit::Say& t) { GERARL(run, m, t); });
}

void PROCS1RES(PostingRun& run)
{
    inProgress(QStringLiteral("Restaurando Lançamentos"),
               [&](kit::Meter& m, kit::Say& t) { GERARR(run, m, t); });
}

void PROCS1SAL(PostingRun& run)
{
    inProgress(QStringLiteral("Gerando Saldos do Plano"),
               [&](kit::Meter& m, kit::Say& t) { GERARS(run, m, t); });
}

namespace {

// The period-chain checks (1 to 10): true when the month may be posted.
bool chainAllows(const core::App& app)
{
    const std::string mm = mmyy(app.TMES), yy = mmyy(app.TANO);
    const std::string prevMm = mmyy(app.TMEANANT.left(2)), prevYy = mmyy(app.TMEANANT.mid(2));
    const std::string nextMm = mmyy(app.TMEANPOS.left(2)), nextYy = mmyy(app.TMEANPOS.mid(2));
    // The year before, as the period chain wraps it: the year before 00 is 99.
    const QString lastYearText = registers::yearText((app.TANO.toInt() + 99) % 100);
    const std::string lastYear = mmyy(lastYearText);
    if (exists(core::DIAR(mm, yy))) {
        kit::MsgInfo(QStringLiteral("Este mês já foi gerado."), kInformacao);
        return false;
    }
    if (!exists(core::LOTE(prevMm, prevYy))) {
        kit::MsgInfo(QStringLiteral("O mês anterior não foi digitado.") + app.TMEANANT, kInformacao);
        return false;
    }
    if (!exists(core::DIAR(prevMm, prevYy))) {
        kit::MsgInfo(QStringLiteral("O mês anterior não foi gerado.") + app.TMEANANT, kInformacao);
        return false;
    }
    if (exists(core::DIAR(nextMm, nextYy))) {
        refuse(QStringLiteral("O mês posterior já foi gerado."));
        return false;
    }
    if (!exists(core::LOTE(mm, yy))) {
        refuse(QStringLiteral("O mês não foi digitado!!."));
        return false;
    }
    if (!xbase::fileExists(core::indexPath(core::LOTE(mm, yy))))
        core::CRIACDXLOT();
    if (!exists(core::DIAR("12", lastYear))) {
        refuse(QStringLiteral("Não e Possivel Gerar o Mês , Não existe Diário do Mês 12 do Ano:") + lastYearText
                   + QStringLiteral(", Gerado "),
               QStringLiteral("Informações"));
        return false;
    }
    if (!exists(core::PLANOyy(lastYear))) {
        refuse(QStringLiteral("Não e Possivel Gerar o Mês , Não existe Encerramento Anual referente o ano de:")
                   + lastYearText
                   + QStringLiteral(", Verifique a necessidade de encerramento do ano e volte a gerar o mês novamente"),
               QStringLiteral("Informações"));
        return false;
    }
    return true;
}

// The journal under its working name, empty, with the journal's tags.
core::TablePtr createWorkJournal(const core::TableDef& def, const std::string& workPath)
{
    xbase::Table::create(workPath, def.fields);
    auto r = xbase::Table::open(workPath, xbase::OpenMode::Exclusive);
    if (!r.table)
        return nullptr;
    for (const auto& tag : def.tags)
        r.table->createTag(tag.name, tag.expr);
    r.table->setOrder(0);
    return std::move(r.table);
}

// Gives the finished journal its real name: index first, then the table, whose
// presence marks the month as posted.
bool publishJournal(const core::TableDef& def, const std::string& workPath)
{
    const std::string finalDbf = core::tablePath(def);
    const std::string finalCdx = xbase::Table::indexPath(finalDbf);
    xbase::eraseFile(finalCdx);
    if (!xbase::renameFile(xbase::Table::indexPath(workPath), finalCdx))
        return false;
    if (!xbase::renameFile(workPath, finalDbf)) {
        xbase::eraseFile(finalCdx);
        return false;
    }
    return true;
}

void discardWorkJournal(const std::string& workPath)
{
    xbase::Table::erase(workPath);
    xbase::Table::eraseIndex(workPath);
}

// Runs the passes with every table open and the chart file locked.
void post(PostingRun& run, const core::TableDef& diarDef, const std::string& workPath)
{
    bool published = false;
    try {
        PROCS1GER(run);
        if (run.SAIDA) {
            PROCS1RES(run);
        } else {
            PROCS1SAL(run);
            run.pla->commit();
            run.lote->commit();
            run.dia->close();
            published = publishJournal(diarDef, workPath);
            if (!published) {
                // The journal could not take its name: the month stays open.
                PROCS1RES(run);
                kit::MsgStop(QStringLiteral("Não foi possível gravar o Diário do mês. O mês não foi gerado."),
                             kAtencao);
            }
        }
    } catch (...) {
        // A failure half-way: the chart's month goes back to zero and no journal stays.
        try {
            if (run.pla && run.pla->isOpen())
                zeroChart(*run.pla, monthFields(), nullptr);
        } catch (...) {
        }
        core::CLOSEALL();
        discardWorkJournal(workPath);
        throw;
    }
    core::CLOSEALL();
    if (!published)
        discardWorkJournal(workPath);
}

} // namespace

void PRO_CES1()
{
    core::App& app = core::App::get();
    registers::IDENTIFICA_MES_ANO(u"G");
    if (app.TMES == QLatin1String("13")) {
        kit::MsgInfo(QStringLiteral("Já foi gerado todos os mesês do ano de ") + fourDigitYear(app.TANO)
                         + QStringLiteral(" não é mais possivel gerar mais algum mês. Finalize o ano!"),
                     kInformacao);
        core::CLOSEALL();
        return;
    }
    if (!SPMESANO(u"G"))
        return;
    // Month and year become parts of file names: digits only.
    if (!base::isDigits(app.TMES) || !base::isDigits(app.TANO)) {
        core::CLOSEALL();
        return;
    }
    if (!chainAllows(app)) {
        core::CLOSEALL();
        return;
    }
    const std::string mm = mmyy(app.TMES), yy = mmyy(app.TANO);
    const core::TableDef loteDef = core::LOTE(mm, yy);
    const core::TableDef diarDef = core::DIAR(mm, yy);

    core::TablePtr lote = core::USE(loteDef, true);
    if (!lote) {
        kit::MsgInfo(QStringLiteral("Digitação do Mês ainda esta aberto na rede ou em uso local , necessario fechar "
                                    "digitação para gerar o mês"),
                     kInformacao);
        core::CLOSEALL();
        return;
    }
    CADLOTCHK(*lote);
    if (app.TEMDIFE) {
        kit::MsgInfo(QStringLiteral("Existe diferença no(s) dia(s)"), kInformacao);
        core::CLOSEALL();
        return;
    }

    // The journal is written under a working name and renamed when the run succeeds.
    const std::string workPath = postingJournalWorkPath(app.TMES, app.TANO);
    core::TablePtr dia, con, pla, his;
    try {
        dia = createWorkJournal(diarDef, workPath);
        con = dia ? core::USE(core::CONTROLE(), false) : nullptr;
        pla = con ? core::USE(core::PLANO(), false) : nullptr;
        his = pla ? core::USE(core::HISTOR(), false) : nullptr;
    } catch (...) {
        core::CLOSEALL();
        discardWorkJournal(workPath);
        throw;
    }
    if (!dia || !con || !pla || !his) {
        kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInformacao);
        core::CLOSEALL();
        discardWorkJournal(workPath);
        return;
    }
    // Every chart record the run may change is taken before anything changes.
    if (!pla->lockFile()) {
        kit::MsgStop(QStringLiteral("Registro em Uso Na Rede"), kAtencao);
        kit::MsgInfo(QStringLiteral("Registro Bloqueado , Aguarde Liberação"), kInformacao);
        core::CLOSEALL();
        discardWorkJournal(workPath);
        return;
    }
    PostingRun run{lote.get(), pla.get(), dia.get(), false};
    post(run, diarDef, workPath);
}

void registerPostingEntryRoutines()
{
    core::registerEntryRoutine(QStringLiteral("PRO_CES1"), [] { PRO_CES1(); });
}

void registerPostingOperations()
{
    kit::registerOperation(QStringLiteral("PRO_CES1"), [](const kit::OperationContext& ctx) {
        core::selectCompanyFromArgs(ctx);
        PRO_CES1();
        return 0;
    });
}

} // namespace pemk::bookkeeping
