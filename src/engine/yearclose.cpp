#include "engine/yearclose.h"

#include "engine/monthrun.h"
#include "engine/records.h"
#include "engine/runguard.h"
#include "xbase/path.h"
#include "xbase/table.h"

namespace pemk::engine {

namespace {

const QString kInformacao = QStringLiteral("Informação");
const QString kInformacoes = QStringLiteral("Informações");

QString twoDigits(int y) { return QStringLiteral("%1").arg(y, 2, 10, QLatin1Char('0')); }

// The year chain: true when the year may be closed.
YearCloseOutcome chainAllows(const Session& s, const std::string& yy, const QString& prev, const QString& next,
                             Notices& notices)
{
    if (tableExists(s, PLANOyy(yy))) {
        notices.info(QStringLiteral("Este ano já foi encerrado."), kInformacao);
        return YearCloseOutcome::AlreadyClosed;
    }
    if (!tableExists(s, DIAR("12", yy)))
        notices.info(QStringLiteral("Atenção ao Finalizar o Ano, Atualmente não existe Diário do Mês 12 do Ano:")
                         + QString::fromStdString(yy)
                         + QStringLiteral(", Gerado e geralmente os encerramentos Anuais são feitos apos gerar o Mês "
                                          "12 , mas se voce tem certeza o processo vai proseguir"),
                     kInformacoes);
    if (!tableExists(s, PLANOyy(prev.toStdString()))) {
        notices.info(QStringLiteral("Não e Possivel Finalizar Ano , Não existe Encerramento Anual Anterior referente "
                                    "o ano de:")
                         + prev
                         + QStringLiteral(", Verifique a necessidade de encerramento do ano e volte a gerar novamente"),
                     kInformacoes);
        return YearCloseOutcome::PreviousNotClosed;
    }
    if (tableExists(s, PLANOyy(next.toStdString()))) {
        notices.info(QStringLiteral("Não e Possivel Finalizar Ano , Pois existe Encerramento Anual do Ano Posterior "
                                    "ano de:")
                         + next
                         + QStringLiteral(", Verifique a necessidade de Restauração do ano e volte a gerar novamente"),
                     kInformacoes);
        return YearCloseOutcome::NextClosed;
    }
    return YearCloseOutcome::Closed;
}

// Every chart record: December's closing balance becomes January's opening balance, every
// other balance field zero.
void rollOver(xbase::Table& t, Progress& progress)
{
    ChartRecord pla(t);
    progress.setTotal(int(t.recCount()));
    t.setOrder(0);
    int pos = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        const base::Money closing = pla.balance(12, Balance::SF);
        for (int m = 1; m <= 12; ++m)
            for (Balance k : {Balance::SI, Balance::DE, Balance::CR, Balance::SF})
                pla.setBalance(m, k, {});
        pla.setBalance(1, Balance::SI, closing);
        t.commit();
        progress.setPosition(++pos);
    }
}

void resetPages(xbase::Table& t)
{
    ControlRecord con(t);
    t.setOrder(0);
    for (t.goTop(); !t.eof(); t.skip()) {
        for (int m = 1; m <= 12; ++m)
            con.setPages(m, 0);
        con.setInteger(Control::DIAPAGFN, 0);
        con.setInteger(Control::DIAPAGDR, 0);
        t.commit();
    }
}

} // namespace

YearCloseOutcome closeYear(const Session& s, int year, Progress& progress, Notices& notices,
                           const std::function<void(const char*)>& stepHook)
{
    auto step = [&](const char* name) {
        if (stepHook)
            stepHook(name);
    };
    const std::string yy = twoDigits(year).toStdString();
    // The years around, as the period chain wraps them (before 00 is 99, after 99 is 00).
    const QString prev = twoDigits((year + 99) % 100);
    const QString next = twoDigits((year + 1) % 100);
    if (!putBackInterrupted(s, notices))
        return YearCloseOutcome::InUse;
    const YearCloseOutcome chain = chainAllows(s, yy, prev, next, notices);
    if (chain != YearCloseOutcome::Closed)
        return chain;

    const TableDef chartDef = PLANOyy(yy);
    const TableDef controlDef = CONTROyy(yy);
    // A leftover index of the archive goes; both archives start empty.
    xbase::eraseFile(s.indexPath(chartDef));
    RunGuard run(s);
    // Each archive is made in its progress window, as the table creators do. The control
    // archive is made first: the archives take their names in the order they were made, and
    // the chart archive, whose presence marks the year as closed, must come last.
    const QString creating = QStringLiteral("Criando Arquivos.");
    xbase::Table* contano = nullptr;
    xbase::Table* planoano = nullptr;
    progress.phase(QStringLiteral(" Arquivos 1/1"), creating, [&] { contano = run.createWorking(controlDef); });
    progress.phase(QStringLiteral(" Arquivos 1/1"), creating, [&] { planoano = run.createWorking(chartDef); });
    xbase::Table* pla = planoano && contano ? run.open(PLANO(), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* con = pla ? run.open(CONTROLE(), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* his = con ? run.open(HISTOR(), xbase::OpenMode::Shared) : nullptr;
    if (tellEndedByOpen(notices, run, kNothingChanged))
        return run.unrecorded() ? YearCloseOutcome::NotRecorded : YearCloseOutcome::NotWritten;
    if (!planoano || !contano || !pla || !con || !his) {
        notices.info(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInformacao);
        return YearCloseOutcome::InUse;
    }
    // Every record the run changes is taken before anything changes.
    if (!run.lockFile(*pla) || !run.lockFile(*con)) {
        notices.stop(QStringLiteral("Registro em Uso Na Rede"), QStringLiteral("Atenção"));
        return YearCloseOutcome::Locked;
    }

    if (!run.willChange(*pla) || !run.willChange(*con)) {
        refuseUnrecorded(notices, run, kNothingChanged);
        return YearCloseOutcome::NotRecorded;
    }
    // A failure half-way: the guard puts the chart and the control record back, no archive.
    const bool written = run.attempt([&] {
        step("copy");
        progress.phase(QStringLiteral("Finalizando Ano"), QStringLiteral("Processando..."), [&] {
            progress.setTotal(int(pla->recCount()));
            pla->setOrder(0);
            pla->goTop();
            planoano->appendFrom(*pla);
            contano->appendFrom(*con);
            step("rollover");
            rollOver(*pla, progress);
        });
        step("control");
        resetPages(*con);
        step("publish");
    });
    if (!written || !run.commit()) {
        tellNotWritten(notices, run);
        return YearCloseOutcome::NotWritten;
    }
    if (tableExists(s, chartDef))
        notices.info(QStringLiteral("Este ano foi encerrado com sucesso."), kInformacao);
    return YearCloseOutcome::Closed;
}

} // namespace pemk::engine
