/*
 * Edits the control record that holds the account mask and the legal books' page numbers, either
 * the open year's CONTROLE or a closed year's CONTROyy archive. CADCON1 and CONTROLECONSERTO open
 * the table and hand it to controlDialog, which reads the record into ControlBuffers, binds one
 * field per buffer and writes back through engine::writeControl. The values first read are passed
 * to the write so a record changed at another station is detected; the dialog then reloads and
 * stays open. After a write in the open year, CADCON1 publishes the new mask to the session.
 */
#include "registers/control.h"

#include "base/paths.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/opening.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/chartbook.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/table.h"

#include <array>
#include <optional>

namespace pemk::registers {

namespace {

// Month names for the twelve page-number lines, January first; the entries are read with fromUtf8.
const std::array<const char*, 12> kMonths = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                             "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

// The edit buffers of the screen, one per field of the record.
struct ControlBuffers {
    int C_NDI = 0;
    QString C_GRAUS;
    std::array<int, 12> DIAPAG {};
    int DIAPAGFN = 0;
    int DIAPAGDR = 0;
};

// With no record every number is 0 and the mask is 15 blanks; otherwise the mask is padded to 15
// for its "@!" field.
ControlBuffers toBuffers(const std::optional<engine::ControlValues>& v)
{
    ControlBuffers b;
    b.C_GRAUS = QString(15, QLatin1Char(' '));
    if (!v)
        return b;
    b.C_NDI = static_cast<int>(v->ndi);
    b.C_GRAUS = v->graus.leftJustified(15, QLatin1Char(' '));
    for (size_t m = 0; m < 12; ++m)
        b.DIAPAG[m] = static_cast<int>(v->pages[m]);
    b.DIAPAGFN = static_cast<int>(v->closingPage);
    b.DIAPAGDR = static_cast<int>(v->resultPage);
    return b;
}

// The mask goes back untrimmed; pages[0] to pages[11] come from the January to December lines.
engine::ControlValues fromBuffers(const ControlBuffers& b)
{
    engine::ControlValues v;
    v.ndi = b.C_NDI;
    v.graus = b.C_GRAUS;
    for (size_t m = 0; m < 12; ++m)
        v.pages[m] = b.DIAPAG[m];
    v.closingPage = b.DIAPAGFN;
    v.resultPage = b.DIAPAGDR;
    return v;
}

// The screen over the control table `con`, its buffers loaded from the record. "&Ok"
// writes them under one record lock (a table without a record gets one) when the record
// still holds what the screen loaded; changed at another station meanwhile, the screen says
// so and shows the stored values instead. True when written.
bool controlDialog(xbase::Table& con, bool openYear)
{
    // Kept as the snapshot that writeControl compares against; replaced whenever the record is
    // read again.
    std::optional<engine::ControlValues> loaded = engine::readControl(con);
    ControlBuffers b = toBuffers(loaded);
    bool written = false;
    kit::Dialog dlg(QStringLiteral("Manutenção do Controle"), openYear ? 400 : 370, 500);
    // The open year has one more line, the income statement's page, so the frame is 30 + 16 × 25 =
    // 430 pixels high instead of 405.
    const int lines = openYear ? 16 : 15;
    dlg.group(5, 5, (openYear ? 400 : 370) - 15, 30 + lines * 25);
    int row = 20;
    auto line = [&](const QString& caption, kit::Binding bind, const QString& picture, int width) -> kit::Get& {
        dlg.say(row + 2, 15, caption, 230, 14).font.family = QStringLiteral("Times New Roman");
        kit::Get& g = dlg.get(row, 250, std::move(bind), picture, width, 18);
        g.font.family = QStringLiteral("Arial");
        row += 25;
        return g;
    };

    kit::Get& ndi = line(QStringLiteral("Numero de Digitos na Conta"), kit::bind(b.C_NDI, 2), QStringLiteral("99"), 30);
    // An account of fewer than three digits is refused.
    ndi.valid = [&b] { return b.C_NDI > 2; };
    const int grausRow = row;
    line(QStringLiteral("Localização do Ponto na Conta"), kit::bind(b.C_GRAUS, 15), QStringLiteral("@!"), 110);
    dlg.say(grausRow + 20, 150, QStringLiteral("Exemplo:02040709 ou 02040811"), 200, 12);
    // The example line stands between the mask and January's line, clear of both.
    row += 12;
    for (int m = 0; m < 12; ++m)
        line(QStringLiteral("Nº da página inicial diario de ") + QString::fromUtf8(kMonths[static_cast<size_t>(m)]),
             kit::bind(b.DIAPAG[static_cast<size_t>(m)], 6), QStringLiteral("999999"), 60);
    line(QStringLiteral("Nº da página do Termo de Encerramento"), kit::bind(b.DIAPAGFN, 6), QStringLiteral("999999"),
         60);
    if (openYear)
        line(QStringLiteral("Nº da página do Demostrativo de Resultados"), kit::bind(b.DIAPAGDR, 6),
             QStringLiteral("999999"), 60);

    dlg.okButton(row + 15, openYear ? 120 : 105, [&] {
        core::ScreenNotices notices;
        const engine::RecordWrite w = engine::writeControl(con, loaded, fromBuffers(b), openYear, notices);
        // On a change elsewhere the record is read again, the buffers rebuilt and every field
        // reloaded, and the dialog stays open.
        if (w == engine::RecordWrite::ChangedElsewhere) {
            loaded = engine::readControl(con);
            b = toBuffers(loaded);
            for (const auto& c : dlg.controls())
                if (auto* g = dynamic_cast<kit::Get*>(c.get()))
                    g->load();
            dlg.refresh();
            return;
        }
        // Any other result closes the dialog; written is true only for Done.
        written = w == engine::RecordWrite::Done;
        dlg.end(kit::IdOk);
    });
    dlg.cancelButton(row + 15, openYear ? 230 : 215);
    dlg.exec();
    return written;
}

} // namespace

void CADCON1()
{
    // All tables are closed first, so the control table is the only one open while the screen
    // runs.
    core::CLOSEALL();
    core::TablePtr con = core::USE(core::CONTROLE(), false);
    if (!con) {
        kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), QStringLiteral("Informação"));
        core::CLOSEALL();
        return;
    }
    // The company's mask as the record now holds it goes with the session from here on.
    if (controlDialog(*con, true))
        core::setCompanyMask(core::readAccountMask(*con));
    core::CLOSEALL();
}

