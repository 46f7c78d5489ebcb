#include "bookkeeping/yearclose.h"

#include "base/paths.h"
#include "bookkeeping/period.h"
#include "core/coreoperations.h"
#include "core/app.h"
#include "core/entryroutines.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "kit/progress.h"
#include "xbase/path.h"
#include "xbase/table.h"

namespace pemk::bookkeeping {

std::function<void(const char* step)> yearStepHook;

namespace {

const QString kInformacao = QStringLiteral("Informação");
const QString kInformacoes = QStringLiteral("Informações");

bool exists(const core::TableDef& def) { return xbase::Table::exists(core::tablePath(def)); }

void step(const char* name)
{
    if (yearStepHook)
        yearStepHook(name);
}

QString twoDigits(int y) { return QStringLiteral("%1").arg(y, 2, 10, QLatin1Char('0')); }

// An empty table under its working name, with the tags of its definition, open exclusively.
core::TablePtr createWork(const core::TableDef& def, const std::string& workPath)
{
    xbase::Table::erase(workPath);
    xbase::Table::eraseIndex(workPath);
    xbase::Table::create(workPath, def.fields);
    auto r = xbase::Table::open(workPath, xbase::OpenMode::Exclusive);
    if (!r.table)
        return nullptr;
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& tag : def.tags)
        tags.emplace_back(tag.name, tag.expr);
    if (!tags.empty())
        r.table->createTags(tags);
    r.table->setOrder(0);
    return std::move(r.table);
}

void discardWork(const std::string& workPath)
{
    xbase::Table::erase(workPath);
    xbase::Table::eraseIndex(workPath);
}

// Gives a finished archive its real name: index first, then the table.
bool publish(const core::TableDef& def, const std::string& workPath)
{
    const std::string finalDbf = core::tablePath(def);
    const std::string finalCdx = xbase::Table::indexPath(finalDbf);
    xbase::eraseFile(finalCdx);
    const std::string workCdx = xbase::Table::indexPath(workPath);
    if (xbase::fileExists(workCdx) && !xbase::renameFile(workCdx, finalCdx))
        return false;
    xbase::eraseFile(finalDbf);
    if (!xbase::renameFile(workPath, finalDbf)) {
        xbase::eraseFile(finalCdx);
        return false;
    }
    return true;
}

std::string balanceField(int month, const char* kind)
{
    char name[8];
    std::snprintf(name, sizeof name, "P%02d%s", month, kind);
    return name;
}

std::string pageField(int month)
{
    char name[11];
    std::snprintf(name, sizeof name, "DIAPAG%02d", month);
    return name;
}

void inProgress(const QString& title, const std::function<void(kit::Meter&)>& pass,
                const QString& text = QStringLiteral("Processando..."))
{
    core::MSGMETER([&](kit::Meter& meter, kit::Say&, kit::Dialog&, bool&, kit::Button&) { pass(meter); }, text, title);
}

// The year chain (checks 2 to 5): true when the year may be closed.
bool chainAllows(const std::string& yy, const QString& prev, const QString& next)
{
    if (exists(core::PLANOyy(yy))) {
        kit::MsgInfo(QStringLiteral("Este ano já foi encerrado."), kInformacao);
        return false;
    }
    if (!exists(core::DIAR("12", yy)))
        kit::MsgInfo(QStringLiteral("Atenção ao Finalizar o Ano, Atualmente não existe Diário do Mês 12 do Ano:")
                         + QString::fromStdString(yy)
                         + QStringLiteral(", Gerado e geralmente os encerramentos Anuais são feitos apos gerar o Mês "
                                          "12 , mas se voce tem certeza o processo vai proseguir"),
                     kInformacoes);
    if (!exists(core::PLANOyy(prev.toStdString()))) {
        kit::MsgInfo(QStringLiteral("Não e Possivel Finalizar Ano , Não existe Encerramento Anual Anterior referente "
                                    "o ano de:")
                         + prev
                         + QStringLiteral(", Verifique a necessidade de encerramento do ano e volte a gerar novamente"),
                     kInformacoes);
        return false;
    }
    if (exists(core::PLANOyy(next.toStdString()))) {
        kit::MsgInfo(QStringLiteral("Não e Possivel Finalizar Ano , Pois existe Encerramento Anual do Ano Posterior "
                                    "ano de:")
                         + next
                         + QStringLiteral(", Verifique a necessidade de Restauração do ano e volte a gerar novamente"),
                     kInformacoes);
        return false;
    }
    return true;
}

void lockRefused()
{
    kit::MsgStop(QStringLiteral("Registro em Uso Na Rede"), QStringLiteral("Atenção"));
}

// Every chart record: December's closing balance becomes January's opening balance,
// every other balance field zero.
void rollOver(xbase::Table& pla, kit::Meter& meter)
{
    meter.setTotal(int(pla.recCount()));
    pla.setOrder(0);
    int pos = 0;
    for (pla.goTop(); !pla.eof(); pla.skip()) {
        const int64_t closing = pla.scaled("P12SF");
        for (int m = 1; m <= 12; ++m)
            for (const char* kind : {"SI", "DE", "CR", "SF"})
                pla.setScaled(balanceField(m, kind), 0);
        pla.setScaled("P01SI", closing);
        pla.commit();
        meter.set(++pos);
    }
}

void resetPages(xbase::Table& con)
{
    con.setOrder(0);
    for (con.goTop(); !con.eof(); con.skip()) {
        for (int m = 1; m <= 12; ++m)
            con.setScaled(pageField(m), 0);
        con.setScaled("DIAPAGFN", 0);
        con.setScaled("DIAPAGDR", 0);
        con.commit();
    }
}

} // namespace

