#include "core/indexes.h"

#include "base/text.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/period.h"
#include "engine/recovery.h"
#include "engine/tablerepair.h"
#include "kit/messages.h"
#include "kit/progress.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QFile>
#include <QStringList>

namespace pemk::core {

namespace {

struct RebuildTable {
    TableDef def;
    QString firstText;
    QString packText;
    QStringList tagTexts;
    QString afterText;  // shown after the last tag (entry file only)
    int numberWidth;
};

struct Builder {
    std::vector<TableDef> exclusiveTest;  // tables that must open exclusively
    std::vector<RebuildTable> tables;     // tables rebuilt, in order
    QString alert;                        // alert of the exclusive test
    int meterTotal;
    bool meterPerTable;                   // data root: one step per table
    // Every page of each index read (the check of the data root and of the company's
    // registers); the month's files, checked before each book, get the quick check whose
    // time does not grow with the month.
    bool fullCheck = true;
};

// Opens every table of the test exclusively; the first that cannot be had ends the program.
void exclusiveTest(const Builder& b)
{
    App::get().EXCLUSIVE = true;
    for (const auto& def : b.exclusiveTest) {
        const std::string path = tablePath(def);
        if (!xbase::Table::exists(path))
            continue;
        auto t = USE(path, true);
        if (!t) {
            kit::MsgAlert(b.alert, QStringLiteral("Atenção "));
            CLOSEALL();
            throw ProgramExit{0};
        }
    }
    CLOSEALL();
}

void eraseIndexes(const Builder& b)
{
    for (const auto& rt : b.tables)
        xbase::eraseFile(indexPath(rt.def));
}

// The worker of a rebuild: test, erase, then pack and tag every table of the group.
void reorganize(const Builder& b, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg)
{
    CLOSEALL();
    text.setText(QStringLiteral("Arquivos em modo exclusivo..."));
    exclusiveTest(b);
    text.setText(QStringLiteral("Aguarde apagando indices Antigos.."));
    eraseIndexes(b);
    App::get().EXCLUSIVE = true;
    CLOSEALL();
    meter.setTotal(b.meterTotal);
    int pos = 0;
    const int total = static_cast<int>(b.tables.size());
    int step = 0;
    for (const auto& rt : b.tables) {
        ++step;
        text.setText(rt.firstText);
        if (b.meterPerTable)
            meter.set(++pos);
        // A table that is not there has no index to make (its creator makes it first).
        if (!xbase::Table::exists(tablePath(rt.def)))
            continue;
        // The pack rewrites the table in place: a copy kept in a recovery record beside it
        // puts the table back when the run stops half-way (declared before the table, so
        // that the table is closed before a put-back).
        engine::Recovery recovery(QFile::encodeName(tableFolder(rt.def)).toStdString());
        auto t = USE(tablePath(rt.def), true);
        if (!t)
            continue;
        if (!recovery.willChange(tablePath(rt.def)))
            throw xbase::XbaseError("cannot write the recovery record beside " + tablePath(rt.def));
        dlg.setTitle(base::strZero(step, rt.numberWidth) + QLatin1Char('/')
                     + base::strZero(total, rt.numberWidth) + QLatin1Char(' ')
                     + base::strZero(t->recCount(), 10)
                     + QLatin1Char(' ') + QString::fromStdString(rt.def.file)
                     + QStringLiteral(" Organizando"));
        if (!b.meterPerTable)
            meter.set(++pos);
        text.setText(rt.packText);
        engine::packAndIndex(*t, rt.def, [&](size_t i) {
            if (!b.meterPerTable)
                meter.set(++pos);
            text.setText(rt.tagTexts.value(static_cast<int>(i)));
        });
        engine::Recovery::at("packed");
        if (!rt.afterText.isEmpty())
            text.setText(rt.afterText);
        t->close();
        recovery.commit();
    }
    CLOSEALL();
}

void rebuild(const Builder& b)
{
    kit::runProgress([&](kit::Meter& meter, kit::Say& text, kit::Dialog& dlg, bool&,
                         kit::Button&) { reorganize(b, meter, text, dlg); },
                     QStringLiteral("Preparando..."), QStringLiteral("Reorganizar Indices"));
}

// An index file counts as missing when it is not there, and also when it cannot be used:
// damaged (unreadable, cut, looping) or without a tag of the table's definition. A table
// held exclusively elsewhere is left to its holder.
bool indexMissing(const TableDef& def, bool full)
{
    if (!xbase::fileExists(indexPath(def)))
        return true;
    const std::string path = tablePath(def);
    if (!xbase::Table::exists(path))
        return false;
    auto r = xbase::Table::open(path, xbase::OpenMode::Shared);
    if (r.inUse())
        return false;
    return !indexUsable(*r.table, def, full);
}

bool check(const Builder& b)
{
    bool allPresent = true;
    for (const auto& rt : b.tables)
        if (indexMissing(rt.def, b.fullCheck))
            allPresent = false;
    if (allPresent)
        return true;
    exclusiveTest(b);
    CLOSEALL();
    eraseIndexes(b);
    rebuild(b);
    return true;
}

QStringList texts(std::initializer_list<const char*> l)
{
    QStringList r;
    for (const char* s : l)
        r << QString::fromUtf8(s);
    return r;
}

Builder sharedBuilder()
{
    Builder b;
    for (const auto* d : sharedTables())
        b.exclusiveTest.push_back(*d);
    b.tables = {
        {SEMPRE09(), QStringLiteral("Classificando Empresa"), QStringLiteral("Empresas - 0/2"),
         texts({"Empresas - 1/1", "Empresas - 2/2"}), {}, 3},
        {HISTOR(), QStringLiteral("Classificando Historico"), QStringLiteral("Históricos - 0/2"),
         texts({"Históricos - 1/2", "Históricos - 2/2"}), {}, 3},
        {MUNICIP(), QStringLiteral("Classificando Municipios"), QStringLiteral("Municipios 0/3"),
         texts({"Municipios 1/3", "Municipios 2/3", "Municipios 3/3"}), {}, 3},
        {CONTADOR(), QStringLiteral("Classificando Contadores"), QStringLiteral("Contador 0/2"),
         texts({"Contador 1/2", "Contador 2/2"}), {}, 2},
        {PLANOREF(), QStringLiteral("Classificando Plano Referencial"), QStringLiteral("Plano Refencial 0/2"),
         texts({"Plano Referencial 1/2", "Plano Referencial 2/2"}), {}, 2},
        {PLANOECF(), QStringLiteral("Classificando Plano Referencial ECF"), QStringLiteral("Plano Refencial ECF 0/2"),
         texts({"Plano Referencial ECF 1/2", "Plano Referencial ECF 2/2"}), {}, 2},
    };
    b.alert = QStringLiteral("Arquivos sendo organizados,Aguarde sistema será finalizado !!! ");
    b.meterTotal = 4;
    b.meterPerTable = true;
    return b;
}

Builder companyBuilder()
{
    Builder b;
    for (const auto* d : companyTables())
        b.exclusiveTest.push_back(*d);
    b.tables = {{PLANO(), QStringLiteral("Classificando Plano"), QStringLiteral("Plano - 0/3"),
                 texts({"Plano - 1/3", "Plano - 2/3", "Plano - 3/3"}), {}, 4}};
    b.alert = QStringLiteral("Arquivos sendo organizados,Aguarde sistema será finalizado !!! 01");
    b.meterTotal = 5;
    b.meterPerTable = false;
    return b;
}

Builder loteBuilder(const engine::Period& period)
{
    Builder b;
    const TableDef def = LOTE(period.mmStd(), period.yyStd());
    b.exclusiveTest = {def};
    b.tables = {{def, QStringLiteral("Classificando Lote"), QStringLiteral("Lote - 0/5"),
                 texts({"Lote - 1/5", "Lote - 2/5", "Lote - 3/5", "Lote - 4/5"}), QStringLiteral("Lote - 5/5"), 3}};
    b.alert = QStringLiteral("Arquivos sendo organizados,Aguarde sistema será finalizado !!! ");
    b.meterTotal = 4;
    b.meterPerTable = false;
    b.fullCheck = false;
    return b;
}

Builder diarBuilder(const engine::Period& period)
{
    Builder b;
    const TableDef def = DIAR(period.mmStd(), period.yyStd());
    b.exclusiveTest = {def};
    b.tables = {{def, QStringLiteral("Classificando Diario"), QStringLiteral("Diario - 0/3"),
                 texts({"Diario - 1/3", "Diario - 2/3", "Diario - 3/3"}), {}, 3}};
    b.alert = QStringLiteral("Arquivos sendo organizados, Aguarde sistema será finalizado !!! ");
    b.meterTotal = 4;
    b.meterPerTable = false;
    b.fullCheck = false;
    return b;
}

} // namespace

bool CRIACDX() { return check(sharedBuilder()); }
bool CRIACDXEMP() { return check(companyBuilder()); }
bool CRIACDXLOT(const engine::Period& period) { return check(loteBuilder(period)); }
bool CRIACDXDIAR(const engine::Period& period) { return check(diarBuilder(period)); }

void SEL_EXCL() { exclusiveTest(sharedBuilder()); }
void APAGACDX() { eraseIndexes(sharedBuilder()); }
void INDEXAR() { rebuild(sharedBuilder()); }
void REORGANIZA(kit::Meter& meter, kit::Say& text, kit::Dialog& dlg) { reorganize(sharedBuilder(), meter, text, dlg); }

void SEL_EXCLEMP() { exclusiveTest(companyBuilder()); }
void APAGACDXEMP() { eraseIndexes(companyBuilder()); }
// The rebuild tests the exclusive opens before it erases anything, so a chart that
// another station has open keeps its index file.
void INDEXAREMP() { rebuild(companyBuilder()); }
void REORGANIZ2(kit::Meter& meter, kit::Say& text, kit::Dialog& dlg) { reorganize(companyBuilder(), meter, text, dlg); }

void SEL_EXCLLOT(const engine::Period& period) { exclusiveTest(loteBuilder(period)); }
void APAGACDXLOT(const engine::Period& period) { eraseIndexes(loteBuilder(period)); }
void INDEXARLOT(const engine::Period& period) { rebuild(loteBuilder(period)); }
void REORGANIZ3(const engine::Period& period, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg)
{
    reorganize(loteBuilder(period), meter, text, dlg);
}

void SEL_EXCLDIAR(const engine::Period& period) { exclusiveTest(diarBuilder(period)); }
void APAGACDXDIAR(const engine::Period& period) { eraseIndexes(diarBuilder(period)); }
void INDEXARDIAR(const engine::Period& period) { rebuild(diarBuilder(period)); }
void REORGANIZ4(const engine::Period& period, kit::Meter& meter, kit::Say& text, kit::Dialog& dlg)
{
    reorganize(diarBuilder(period), meter, text, dlg);
}

} // namespace pemk::core
