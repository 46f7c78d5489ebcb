#include "registers/companylookup.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "base/picture.h"
#include "core/app.h"
#include "core/opening.h"
#include "core/password.h"
#include "core/startup.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/table.h"

#include <QDir>

namespace pemk::registers {

namespace {

const QString kInfo = QStringLiteral("Informação");

using engine::Company;
// A field of the register's current company.
QString field(const xbase::Table& emp, Company f) { return core::fieldText(emp, engine::fieldName(f)); }

// "5" -> "05": the numeric value of the text with leading zeros; blank stays blank.
QString padNumber(const QString& typed)
{
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return typed;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok || v < 0)
        return t;
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// The register's current record into the pick, and the screen refreshed.
void takeCurrent(core::CompanyPick& p)
{
    xbase::Table& emp = *p.emp;
    if (emp.eof()) {
        p.number = QStringLiteral("  ");
        p.name = QStringLiteral(" ");
        p.hasPassword = false;
    } else {
        p.number = field(emp, Company::NUMREMP).leftJustified(2, QLatin1Char(' '));
        p.name = field(emp, Company::RASOEMP);
        p.hasPassword = core::companyHasPassword(emp);
    }
    if (p.numberField) {
        p.numberField->load();
        p.numberField->dialog().refresh();
    } else if (p.nameLabel) {
        p.nameLabel->dialog().refresh();
    }
}

// The lookup's order selector: "Nº Empresa" is the number order, "Nome" the name
// order; the register goes to the first company of the order.
void PSQEMP1ORD(xbase::Table& emp, const QString& caption)
{
    emp.setOrder(caption == QStringLiteral("Nº Empresa") ? 1 : 2);
    emp.goTop();
}

// The register in the order in force, as the lookup's list.
class CompanySource : public kit::RowSource {
public:
    explicit CompanySource(xbase::Table& emp) : emp_(emp) { reload(); }

    void reload()
    {
        const uint32_t keep = emp_.recNo();
        rows_.clear();
        recnos_.clear();
        for (emp_.goTop(); !emp_.eof(); emp_.skip()) {
            recnos_.push_back(emp_.recNo());
            rows_.push_back({field(emp_, Company::NUMREMP), field(emp_, Company::RASOEMP),
                             base::transform(field(emp_, Company::CGC1EMP), u"@R 99.999.999/9999-99"),
                             field(emp_, Company::MUN1EMP), field(emp_, Company::SIU1EMP)});
        }
        if (keep >= 1 && keep <= emp_.recCount())
            emp_.goTo(keep);
        else
            emp_.goTop();
    }