void CONTROLECONSERTO(const std::function<std::optional<engine::Period>()>& askYear)
{
    // With no year dialog handed in, or a cancelled one, nothing is opened.
    const std::optional<engine::Period> year = askYear ? askYear() : std::nullopt;
    if (!year)
        return;
    const core::TableDef def = core::CONTROyy(year->yyStd());
    const std::string path = core::tablePath(def);
    // A missing archive gets its own message before any open is tried.
    if (!xbase::Table::exists(path)) {
        kit::MsgInfo(QStringLiteral("arquivo de controle do ano solicitado não existe"), QStringLiteral("informação"));
        core::CLOSEALL();
        return;
    }
    core::TablePtr con = core::USE(path);
    if (!con) {
        kit::MsgInfo(QStringLiteral("arquivo está em uso em modo exclusivo"), QStringLiteral("informação"));
        core::CLOSEALL();
        return;
    }
    // openYear false drops the income statement's line, and no mask is published for a closed
    // year.
    controlDialog(*con, false);
    core::CLOSEALL();
}

void registerControlOperations()
{
    kit::registerOperation(QStringLiteral("CADCON1"), [](const kit::OperationContext& ctx) {
        core::setDataRoot(ctx.root);
        // The first argument is the company number, "01" when none is given; one that fails the
        // check ends with exit code 2 before anything is opened.
        const QString number = !ctx.args.isEmpty() ? ctx.args.first() : QStringLiteral("01");
        if (!base::isCompanyNumber(number))
            return 2;
        core::selectCompany(number);
        CADCON1();
        return 0;
    });
}

} // namespace pemk::registers
