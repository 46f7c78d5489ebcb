/*
 * Restores a period of the cash book from its backup table. RESTPER1 opens the company's livcaixa
 * and bkpcaixa and the root's historic, and asks the period through askDateRange. It then walks
 * the backup in record order, appending each locked record's movement fields to the cash book and
 * deleting that record from the backup. Only when every append succeeded are the cash-book lines
 * carrying the removal mark deleted. Every exit path closes all tables, and a finished run
 * rebuilds the company's indexes through INDEXAR2.
 */
#include "exchange/cashrestore.h"

#include "base/date.h"
#include "core/app.h"
#include "core/coreoperations.h"
#include "core/indexes.h"
#include "core/shared.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/table.h"

#include <QFileInfo>

namespace pemk::exchange {

namespace {

const QString kInformacao = QStringLiteral("Informação");
const QString kInUse = QStringLiteral("Arquivo está em uso em modo exclusivo");
// Compared with the whole HISTOR2 text of a cash-book line; only an exact match marks the line for
// removal.
const char* const kRemoveMark = "APAGUE QUANDO RESTAURAR";
// The fields carried per record. A name missing from either table is skipped by copyMovement, so a
// backup whose structure lacks one still restores the fields both tables share.
const char* const kCopied[] = {"DATAMOV", "TIPOMOV", "VALORMO", "CODIHIS", "HISTOR1", "HISTOR2"};

// Shows the message and closes every table. Callers return its void result, so each refusal ends
// the run in one statement.
void stop(const QString& text)
{
    kit::MsgInfo(text, kInformacao);
    core::CLOSEALL();
}


// Copies the movement fields of the backup's current record into the cash book's
// current (new) record, each field as the cash book defines it.
void copyMovement(const xbase::Table& from, xbase::Table& to)
{
    for (const char* name : kCopied) {
        if (!from.fieldPos(name) || !to.fieldPos(name))
            continue;
        // The cash book's field type picks the accessor pair, so the value is read from the backup
        // in the form the cash book stores; an 'N' field goes through number() and setNumber().
        switch (to.field(name).type) {
        case 'N':
            to.setNumber(name, from.number(name));
            break;
        case 'D':
            to.setDate(name, from.date(name));
            break;
        default:
            to.setStr(name, from.str(name));
        }
    }
}

} // namespace

bool INDEXAR2()
{
    // The rebuild erases the chart's index itself, under its recovery record.
    return core::INDEXAREMP();
}

void RESTPER1()
{
    const engine::Session session = core::App::get().session();
    // Set before any table is opened, so the USE calls below follow it; the per-record locks are
    // what keep two stations off the same record.
    core::setSharedOpens();
    const QString company = session.companyPath();
    const std::string caixaPath = core::tablePath(company, QStringLiteral("livcaixa.dbf"));
    const std::string historicPath = core::tablePath(session.root, QStringLiteral("historic.dbf"));
    // The cash book and the standard texts must both exist. The first missing one is named by its
    // bare file name and the run stops; only the backup may be missing, since it is created below.
    for (const std::string& p : {caixaPath, historicPath})
        if (!xbase::Table::exists(p))
            return stop(QStringLiteral("Arquivo não encontrado: ") + QFileInfo(QString::fromStdString(p)).fileName());

    core::TablePtr cai = core::USE(caixaPath, false);
    // historic is opened only once livcaixa is, and either refusal gives the same in-use message.
    core::TablePtr his = cai ? core::USE(historicPath, false) : nullptr;
    if (!his)
        return stop(kInUse);
    const std::string backupPath = core::tablePath(company, QStringLiteral("bkpcaixa.dbf"));
    // A missing backup is created empty with the cash book's fields, so the dialog opens with
    // empty dates and the loop copies nothing.
    if (!xbase::Table::exists(backupPath))
        xbase::Table::create(backupPath, cai->fields());
    core::TablePtr bkp = core::USE(backupPath, false);
    if (!bkp)
        return stop(kInUse);
    // Natural order (tag 0): the first and last records give the default period, and the loop's
    // stop on a later date depends on file order, not on a date index.
    bkp->setOrder(0);

    base::Date from, to;
    bkp->goTop();
    // An empty backup leaves both dates null; askDateRange then keeps OK from closing until both
    // are typed.
    if (!bkp->eof()) {
        from = base::Date::fromDtos(bkp->date("DATAMOV"));
        bkp->goBottom();
        to = base::Date::fromDtos(bkp->date("DATAMOV"));
    }
    if (!askDateRange(QStringLiteral("Restarurar Backup do Período"), from, to)) {
        core::CLOSEALL();
        return;
    }

    // The backup's movements back into the cash book, in file order.
    const std::string last = to.dtos();
    bool complete = true;
    for (bkp->goTop(); !bkp->eof(); bkp->skip()) {
        if (bkp->date("DATAMOV") > last)
            break;
        // A record locked by another station is skipped, not waited for; it stays in the backup
        // for a later restore.
        if (!core::TRAVAREG(*bkp))
            continue;  // stays in the backup, not copied
        if (!core::appendRecord(*cai)) {
            kit::MsgStop(QStringLiteral("Livro caixa bloqueado na rede. Restauração interrompida."),
                         QStringLiteral("Atenção"));
            complete = false;
            break;
        }
        // The new line is committed and unlocked before the backup record is deleted, so a failure
        // between the two leaves the movement in both tables rather than in neither.
        copyMovement(*bkp, *cai);
        cai->commit();
        cai->unlock();
        bkp->deleteRecord();
        bkp->commit();
        bkp->unlock();
    }

    // The lines the cash book marked for removal go only once the restore is whole.
    if (complete) {
        // Marked lines are searched over the whole cash book in natural order; a marked line whose
        // lock is refused is kept.
        cai->setOrder(0);
        for (cai->goTop(); !cai->eof(); cai->skip()) {
            if (cai->str("HISTOR2") != kRemoveMark)
                continue;
            if (!core::TRAVAREG(*cai))
                continue;
            cai->deleteRecord();
            cai->commit();
            cai->unlock();
        }
    }
    core::CLOSEALL();
    // Called after CLOSEALL, so the index rebuild works on closed tables.
    INDEXAR2();
}

void registerCashRestoreOperations()
{
    kit::registerOperation(QStringLiteral("RESTPER1"), [](const kit::OperationContext& ctx) {
        core::selectCompanyFromArgs(ctx);
        int code = 0;
        // A ProgramExit thrown inside the run becomes the operation's return code; tables are
        // closed on either path.
        try {
            RESTPER1();
        } catch (const core::ProgramExit& e) {
            code = e.code;
        }
        core::CLOSEALL();
        return code;
    });
}

bool askDateRange(const QString& title, base::Date& from, base::Date& to)
{
    kit::Dialog dlg(title, 260, 110);
    dlg.say(15, 10, QStringLiteral("Período de"), 70, 14);
    kit::Get& f = dlg.get(15, 90, kit::bind(from), QString(), 90, 18);
    dlg.say(40, 10, QStringLiteral("Até"), 70, 14);
    kit::Get& t = dlg.get(40, 90, kit::bind(to), QString(), 90, 18);
    // Neither date may be left empty. The OK handler moves focus to the first empty field instead
    // of closing, so a true result always carries two dates.
    f.valid = [&] { return !from.isNull(); };
    t.valid = [&] { return !to.isNull(); };
    dlg.okButton(75, 60, [&] {
        if (from.isNull())
            dlg.setFocus(f);
        else if (to.isNull())
            dlg.setFocus(t);
        else
            dlg.end(kit::IdOk);
    });
    dlg.cancelButton(75, 130);
    return dlg.exec() == kit::IdOk;
}

} // namespace pemk::exchange