    int rowCount() const override { return static_cast<int>(rows_.size()); }
    int currentRow() const override
    {
        for (size_t i = 0; i < recnos_.size(); ++i)
            if (recnos_[i] == emp_.recNo())
                return static_cast<int>(i);
        return 0;
    }
    void goTo(int row) override
    {
        if (row >= 0 && row < rowCount())
            emp_.goTo(recnos_[static_cast<size_t>(row)]);
    }
    QString cell(int row, int column) const override
    {
        if (row < 0 || row >= rowCount())
            return {};
        return rows_[static_cast<size_t>(row)].value(column);
    }
    QStringList orders() const override { return {QStringLiteral("Nº Empresa"), QStringLiteral("Nome")}; }
    int currentOrder() const override { return emp_.order() == 1 ? 0 : 1; }
    // PSQEMP1ORD: the chosen order from its first record.
    void setOrder(int order) override
    {
        PSQEMP1ORD(emp_, orders().value(order));
        reload();
        emp_.goTop();
    }

private:
    xbase::Table& emp_;
    std::vector<QStringList> rows_;
    std::vector<uint32_t> recnos_;
};

// A search inside the lookup: seek the answer in the given order; found: the two
// tones; not found: the message and back to the record highlighted before.
void search(xbase::Table& emp, CompanySource& src, kit::Browse& list, int tag, const QString& prompt,
            const std::function<QString(const QString&)>& key, const QString& notFound)
{
    const uint32_t before = emp.recNo();
    emp.setOrder(tag);
    src.reload();
    const std::optional<QString> answer = kit::MsgGet(QStringLiteral("Procura"), prompt, {}, QStringLiteral("RES_LUPA"));
    if (!answer) {
        list.refreshRows();
        return;
    }
    const QString k = key(*answer);
    if (emp.seek(base::toCp1252(k))) {
        kit::toneOk();
    } else {
        kit::MsgInfo(notFound, kInfo);
        emp.goTo(before);
    }
    list.refreshRows();
}

// Search by number inside the lookup.
void PESQEMPCOD(xbase::Table& emp, CompanySource& src, kit::Browse& list)
{
    // A blank answer is the number 0.
    search(emp, src, list, 1, QStringLiteral("Digite o Nº da empresa"),
           [](const QString& s) { return s.trimmed().isEmpty() ? QStringLiteral("00") : padNumber(s); },
           QStringLiteral("Numero não Localizado !!!"));
}

// Search by the beginning of the legal name inside the lookup (a blank answer is the
// beginning of every name).
void PESQEMPNOME(xbase::Table& emp, CompanySource& src, kit::Browse& list)
{
    search(emp, src, list, 2, QStringLiteral("Digite o Nome"),
           [](const QString& s) { return s.trimmed().toUpper(); }, QStringLiteral("Nome não Localizado !!!"));
}

// Runs an operation as main() would end it: ProgramExit gives its code, the tables
// are closed.
int runGuarded(const std::function<void()>& fn)
{
    int code = 0;
    try {
        fn();
    } catch (const core::ProgramExit& e) {
        code = e.code;
    }
    core::CLOSEALL();
    return code;
}

} // namespace

bool CHECKEMP(core::CompanyPick& p)
{
    xbase::Table& emp = *p.emp;
    p.number = padNumber(p.number);
    emp.setOrder(1);
    if (!emp.seek(p.number.toStdString())) {
        kit::MsgInfo(QStringLiteral("Atenção, Código não localizado !!!, Será Aberto a Consulta !!!"), kInfo);
        emp.goTop();
        PESQEMP(p, true);
    }
    takeCurrent(p);
    return true;
}

bool PESQEMP(core::CompanyPick& p, bool pickOnDoubleClick)
{
    xbase::Table& emp = *p.emp;
    emp.setOrder(2);
    emp.goTop();
    CompanySource src(emp);

    kit::Dialog dlg(QStringLiteral("Consulta de Empresas"), 446, 194, kit::Units::DialogUnits);
    dlg.group(4, 4, 438, 136, QStringLiteral("Selecione a empresa"));
    kit::Browse& list = dlg.browse(14, 10, 426, 122, src);
    dlg.font = kit::Font{QStringLiteral("Tahoma"), 14, true};
    list.font = kit::Font{QStringLiteral("Tahoma"), 14, false};
    // Black on light blue, the whole row highlighted, lines between rows and columns.
    list.fore = QColor(0, 0, 0);
    list.back = QColor(202, 228, 255);
    list.gridLines = true;
    list.addColumn(QStringLiteral("Nº"), 30);
    list.addColumn(QStringLiteral("Razão Social"), 400);
    list.addColumn(QStringLiteral("CNPJ"), 130);
    list.addColumn(QStringLiteral("Cidade"), 100);
    list.addColumn(QStringLiteral("UF"), 30);
    bool picked = false;
    auto pickIt = [&] {
        picked = true;
        dlg.end(kit::IdOk);
    };
    if (pickOnDoubleClick)
        list.onActivate = pickIt;
    dlg.group(142, 4, 120, 30, QStringLiteral("Ordem"));
    dlg.orderSelector(154, 10, 108, 60, list);
    dlg.group(142, 128, 150, 30, QStringLiteral("Pesquisa"));
    dlg.button(154, 134, QStringLiteral("Número"), 68, 14, [&] { PESQEMPCOD(emp, src, list); })
        .setTooltip(QStringLiteral("Pesquisar Número da Empresa"));
    dlg.button(154, 206, QStringLiteral("Razão Social"), 68, 14, [&] { PESQEMPNOME(emp, src, list); })
        .setTooltip(QStringLiteral("Pesquisar Razão Social da Empresa"));
    kit::Button& sel = dlg.button(150, 300, QStringLiteral("&Seleciona"), 66, 20, pickIt);
    sel.bitmap = QStringLiteral("RES_OK");
    kit::Button& ret = dlg.button(150, 372, QStringLiteral("&Retornar"), 66, 20, [&] { dlg.end(kit::IdCancel); });
    ret.bitmap = QStringLiteral("RES_SAIDA");
    ret.cancel = true;

    dlg.exec();
    if (picked) {
        takeCurrent(p);
        if (p.nameLabel)
            p.nameLabel->dialog().deferFocus(*p.nameLabel);
    }
    return true;
}

void installCompanyLookup()
{
    auto& h = core::companyLookupHooks();
    h.check = [](core::CompanyPick& p) { return CHECKEMP(p); };
    h.lookup = [](core::CompanyPick& p, bool dbl) { return PESQEMP(p, dbl); };
}

void registerOpeningOperations()
{
    installCompanyLookup();
    kit::registerOperation(QStringLiteral("ABERTURA1"), [](const kit::OperationContext&) {
        return runGuarded([] {
            core::App::reset();
            core::setStartupValues();
            core::ABERTURA1();
        });
    });
    kit::registerOperation(QStringLiteral("ABERTURA2"), [](const kit::OperationContext& ctx) {
        core::App::reset();
        core::setStartupValues();
        core::setSystemName(QStringLiteral("Pemk - Sistema Contabil"));
        const QString before = ctx.args.value(0, QStringLiteral("01"));
        if (before.size() != 2 || !base::isDigits(before))
            return 2;
        core::selectCompany(before);
        return runGuarded([] { core::ABERTURA2(); });
    });
}

} // namespace pemk::registers
