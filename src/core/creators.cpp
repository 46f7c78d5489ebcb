#include "core/creators.h"

#include "base/text.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/tables.h"
#include "engine/period.h"
#include "engine/recovery.h"
#include "engine/runguard.h"
#include "engine/tablerepair.h"
#include "kit/messages.h"
#include "kit/progress.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <map>
#include <optional>

namespace pemk::core {

namespace {

struct TableJob {
    TableDef def;
    QString startText;
    QString checkText;
    QString failTitle;
    bool monthFile = false;  // entry file or journal: meter total 1, no folder creation
};

std::string altPath(const std::string& dbfPath) { return xbase::withExtension(dbfPath, ".ALT"); }

// The structure table earlier runs made in the folder (erased by each worker's start).
std::string struPath(const QString& folder) { return tablePath(folder, QString::fromStdString(ARQ_STRU().dbfName())); }

// The repair of one table runs under a recovery record of its folder: before the first
// change the table (with its index) and its ".ALT" copy are listed,
// so that a run stopped anywhere in the move, the remaking or the refill is put back
// whole by the next run, and only a repair that ended is kept.
class RepairRecord {
public:
    explicit RepairRecord(const QString& folder) : folder_(folder) {}

    // Before the first change of the table at `path` (the table may not be there yet).
    void cover(const std::string& path)
    {
        if (record_)
            return;
        record_.emplace(QFile::encodeName(folder_).toStdString());
        for (const std::string& f : {path, xbase::resolvePath(altPath(path))})
            if (!record_->willChange(f))
                throw xbase::XbaseError("cannot write the recovery record beside " + path);
    }
    // The repair is over, its tables closed.
    void commit()
    {
        if (record_ && !record_->commit())
            throw xbase::XbaseError("cannot flush the repaired tables of " + QFile::encodeName(folder_).toStdString());
        record_.reset();
    }

private:
    QString folder_;
    std::optional<engine::Recovery> record_;
};

// Erases a ".ALT" copy whose records are all in the table again. One left behind would be
// refilled again by the next check, bringing back records deleted or changed since: the
// repair is not done without its erasure (and is put back).
void eraseRefilled(const std::string& alt)
{
    if (!xbase::eraseFile(alt) && xbase::fileExists(alt))
        throw xbase::XbaseError("cannot erase " + alt + " after its refill");
}

// Refills `table` from the ".ALT" copy (every record it does not hold yet), the window
// kept answering between records.
void refillFromAlt(xbase::Table& table, xbase::Table& alt)
{
    engine::refillFromAlt(table, alt, [] { kit::processEvents(); });
}

// Creates the table from its field list through a structure table of this creation's own,
// held in memory: stations making tables in one folder at once never share one, and a
// creation stopped half-way leaves none behind. The table appears whole under its name, with
// its initial record when `initialRecord` (the company register and the control record made
// from nothing), or not at all when another station made it meanwhile (false: that
// station's table stays).
bool createFromList(const TableDef& def, const QString& folder, bool initialRecord)
{
    xbase::FieldList stru;
    for (const auto& f : def.fields)
        REPARQ(stru, QString::fromStdString(f.name), QString(QChar::fromLatin1(f.type)), f.length, f.decimals);
    std::function<void(xbase::Table&)> fill;
    if (initialRecord && (def.file == SEMPRE09().file || def.file == CONTROLE().file))
        fill = [&def](xbase::Table& t) { engine::appendInitialRecord(def, t); };
    return xbase::Table::createNew(tablePath(folder, QString::fromStdString(def.dbfName())), stru, fill);
}

void checkTable(const TableJob& job, const QString& folder, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg)
{
    App& app = App::get();
    const TableDef& def = job.def;
    text.setText(job.startText);
    meter.setTotal(job.monthFile ? 1 : 2);
    ++app.TCTDCRIA;
    meter.set(app.TCTDCRIA);
    dlg.setTitle(QStringLiteral("Verificando Estruturas:") + QString::fromStdString(def.dbfName()));

    RepairRecord record(folder);  // before the tables: they are closed before a put-back
    for (;;) {
        bool muda = false;
        const std::string path = tablePath(folder, QString::fromStdString(def.dbfName()));
        if (!xbase::Table::exists(path)) {
            if (!job.monthFile)
                QDir().mkpath(folder);
            const bool fromAlt = xbase::fileExists(xbase::resolvePath(altPath(path)));
            if (fromAlt)
                record.cover(path);
            if (!createFromList(def, folder, !fromAlt))
                continue;  // made meanwhile by another station: checked as it found it
            const std::string created = tablePath(folder, QString::fromStdString(def.dbfName()));
            const std::string alt = xbase::resolvePath(altPath(created));
            if (fromAlt) {
                auto t = USE(created, true);
                auto a = USE(alt, true);
                if (t && a) {
                    text.setText(QStringLiteral("Aguarde copiando os registros"));
                    refillFromAlt(*t, *a);
                    t.reset();
                    a.reset();
                    CLOSEALL();
                    eraseRefilled(alt);
                }
                CLOSEALL();
            }
            break;
        }

        if (def.file == SEMPRE09().file)
            CLOSEALL();
        text.setText(job.checkText);
        auto t = USE(path, false);
        if (!t)
            break;  // held exclusively elsewhere: not checked this time
        for (int i = 0; i < static_cast<int>(def.fields.size()); ++i)
            EXISTESTRU(*t, i + 1, QString::fromStdString(def.fields[i].name), &muda);
        if (!muda) {
            // A ".ALT" copy beside a table that passes the check is a refill that an
            // earlier run did not finish: bring over the records still missing.
            const std::string alt = xbase::resolvePath(altPath(path));
            if (xbase::fileExists(alt)) {
                t.reset();
                CLOSEALL();
                auto te = USE(path, true);
                auto a = te ? USE(alt, true) : nullptr;
                if (te && a) {
                    record.cover(path);
                    text.setText(QStringLiteral("Aguarde copiando os registros"));
                    refillFromAlt(*te, *a);
                    te.reset();
                    a.reset();
                    CLOSEALL();
                    eraseRefilled(alt);
                }
                CLOSEALL();
            }
            break;
        }
        t.reset();
        CLOSEALL();
        auto te = USE(path, true);
        if (!te) {
            kit::MsgInfo(QStringLiteral("Arquivo Aberto na Rede , Feche e Execute novamente"), job.failTitle);
            CLOSEALL();
            throw ProgramExit{0};
        }
        record.cover(path);
        // A ".ALT" copy still waiting for its refill would be overwritten by the move:
        // its records are brought over first.
        const std::string oldAlt = xbase::resolvePath(altPath(path));
        if (xbase::fileExists(oldAlt)) {
            auto a = USE(oldAlt, true);
            if (!a)
                throw xbase::XbaseError("cannot open " + oldAlt + " to finish its refill");
            text.setText(QStringLiteral("Aguarde copiando os registros"));
            refillFromAlt(*te, *a);
            a.reset();
            te.reset();
            CLOSEALL();
            eraseRefilled(oldAlt);
        }
        // The table is held exclusively up to its move aside, and let go just before it (an
        // open file is neither erased nor renamed where the server refuses it). A station
        // that opens it in that instant keeps it from moving there, or holds the copy the
        // refill then opens alone and is refused: either way the repair stops and is put
        // back, and no station goes on writing into the file the refill leaves behind.
        if (!te) {
            te = USE(path, true);
            if (!te) {
                kit::MsgInfo(QStringLiteral("Arquivo Aberto na Rede , Feche e Execute novamente"), job.failTitle);
                CLOSEALL();
                throw ProgramExit{0};
            }
        }
        engine::Recovery::at("aside");
        te.reset();
        CLOSEALL();
        xbase::Table::eraseIndex(path);
        if (!xbase::renameFile(path, altPath(path)))
            throw xbase::XbaseError("cannot move " + path + " aside for its repair");
        engine::Recovery::at("moved");
        // The table is now missing: it is made anew and refilled on the next turn.
    }
    CLOSEALL();
    record.commit();
}

// The worker of a creator: checks, creates and repairs each table in turn.
void checkAll(const std::vector<TableJob>& jobs, const QString& folder, kit::Meter& meter, kit::Say& text,
              kit::Dialog& dlg)
{
    App::get().EXCLUSIVE = false;
    text.setText(QStringLiteral("Inicio da Verificação"));
    CLOSEALL();
    // A repair of this folder that was interrupted is put back before anything is checked.
    {
        ScreenNotices notices;
        if (!engine::putBackInterrupted(QFile::encodeName(folder).toStdString(), notices))
            return;
    }
    // What a creation stopped half-way left in the folder goes: a structure table of earlier
    // runs, a table never moved into place.
    xbase::Table::erase(struPath(folder));
    xbase::Table::eraseUnfinishedCreations(QFile::encodeName(folder).toStdString());
    for (const auto& job : jobs) {
        checkTable(job, folder, meter, text, dlg);
        CLOSEALL();
    }
}

void runCreator(const std::function<void(kit::Meter&, kit::Say&, kit::Dialog&)>& worker, const QString& title)
{
    kit::runProgress([&](kit::Meter& meter, kit::Say& text, kit::Dialog& dlg, bool&,
                         kit::Button&) { worker(meter, text, dlg); },
                     QStringLiteral("Criando Arquivos."), title);
    App::get().EXCLUSIVE = false;
    CLOSEALL();
}

TableJob job(const TableDef& d, const char* start, const char* check, const char* title, bool monthFile = false)
{
    return TableJob{d, QString::fromUtf8(start), QString::fromUtf8(check), QString::fromUtf8(title), monthFile};
}

} // namespace

void REPARQ(xbase::FieldList& stru, const QString& name, const QString& type, int width, int decimals)
{
    xbase::FieldDef f;
    f.name = name.toStdString();
    f.type = type.isEmpty() ? 'C' : type.at(0).toLatin1();
    f.length = width;
    f.decimals = decimals;
    stru.push_back(f);
}

bool EXISTESTRU(const xbase::Table& t, int position, const QString& name, bool* muda)
{
    const QString have = QString::fromStdString(t.fieldName(position));
    if (have.compare(name, Qt::CaseInsensitive) != 0 && muda)
        *muda = true;
    return true;
}

void CRIA_ARQ2(kit::Meter& meter, kit::Say& text, kit::Dialog& dlg)
{
    checkAll({job(SEMPRE09(), "Cadastro Empresas", "Cadastro Empresas", "INFORMAÇÃO 05"),
              job(HISTOR(), "Historicos", "Cadastro Históricos", "INFORMAÇÃO 6"),
              job(MUNICIP(), "Municipios", "Cadastro Municipios", "INFORMAÇÃO 07"),
              job(CONTADOR(), "Contador", "Cadastro Contador", "INFORMAÇÃO 08"),
              job(PLANOREF(), "Plano de Contas Referencial", "Plano de Contas Referencial", "INFORMAÇÃO 09"),
              job(PLANOECF(), "Plano de Contas Referencial", "Plano de Contas Referencial", "INFORMAÇÃO 09")},
             App::get().TMAE, meter, text, dlg);
}

void CRIA_ARQ1(kit::Meter& meter, kit::Say& text, kit::Dialog& dlg)
{
    checkAll({job(CONTROLE(), "Controle", "Controle", "INFORMAÇÃO 01"),
              job(DADOSENC(), "Dados", "Dados", "INFORMAÇÃO 02"), job(PLANO(), "Plano", "Plano", "INFORMAÇÃO 03")},
             App::get().companyPath(), meter, text, dlg);
}

void CRIA_ARQ3(const engine::Period& period, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg)
{
    const App& app = App::get();
    checkAll({job(LOTE(period.mmStd(), period.yyStd()), "Lote Mês e Ano", "Lote Mês e Ano",
                  "INFORMAÇÃO", true)},
             app.companyPath(), meter, text, dlg);
}

void CRIA_ARQ4(const engine::Period& period, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg)
{
    const App& app = App::get();
    checkAll({job(DIAR(period.mmStd(), period.yyStd()), "Diario Mês e Ano", "Diario Mês e Ano",
                  "INFORMAÇÃO", true)},
             app.companyPath(), meter, text, dlg);
}

void CRIA_ARQ5(const engine::Period& period, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg)
{
    const App& app = App::get();
    checkAll({job(PLANOyy(period.yyStd()), "Plano Ano", "Plano", "INFORMAÇÃO")}, app.companyPath(), meter,
             text, dlg);
}

void CRIA_ARQ6(const engine::Period& period, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg)
{
    const App& app = App::get();
    checkAll({job(CONTROyy(period.yyStd()), "Controle Ano", "Plano", "INFORMAÇÃO")}, app.companyPath(),
             meter, text, dlg);
}

void checkStructure(const TableDef& def, const QString& folder)
{
    kit::runProgress(
        [&](kit::Meter& meter, kit::Say& text, kit::Dialog& dlg, bool&, kit::Button&) {
            checkAll({job(def, "Arquivo", "Arquivo", "INFORMAÇÃO")}, folder, meter, text, dlg);
        },
        QStringLiteral("Criando Arquivos."), QStringLiteral(" Arquivos 1/1"));
    App::get().EXCLUSIVE = false;
    CLOSEALL();
}

void CRIADBFE() { runCreator(CRIA_ARQ2, QStringLiteral(" Arquivos 1/1")); }
void CRIADBFF() { runCreator(CRIA_ARQ1, QStringLiteral(" Arquivos 1/6")); }
namespace {

// The month and year workers with the period given.
std::function<void(kit::Meter&, kit::Say&, kit::Dialog&)> withPeriod(
    void (*worker)(const engine::Period&, kit::Meter&, kit::Say&, kit::Dialog&), const engine::Period& period)
{
    return [worker, period](kit::Meter& meter, kit::Say& text, kit::Dialog& dlg) { worker(period, meter, text, dlg); };
}

} // namespace

void CRIADBFL(const engine::Period& period) { runCreator(withPeriod(CRIA_ARQ3, period), QStringLiteral(" Arquivos 1/1")); }
void CRIADBFD(const engine::Period& period) { runCreator(withPeriod(CRIA_ARQ4, period), QStringLiteral(" Arquivos 1/1")); }
void CRIADBFP(const engine::Period& period) { runCreator(withPeriod(CRIA_ARQ5, period), QStringLiteral(" Arquivos 1/1")); }
void CRIADBFC(const engine::Period& period) { runCreator(withPeriod(CRIA_ARQ6, period), QStringLiteral(" Arquivos 1/1")); }

} // namespace pemk::core
