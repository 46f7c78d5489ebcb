#include "engine/posting.h"

#include "base/date.h"
#include "base/text.h"
#include "engine/records.h"
#include "engine/runguard.h"
#include "xbase/table.h"

namespace pemk::engine {

namespace {

const QString kInformacao = QStringLiteral("Informação");
const QString kInformacoes = QStringLiteral("Informações");
const QString kAtencao = QStringLiteral("Atenção");

QString latin(const std::string& raw) { return textFromDisk(raw); }

// One side of an entry, checked before anything of the entry is posted.
struct Side {
    std::string account;  // reduced code as stored
    std::string codcta;   // classified code of the account
    base::Money amount;
    bool present = false;
};

struct Run {
    const Period& period;
    Progress& progress;
    Notices& notices;
    xbase::Table& loteTable;
    xbase::Table& plaTable;
    xbase::Table& diaTable;
    EntryRecord lote;
    ChartRecord pla;
    JournalRecord dia;
    bool SAIDA = false;  // set once any entry check failed

    Run(const Period& p, Progress& pr, Notices& n, xbase::Table& l, xbase::Table& c, xbase::Table& d)
        : period(p), progress(pr), notices(n), loteTable(l), plaTable(c), diaTable(d), lote(l), pla(c), dia(d)
    {
    }
};

// Looks the side's account up in the chart; shows the failure and returns false.
bool checkAccount(Run& run, Side& side, const std::string& number, bool debit)
{
    xbase::Table& t = run.plaTable;
    t.setOrder(std::string_view("plano2"));
    if (!t.seek(base::padRight(side.account, 6))) {
        run.notices.refuse(QStringLiteral("O codigo reduzido da conta não foi localizado ") + latin(side.account)
                               + QStringLiteral(" Lançamento:") + latin(number) + QLatin1Char(' '),
                           kAtencao);
        return false;
    }
    if (run.pla.str(Chart::P_GRAU) != "4") {
        run.notices.refuse((debit ? QStringLiteral("O codigo reduzido da conta não é grau 4, Codigo:")
                                  : QStringLiteral("O codigo reduzido da conta não é grau 4 Codigo:"))
                               + latin(side.account) + QLatin1Char(' '),
                           kAtencao);
        return false;
    }
    side.codcta = run.pla.raw(Chart::P_CODCTA);
    return true;
}

// Adds the side into the account's month field and appends its journal line.
void postSide(Run& run, const Side& side, const Side& other, bool debit)
{
    const int mm = run.period.month();
    run.plaTable.setOrder(std::string_view("plano2"));
    run.plaTable.seek(base::padRight(side.account, 6));
    const Balance kind = debit ? Balance::DE : Balance::CR;
    run.pla.setBalance(mm, kind, run.pla.balance(mm, kind) + side.amount);
    run.plaTable.commit();

    JournalRecord& dia = run.dia;
    const EntryRecord& lote = run.lote;
    run.diaTable.append();
    dia.setRaw(Journal::LANCAM, lote.raw(Entry::LANCAM));
    dia.setRaw(Journal::CONTAS, side.account);
    dia.setRaw(Journal::CODCTA, side.codcta);
    dia.setRaw(Journal::CONTRA, other.present ? other.account : std::string());
    dia.setMoney(Journal::VALORD, debit ? side.amount : base::Money());
    dia.setMoney(Journal::VALORC, debit ? base::Money() : side.amount);
    dia.setRaw(Journal::HISTOR, lote.raw(Entry::HISTOR));
    dia.setDtos(Journal::DATADI, lote.dtos(Entry::DATALA));
    dia.setRaw(Journal::COMPLE, lote.raw(Entry::COMPLE));
    run.diaTable.commit();
}

// Sets the month's debits, credits and closing balance of every account to zero, and the
// next month's opening balance unless the month is December.
void zeroChart(xbase::Table& t, const Period& period, Progress* progress)
{
    ChartRecord pla(t);
    const int mm = period.month();
    const int next = period.next().month();
    t.setOrder(0);
    t.goTop();
    int pos = 0;
    while (!t.eof()) {
        pla.setBalance(mm, Balance::DE, {});
        pla.setBalance(mm, Balance::CR, {});
        pla.setBalance(mm, Balance::SF, {});
        if (!period.isDecember())
            pla.setBalance(next, Balance::SI, {});
        t.commit();
        if (progress)
            progress->setPosition(++pos);
        t.skip();
    }
}

// The entry pass: renumbering by date, then checks and postings in number order.
void entryPass(Run& run)
{
    Progress& progress = run.progress;
    xbase::Table& t = run.loteTable;
    EntryRecord& lote = run.lote;
    progress.setText(QStringLiteral("Aguarde Gerando Lançamentos.."));

    // First walk: numbers by date, entries of one day in keying order.
    progress.setTotal(int(t.recCount()));
    t.setOrder(std::string_view("lote2"));
    t.goTop();
    int n = 0;
    while (!t.eof()) {
        ++n;
        const std::string number = base::strZero(n, 6).toStdString();
        lote.setRaw(Entry::LANCAM, number);
        t.commit();
        if (lote.money(Entry::VALORD).isZero() && lote.money(Entry::VALORC).isZero()) {
            run.notices.info(QStringLiteral("Atenção não e possivel gerar o mês pois existe lançamento com valor "
                                            "zerado, Lançamento:")
                                 + QString::fromStdString(number) + QStringLiteral(" Dia:")
                                 + lote.date(Entry::DATALA).dtoc(),
                             kAtencao);
            run.SAIDA = true;
        }
        // An entry without a date would reach the journal without one.
        if (lote.isBlank(Entry::DATALA)) {
            run.notices.info(QStringLiteral("Atenção não e possivel gerar o mês pois existe lançamento sem data, "
                                            "Lançamento:")
                                 + QString::fromStdString(number),
                             kAtencao);
            run.SAIDA = true;
        }
        progress.setPosition(n);
        t.skip();
    }

    // Second walk: checks and postings in number order, until a check fails.
    progress.setTotal(int(t.recCount()));
    progress.setPosition(0);
    t.setOrder(std::string_view("lote1"));
    t.goTop();
    int pos = 0;
    while (!t.eof() && !run.SAIDA) {
        Side debit{lote.raw(Entry::CONTAD), {}, lote.money(Entry::VALORD), false};
        Side credit{lote.raw(Entry::CONTAC), {}, lote.money(Entry::VALORC), false};
        debit.present = !lote.isBlank(Entry::CONTAD);
        credit.present = !lote.isBlank(Entry::CONTAC);
        const std::string number = lote.raw(Entry::LANCAM);
        bool ok = true;
        if (!debit.present && !debit.amount.isZero()) {
            run.notices.refuse(QStringLiteral("O codigo reduzido debito esta em branco, mas há valor no debito "),
                               kAtencao);
            ok = false;
        }
        if (!credit.present && !credit.amount.isZero()) {
            run.notices.refuse(QStringLiteral("O codigo reduzido credito esta em branco, mas há valor no credito "),
                               kAtencao);
            ok = false;
        }
        if (debit.present && !checkAccount(run, debit, number, true))
            ok = false;
        if (credit.present && !checkAccount(run, credit, number, false))
            ok = false;
        if (!ok) {
            run.SAIDA = true;
            break;
        }
        if (debit.present)
            postSide(run, debit, credit, true);
        if (credit.present)
            postSide(run, credit, debit, false);
        progress.setPosition(++pos);
        t.skip();
    }
}

// The roll-back after a failed check: every journal line deleted, the chart's month zeroed.
void rollBackPass(Run& run)
{
    Progress& progress = run.progress;
    progress.setText(QStringLiteral("Aguarde Gerando Lançamentos.."));
    xbase::Table& dia = run.diaTable;
    int pos = 0;
    if (dia.isOpen()) {
        progress.setTotal(int(dia.recCount()));
        dia.setOrder(0);
        dia.goTop();
        while (!dia.eof()) {
            dia.deleteRecord();
            dia.commit();
            progress.setPosition(++pos);
            dia.skip();
        }
    }
    progress.setTotal(int(run.plaTable.recCount()));
    progress.setPosition(0);
    zeroChart(run.plaTable, run.period, &progress);
    run.plaTable.commit();
}

// The balance pass: closing balance of every account, carried into the next month.
void balancePass(Run& run)
{
    Progress& progress = run.progress;
    progress.setText(QStringLiteral("Aguarde Gerando Saldos.."));
    xbase::Table& t = run.plaTable;
    ChartRecord& pla = run.pla;
    const int mm = run.period.month();
    const int next = run.period.next().month();
    progress.setTotal(int(t.recCount()));
    t.setOrder(0);
    t.goTop();
    int pos = 0;
    while (!t.eof()) {
        const base::Money sf =
            pla.balance(mm, Balance::SI) + pla.balance(mm, Balance::DE) - pla.balance(mm, Balance::CR);
        pla.setBalance(mm, Balance::SF, sf);
        if (!run.period.isDecember())
            pla.setBalance(next, Balance::SI, sf);
        t.commit();
        progress.setPosition(++pos);
        t.skip();
    }
}

const QString kPreparing = QStringLiteral("Preparando...");

// The period-chain checks.
PostingOutcome chainAllows(const Session& s, const Period& period, Notices& notices, const RunSteps& steps)
{
    const std::string mm = period.mmStd(), yy = period.yyStd();
    const Period prev = period.previous(), next = period.next();
    // The year before, as the period chain wraps it: the year before 00 is 99.
    const Period december = period.lastDecember();
    const QString lastYearText = december.yy();
    if (tableExists(s, DIAR(mm, yy))) {
        notices.info(QStringLiteral("Este mês já foi gerado."), kInformacao);
        return PostingOutcome::AlreadyPosted;
    }
    if (!tableExists(s, LOTE(prev.mmStd(), prev.yyStd()))) {
        notices.info(QStringLiteral("O mês anterior não foi digitado.") + prev.mmyy(), kInformacao);
        return PostingOutcome::PreviousNotKeyed;
    }
    if (!tableExists(s, DIAR(prev.mmStd(), prev.yyStd()))) {
        notices.info(QStringLiteral("O mês anterior não foi gerado.") + prev.mmyy(), kInformacao);
        return PostingOutcome::PreviousNotPosted;
    }
    if (tableExists(s, DIAR(next.mmStd(), next.yyStd()))) {
        notices.refuse(QStringLiteral("O mês posterior já foi gerado."), kInformacao);
        return PostingOutcome::NextPosted;
    }
    if (!tableExists(s, LOTE(mm, yy))) {
        notices.refuse(QStringLiteral("O mês não foi digitado!!."), kInformacao);
        return PostingOutcome::NotKeyed;
    }
    if (!indexExists(s, LOTE(mm, yy)))
        rebuildIndexStep(steps, s, LOTE(mm, yy));
    if (!tableExists(s, DIAR("12", december.yyStd()))) {
        notices.refuse(QStringLiteral("Não e Possivel Gerar o Mês , Não existe Diário do Mês 12 do Ano:") + lastYearText
                           + QStringLiteral(", Gerado "),
                       kInformacoes);
        return PostingOutcome::NoLastDecember;
    }
    if (!tableExists(s, PLANOyy(december.yyStd()))) {
        notices.refuse(QStringLiteral("Não e Possivel Gerar o Mês , Não existe Encerramento Anual referente o ano de:")
                           + lastYearText
                           + QStringLiteral(", Verifique a necessidade de encerramento do ano e volte a gerar o mês "
                                            "novamente"),
                       kInformacoes);
        return PostingOutcome::NoYearArchive;
    }
    return PostingOutcome::Posted;
}

} // namespace

PostingOutcome postMonth(const Session& session, const Period& period, Progress& progress, Notices& notices,
                         const RunSteps& steps)
{
    const PostingOutcome chain = chainAllows(session, period, notices, steps);
    if (chain != PostingOutcome::Posted)
        return chain;
    const std::string mm = period.mmStd(), yy = period.yyStd();
    const TableDef loteDef = LOTE(mm, yy);
    const TableDef diarDef = DIAR(mm, yy);

    RunGuard run(session);
    xbase::Table* lote = run.open(loteDef, xbase::OpenMode::Exclusive);
    if (!lote) {
        notices.info(QStringLiteral("Digitação do Mês ainda esta aberto na rede ou em uso local , necessario fechar "
                                    "digitação para gerar o mês"),
                     kInformacao);
        return PostingOutcome::EntriesInUse;
    }
    const bool differs = dayCheckStep(steps, *lote);
    lote->setOrder(std::string_view("lote1"));
    lote->goTop();
    if (differs) {
        notices.info(QStringLiteral("Existe diferença no(s) dia(s)"), kInformacao);
        return PostingOutcome::DaysDiffer;
    }

    // The journal is written under its working name and takes its name when the run succeeds.
    xbase::Table* dia = run.createWorking(diarDef);
    xbase::Table* con = dia ? run.open(CONTROLE(), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* pla = con ? run.open(PLANO(), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* his = pla ? run.open(HISTOR(), xbase::OpenMode::Shared) : nullptr;
    if (!dia || !con || !pla || !his) {
        notices.info(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInformacao);
        return PostingOutcome::InUse;
    }
    // Every chart record the run may change is taken before anything changes.
    if (!run.lockFile(*pla)) {
        notices.stop(QStringLiteral("Registro em Uso Na Rede"), kAtencao);
        notices.info(QStringLiteral("Registro Bloqueado , Aguarde Liberação"), kInformacao);
        return PostingOutcome::Locked;
    }

    Run r(period, progress, notices, *lote, *pla, *dia);
    run.willChange(*lote);
    run.willChange(*pla);
    // A failure half-way: the chart's month goes back to zero; the guard leaves no journal.
    run.onRollback([pla, &period] {
        if (pla->isOpen())
            zeroChart(*pla, period, nullptr);
    });

    progress.phase(QStringLiteral("Gerando Lançamentos"), kPreparing, [&] { entryPass(r); });
    if (r.SAIDA) {
        progress.phase(QStringLiteral("Restaurando Lançamentos"), kPreparing, [&] { rollBackPass(r); });
        run.rollback();
        return PostingOutcome::EntryRefused;
    }
    progress.phase(QStringLiteral("Gerando Saldos do Plano"), kPreparing, [&] { balancePass(r); });
    if (!run.publish()) {
        // The journal could not take its name: the month stays open.
        progress.phase(QStringLiteral("Restaurando Lançamentos"), kPreparing, [&] { rollBackPass(r); });
        run.rollback();
        notices.stop(QStringLiteral("Não foi possível gravar o Diário do mês. O mês não foi gerado."), kAtencao);
        return PostingOutcome::NotWritten;
    }
    run.commit();
    return PostingOutcome::Posted;
}

} // namespace pemk::engine