// ---- RecordImages ----

void RecordImages::take(xbase::Table& t)
{
    names_.clear();
    types_.clear();
    images_.clear();
    for (const auto& f : t.fields()) {
        names_.push_back(f.name);
        types_.push_back(f.type);
    }
    recCount_ = t.recCount();
    t.setOrder(0);
    for (t.goTop(); !t.eof(); t.skip()) {
        Image image{t.recNo(), {}};
        for (size_t i = 0; i < names_.size(); ++i) {
            const std::string& n = names_[i];
            switch (types_[i]) {
            case 'N': image.values.push_back(std::to_string(t.scaled(n))); break;
            case 'D': image.values.push_back(t.date(n)); break;
            case 'L': image.values.push_back(t.logical(n) ? "T" : "F"); break;
            default: image.values.push_back(t.raw(n)); break;
            }
        }
        images_.push_back(std::move(image));
    }
}

void RecordImages::write(xbase::Table& t, const Image& image) const
{
    for (size_t i = 0; i < names_.size(); ++i) {
        const std::string& n = names_[i];
        const std::string& v = image.values[i];
        switch (types_[i]) {
        case 'N': t.setScaled(n, std::stoll(v)); break;
        case 'D': t.setDate(n, v); break;
        case 'L': t.setLogical(n, v == "T"); break;
        default: t.setStr(n, v); break;
        }
    }
    t.commit();
}

void RecordImages::restore(xbase::Table& t) const
{
    for (const Image& image : images_) {
        t.goTo(image.recno);
        write(t, image);
    }
}

void RecordImages::append(xbase::Table& t) const
{
    for (const Image& image : images_) {
        if (!t.append())
            throw std::runtime_error("cannot append to " + t.path());
        write(t, image);
    }
}

// ---- the closing ----

std::string closingChartWorkPath(const QString& tano)
{
    return core::tablePath(core::App::get().companyPath(), QStringLiteral("~PLANO") + tano + QStringLiteral(".DBF"));
}

std::string closingControlWorkPath(const QString& tano)
{
    return core::tablePath(core::App::get().companyPath(), QStringLiteral("~CONTRO") + tano + QStringLiteral(".DBF"));
}

