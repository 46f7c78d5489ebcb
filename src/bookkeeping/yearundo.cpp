#include "bookkeeping/yearundo.h"

#include "base/paths.h"
#include "base/text.h"
#include "bookkeeping/period.h"
#include "bookkeeping/yearclose.h"
#include "core/coreoperations.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <exception>
#include <stdexcept>

namespace pemk::bookkeeping {

namespace {

const QString kInformacao = QStringLiteral("Informação");
const QString kInformacoes = QStringLiteral("Informações");
const QString kInUse = QStringLiteral("Arquivo está em uso em modo exclusivo");

bool exists(const core::TableDef& def) { return xbase::Table::exists(core::tablePath(def)); }

void step(const char* name)
{
    if (yearStepHook)
        yearStepHook(name);
}

QString twoDigits(int y) { return QStringLiteral("%1").arg(y, 2, 10, QLatin1Char('0')); }

std::string balanceField(int month, const char* kind)
{
    char name[8];
    std::snprintf(name, sizeof name, "P%02d%s", month, kind);
    return name;
}

void forEachBalance(const std::function<void(const std::string&)>& f)
{
    for (int m = 1; m <= 12; ++m)
        for (const char* kind : {"SI", "DE", "CR", "SF"})
            f(balanceField(m, kind));
}

// The warning before the undo; false after Cancel.
bool warningDialog()
{
    kit::Dialog dlg(QStringLiteral("INFORMAÇÃO IMPORTANTE"), 385, 180);
    dlg.group(5, 5, 370, 125);
    const QString lines[] = {
        QStringLiteral("Quando você restaurar o ano que deseja, irá sobrepor todas as"),
        QStringLiteral("contas já existentes pelos valores e nomeclaturas  utilizadas"),
        QStringLiteral("no  ano  em  que  está  sendo  restaurado,  caso haja\u00A0 contas"),
        QStringLiteral("cadastradas tomar cuidado com as nomeclaturas sobrepostas..."),
    };
    int row = 20;
    for (const QString& text : lines) {
        dlg.say(row, 15, text).font = kit::Font{QStringLiteral("Arial"), 0, true};
        row += 25;
    }
    dlg.okButton(140, 120);
    dlg.cancelButton(140, 215);
    return dlg.exec() == kit::IdOk;
}

// Checks 3 to 5: true when the year may be reopened.
bool chainAllows(const std::string& yy, const QString& next)
{
    if (!exists(core::PLANOyy(yy))) {
        kit::MsgInfo(QStringLiteral("Este ano não foi gerado."), kInformacao);
        return false;
    }
    for (int m = 12; m >= 1; --m) {
        const QString mm = twoDigits(m);
        if (exists(core::DIAR(mm.toStdString(), next.toStdString()))) {
            kit::MsgInfo(QStringLiteral("Atenção o mes de ") + mm + QLatin1Char('/') + next
                             + QStringLiteral(", está gerado para você Restaurar o Ano, é necessário restaurar todos "
                                              "os meses do ano de:")
                             + next
                             + QStringLiteral(", Após esse procedimento volte aqui e continue o processo de "
                                              "restauração do ano"),
                         kInformacoes);
            return false;
        }
    }
    if (exists(core::PLANOyy(next.toStdString()))) {
        kit::MsgInfo(QStringLiteral("Não e Possivel Restaurar Ano , Pois existe Encerramento Anual do Ano Posterior "
                                    "ano de:")
                         + next
                         + QStringLiteral(", Verifique a necessidade de Restauração do ano e volte a Restaurar "
                                          "novamente"),
                     kInformacoes);
        return false;
    }
    return true;
}

// Steps 8 to 10 with every table open and locked.
void reopen(xbase::Table& con, xbase::Table& pla, xbase::Table& planoano, xbase::Table& contano)
{
    step("zero");
    con.zap();
    pla.setOrder(0);
    for (pla.goTop(); !pla.eof(); pla.skip()) {
        forEachBalance([&](const std::string& f) { pla.setScaled(f, 0); });
        pla.commit();
    }

    step("restore");
    const char* descriptive[] = {"P_NOME", "P_CODIGO", "P_CODCTA", "P_GRAU", "P_GRUPO",
                                 "P_INDICE", "P_TIPO", "P_CODREF", "P_CODECF"};
    planoano.setOrder(0);
    for (planoano.goTop(); !planoano.eof(); planoano.skip()) {
        pla.setOrder(std::string_view("plano2"));
        if (!pla.seek(planoano.raw("P_CODIGO"))) {
            if (!pla.append())
                throw std::runtime_error("cannot append to the chart");
            for (const char* f : descriptive)
                pla.setStr(f, planoano.raw(f));
        }
        forEachBalance([&](const std::string& f) { pla.setScaled(f, planoano.scaled(f)); });
        pla.commit();
    }

    step("controls");
    contano.setOrder(0);
    for (contano.goTop(); !contano.eof(); contano.skip()) {
        con.append();
        for (const auto& field : con.fields()) {
            if (field.type == 'N')
                con.setScaled(field.name, contano.scaled(field.name));
            else
                con.setStr(field.name, contano.raw(field.name));
        }
        con.commit();
    }
    pla.commit();
}

} // namespace

void RESTAANO()
{
    core::App& app = core::App::get();
    if (!base::isDigits(app.TANO) || app.TANO.size() != 2) {
        core::CLOSEALL();
        return;
    }
    const QString next = twoDigits((app.TANO.toInt() + 1) % 100);
    const std::string yy = app.TANO.toStdString();
    if (!chainAllows(yy, next)) {
        core::CLOSEALL();
        return;
    }
    const core::TableDef chartDef = core::PLANOyy(yy);
    const core::TableDef controlDef = core::CONTROyy(yy);

    // Every table and every lock before anything changes.
    core::TablePtr con = core::USE(core::CONTROLE(), true);
    if (!con) {
        kit::MsgInfo(kInUse, kInformacao);
        core::CLOSEALL();
        return;
    }
    core::TablePtr pla = core::USE(core::PLANO(), false);
    core::TablePtr planoano = pla ? core::USE(chartDef, false) : nullptr;
    core::TablePtr contano = planoano && exists(controlDef) ? core::USE(controlDef, false) : nullptr;
    if (!pla || !planoano || !contano) {
        kit::MsgInfo(kInUse, kInformacao);
        core::CLOSEALL();
        return;
    }
    if (!pla->lockFile() || !planoano->lockFile() || !contano->lockFile()) {
        kit::MsgStop(QStringLiteral("Registro em Uso Na Rede"), QStringLiteral("Atenção"));
        core::CLOSEALL();
        return;
    }

    RecordImages chartBefore, controlBefore;
    bool erased = false;
    std::exception_ptr failure;
    try {
        chartBefore.take(*pla);
        controlBefore.take(*con);
        reopen(*con, *pla, *planoano, *contano);
        // The chart archive is the closed state: it goes first, and only once the
        // working tables are complete.
        step("erase");
        planoano->close();
        contano->close();
        const std::string chartDbf = core::tablePath(chartDef);
        erased = xbase::eraseFile(chartDbf) || !xbase::fileExists(chartDbf);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!erased) {
        // Back as before: balances of the records there were, the accounts added by the
        // run deleted, the control record as it was.
        try {
            const uint32_t before = chartBefore.recCount();
            for (uint32_t r = before + 1; r <= pla->recCount(); ++r) {
                pla->goTo(r);
                pla->deleteRecord();
            }
            chartBefore.restore(*pla);
            con->zap();
            controlBefore.append(*con);
        } catch (...) {
        }
        core::CLOSEALL();
        if (failure)
            std::rethrow_exception(failure);
        kit::MsgStop(QStringLiteral("Não foi possível apagar o Plano do ano. O ano não foi restaurado."),
                     QStringLiteral("Atenção"));
        return;
    }
    core::CLOSEALL();
    xbase::eraseFile(core::indexPath(chartDef));
    xbase::eraseFile(core::tablePath(controlDef));
    if (!exists(chartDef)) {
        kit::toneOk();
        kit::MsgInfo(QStringLiteral("Este ano foi restaurado com sucesso."), kInformacao);
    }
}

void RESTANO1()
{
    if (!warningDialog())
        return;
    if (!FPEGAANO())
        return;
    RESTAANO();
}

void registerYearUndoEntryRoutines()
{
    core::registerEntryRoutine(QStringLiteral("RESTANO1"), [] { RESTANO1(); });
}

void registerYearUndoOperations()
{
    kit::registerOperation(QStringLiteral("RESTANO1"), [](const kit::OperationContext& ctx) {
        core::selectCompanyFromArgs(ctx);
        RESTANO1();
        return 0;
    });
}

} // namespace pemk::bookkeeping
