#include "bookkeeping/postundo.h"

#include "base/paths.h"
#include "bookkeeping/period.h"
#include "core/coreoperations.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "kit/progress.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <vector>

namespace pemk::bookkeeping {

namespace {

const QString kInformacao = QStringLiteral("Informação");
const QString kAtencao = QStringLiteral("Atenção");

std::function<void()>& recordObserver()
{
    static std::function<void()> fn;
    return fn;
}

void touched()
{
    if (recordObserver())
        recordObserver()();
}

bool exists(const core::TableDef& def) { return xbase::Table::exists(core::tablePath(def)); }

void refuse(const QString& text)
{
    kit::toneOk();
    kit::MsgInfo(text, kInformacao);
    core::CLOSEALL();
}

struct MonthFields {
    std::string de, cr, sf, nextSi;
    bool december = false;
};

MonthFields monthFields()
{
    const core::App& app = core::App::get();
    const std::string mm = app.TMES.toStdString();
    return {"P" + mm + "DE", "P" + mm + "CR", "P" + mm + "SF", "P" + app.TMEPOS.toStdString() + "SI",
            app.TMES == QLatin1String("12")};
}

// What a pass changed, to put back after a failure.
struct UndoLog {
    std::vector<uint32_t> deleted;  // journal lines deleted
    struct Saved {
        uint32_t rec;
        int64_t de, cr, sf, nextSi;
    };
    std::vector<Saved> chart;
};

UndoLog*& currentLog()
{
    static UndoLog* log = nullptr;
    return log;
}

void inProgress(const QString& title, const std::function<void(kit::Meter&, kit::Say&)>& pass)
{
    core::MSGMETER([&](kit::Meter& meter, kit::Say& text, kit::Dialog&, bool&, kit::Button&) { pass(meter, text); },
                   QStringLiteral("Preparando..."), title);
}

} // namespace

void setUndoRecordObserver(std::function<void()> observer) { recordObserver() = std::move(observer); }

void RESTAURAL(xbase::Table& dia, kit::Meter& meter, kit::Say& text)
{
    text.setText(QStringLiteral("Aguarde restaurando lançamentos.."));
    meter.setTotal(int(dia.recCount()));
    dia.setOrder(0);
    dia.goTop();
    int pos = 0;
    while (!dia.eof()) {
        if (!dia.isDeleted()) {
            dia.deleteRecord();
            dia.commit();
            if (currentLog())
                currentLog()->deleted.push_back(dia.recNo());
            touched();
        }
        meter.set(++pos);
        dia.skip();
    }
}

void RESTAURAS(xbase::Table& pla, kit::Meter& meter, kit::Say& text)
{
    text.setText(QStringLiteral("Aguarde restaurando saldos.."));
    const MonthFields f = monthFields();
    meter.setTotal(int(pla.recCount()));
    pla.setOrder(0);
    pla.goTop();
    int pos = 0;
    while (!pla.eof()) {
        if (currentLog())
            currentLog()->chart.push_back({pla.recNo(), pla.scaled(f.de), pla.scaled(f.cr), pla.scaled(f.sf),
                                           f.december ? 0 : pla.scaled(f.nextSi)});
        pla.setScaled(f.de, 0);
        pla.setScaled(f.cr, 0);
        pla.setScaled(f.sf, 0);
        if (!f.december)
            pla.setScaled(f.nextSi, 0);
        pla.commit();
        touched();
        meter.set(++pos);
        pla.skip();
    }
}

void RESTAU1LAN(xbase::Table& dia)
{
    inProgress(QStringLiteral("Restaurando Lançamentos"), [&](kit::Meter& m, kit::Say& t) { RESTAURAL(dia, m, t); });
}

void RESTAU1SAL(xbase::Table& pla)
{
    inProgress(QStringLiteral("Restaurando Saldos"), [&](kit::Meter& m, kit::Say& t) { RESTAURAS(pla, m, t); });
}

namespace {

void rollBack(const UndoLog& log, xbase::Table& dia, xbase::Table& pla)
{
    const MonthFields f = monthFields();
    for (uint32_t rec : log.deleted) {
        dia.goTo(rec);
        dia.recall();
        dia.commit();
    }
    for (const auto& s : log.chart) {
        pla.goTo(s.rec);
        pla.setScaled(f.de, s.de);
        pla.setScaled(f.cr, s.cr);
        pla.setScaled(f.sf, s.sf);
        if (!f.december)
            pla.setScaled(f.nextSi, s.nextSi);
        pla.commit();
    }
}

} // namespace

void RESTAU1()
{
    core::App& app = core::App::get();
    if (!SPMESANO(u"R"))
        return;
    if (!base::isDigits(app.TMES) || !base::isDigits(app.TANO)) {
        core::CLOSEALL();
        return;
    }
    const std::string mm = app.TMES.toStdString(), yy = app.TANO.toStdString();
    const std::string prevMm = app.TMEANANT.left(2).toStdString(), prevYy = app.TMEANANT.mid(2).toStdString();
    const std::string nextMm = app.TMEANPOS.left(2).toStdString(), nextYy = app.TMEANPOS.mid(2).toStdString();
    const core::TableDef loteDef = core::LOTE(mm, yy);
    const core::TableDef diarDef = core::DIAR(mm, yy);
    if (exists(core::PLANOyy(yy))) {
        core::BEEP();
        kit::MsgInfo(QStringLiteral("Atenção o ano, já foi finalizado, se você deseja restaurar o mês é necessário "
                                    "restaurar o encerramento anual."),
                     kAtencao);
        core::CLOSEALL();
        return;
    }
    if (!exists(core::LOTE(prevMm, prevYy)))
        return refuse(QStringLiteral("O mês anterior não foi digitado."));
    if (!exists(core::DIAR(prevMm, prevYy)))
        return refuse(QStringLiteral("O mês anterior não foi Gerado."));
    if (exists(core::DIAR(nextMm, nextYy)))
        return refuse(QStringLiteral("O mês posterior já foi Gerado."));
    if (!exists(diarDef))
        return refuse(QStringLiteral("O mês não foi Gerado."));
    if (exists(loteDef) && !xbase::fileExists(core::indexPath(loteDef)))
        core::CRIACDXLOT();
    if (!xbase::fileExists(core::indexPath(diarDef)))
        core::CRIACDXDIAR();

    const QString inUse = QStringLiteral("Arquivo está em uso em modo exclusivo");
    {
        core::TablePtr lote = core::USE(loteDef, false);
        if (!lote)
            return refuse(inUse);
        CADLOTCHK(*lote);  // shown only: a month whose days differ can be undone
    }
    core::CLOSEALL();
    core::TablePtr lote = core::USE(loteDef, false);
    core::TablePtr con = lote ? core::USE(core::CONTROLE(), false) : nullptr;
    core::TablePtr pla = con ? core::USE(core::PLANO(), false) : nullptr;
    core::TablePtr his = pla ? core::USE(core::HISTOR(), false) : nullptr;
    core::TablePtr dia = his ? core::USE(diarDef, false) : nullptr;
    if (!dia) {
        kit::MsgInfo(inUse, kInformacao);
        core::CLOSEALL();
        return;
    }
    // Both files are taken whole before anything changes.
    if (!dia->lockFile() || !pla->lockFile()) {
        kit::MsgStop(QStringLiteral("Registro em Uso Na Rede"), kAtencao);
        kit::MsgInfo(QStringLiteral("Registro Bloqueado , Aguarde Liberação"), kInformacao);
        core::CLOSEALL();
        return;
    }

    UndoLog log;
    currentLog() = &log;
    bool erased = false;
    try {
        RESTAU1LAN(*dia);
        RESTAU1SAL(*pla);
        pla->commit();
        const std::string diaPath = core::tablePath(diarDef);
        dia->close();
        // The table file is the mark of a posted month: it goes first.
        erased = xbase::Table::erase(diaPath);
        if (erased)
            xbase::Table::eraseIndex(diaPath);
    } catch (...) {
        currentLog() = nullptr;
        try {
            if (dia->isOpen())
                rollBack(log, *dia, *pla);
            else
                rollBack(log, *core::USE(diarDef, false), *pla);
        } catch (...) {
        }
        core::CLOSEALL();
        throw;
    }
    currentLog() = nullptr;
    if (!erased) {
        // The journal could not be erased: the month stays posted, as it was.
        auto again = core::USE(diarDef, false);
        if (again)
            rollBack(log, *again, *pla);
        else
            rollBack(log, *dia, *pla);
        core::CLOSEALL();
        kit::MsgStop(QStringLiteral("Não foi possível apagar o Diário do mês. O mês não foi restaurado."), kAtencao);
        return;
    }
    core::CLOSEALL();
    kit::MsgInfo(QStringLiteral("Mês restaurado com sucesso"), kInformacao);
}

void registerPostUndoEntryRoutines()
{
    core::registerEntryRoutine(QStringLiteral("RESTAU1"), [] { RESTAU1(); });
}

void registerPostUndoOperations()
{
    kit::registerOperation(QStringLiteral("RESTAU1"), [](const kit::OperationContext& ctx) {
        core::selectCompanyFromArgs(ctx);
        RESTAU1();
        return 0;
    });
}

} // namespace pemk::bookkeeping