void FINALANO1()
{
    core::App& app = core::App::get();
    if (!FPEGAANO())
        return;
    // The years become parts of file names: two digits only.
    if (!base::isDigits(app.TANO) || app.TANO.size() != 2) {
        core::CLOSEALL();
        return;
    }
    const int year = app.TANO.toInt();
    // The years around, as the period chain wraps them (before 00 is 99, after 99 is 00).
    const QString prev = twoDigits((year + 99) % 100);
    const QString next = twoDigits((year + 1) % 100);
    const std::string yy = app.TANO.toStdString();
    if (!chainAllows(yy, prev, next)) {
        core::CLOSEALL();
        return;
    }

    const core::TableDef chartDef = core::PLANOyy(yy);
    const core::TableDef controlDef = core::CONTROyy(yy);
    const std::string chartWork = closingChartWorkPath(app.TANO);
    const std::string controlWork = closingControlWorkPath(app.TANO);
    auto discard = [&] {
        core::CLOSEALL();
        discardWork(chartWork);
        discardWork(controlWork);
    };

    // A leftover index of the archive goes; both archives start empty.
    xbase::eraseFile(core::indexPath(chartDef));
    core::TablePtr planoano, contano, pla, con, his;
    try {
        // Each archive is made in its progress dialog, as the table creators do.
        const QString creating = QStringLiteral("Criando Arquivos.");
        inProgress(QStringLiteral(" Arquivos 1/1"), [&](kit::Meter&) { planoano = createWork(chartDef, chartWork); },
                   creating);
        inProgress(QStringLiteral(" Arquivos 1/1"), [&](kit::Meter&) { contano = createWork(controlDef, controlWork); },
                   creating);
        pla = planoano && contano ? core::USE(core::PLANO(), false) : nullptr;
        con = pla ? core::USE(core::CONTROLE(), false) : nullptr;
        his = con ? core::USE(core::HISTOR(), false) : nullptr;
    } catch (...) {
        discard();
        throw;
    }
    if (!planoano || !contano || !pla || !con || !his) {
        kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInformacao);
        discard();
        return;
    }
    // Every record the run changes is taken before anything changes.
    if (!pla->lockFile() || !con->lockFile()) {
        lockRefused();
        discard();
        return;
    }

    RecordImages chartBefore, controlBefore;
    bool published = false;
    bool controlPublished = false;
    try {
        chartBefore.take(*pla);
        controlBefore.take(*con);
        step("copy");
        inProgress(QStringLiteral("Finalizando Ano"), [&](kit::Meter& meter) {
            meter.setTotal(int(pla->recCount()));
            pla->setOrder(0);
            pla->goTop();
            planoano->appendFrom(*pla);
            contano->appendFrom(*con);
            step("rollover");
            rollOver(*pla, meter);
        });
        step("control");
        resetPages(*con);
        step("publish");
        pla->commit();
        con->commit();
        planoano->close();
        contano->close();
        controlPublished = publish(controlDef, controlWork);
        published = controlPublished && publish(chartDef, chartWork);
    } catch (...) {
        // A failure half-way: the chart and the control record as they were, no archive.
        try {
            if (pla->isOpen())
                chartBefore.restore(*pla);
            if (con->isOpen())
                controlBefore.restore(*con);
        } catch (...) {
        }
        discard();
        if (controlPublished)
            discardWork(core::tablePath(controlDef));
        throw;
    }
    if (!published) {
        chartBefore.restore(*pla);
        controlBefore.restore(*con);
        discard();
        if (controlPublished)
            discardWork(core::tablePath(controlDef));
        kit::MsgStop(QStringLiteral("Não foi possível gravar o Plano do ano. O ano não foi encerrado."),
                     QStringLiteral("Atenção"));
        return;
    }
    core::CLOSEALL();
    if (exists(chartDef))
        kit::MsgInfo(QStringLiteral("Este ano foi encerrado com sucesso."), kInformacao);
}

void registerYearCloseEntryRoutines()
{
    core::registerEntryRoutine(QStringLiteral("FINALANO1"), [] { FINALANO1(); });
}

void registerYearCloseOperations()
{
    kit::registerOperation(QStringLiteral("FINALANO1"), [](const kit::OperationContext& ctx) {
        core::selectCompanyFromArgs(ctx);
        FINALANO1();
        return 0;
    });
}

} // namespace pemk::bookkeeping
