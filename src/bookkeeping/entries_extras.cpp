#include "bookkeeping/entries_extras.h"

#include "base/codepage.h"
#include "base/date.h"
#include "base/paths.h"
#include "base/picture.h"
#include "base/text.h"
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_delete.h"
#include "bookkeeping/entries_dialog.h"
#include "core/app.h"
#include "core/coreoperations.h"
#include "core/enginescreen.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "engine/entrybook.h"
#include "engine/recovery.h"
#include "engine/runguard.h"
#include "engine/schema.h"
#include "xbase/table.h"

#include <QFile>
#include <QRegularExpression>
#include <functional>

namespace pemk::bookkeeping {

namespace {

const QString kInfo = QStringLiteral("Informação");

void redraw(EntryContext& ctx)
{
    ctx.browse.refreshRows();
    core::XSETFOCUS(ctx.browse);
}

} // namespace

void CADLOT1MEN() {}

void CADLOT1ORD(EntryContext& ctx, const QString& caption)
{
    ctx.rows.clearFilter();
    ctx.rows.setTag(caption == QStringLiteral("Data") ? "lote2" : "lote1");
    ctx.rows.goTo(0);
    redraw(ctx);
}

void CADLOT1PES(EntryContext& ctx, const QString& orderCaption)
{
    xbase::Table& lote = *ctx.t.lote;
    const int keepRow = ctx.rows.currentRow();
    const bool byDate = orderCaption == QStringLiteral("Data");
    kit::InputBox box;
    box.title = QStringLiteral("Procura");
    box.prompt = byDate ? QStringLiteral("Digite o Dia") : QStringLiteral("Digite o Lançamento");
    box.bitmap = QStringLiteral("RES_LUPA");
    box.maxLength = byDate ? 2 : 6;
    box.initial = QString(box.maxLength, u' ');
    const std::optional<QString> typed = kit::MsgGet(box);
    if (typed) {
        const int order = lote.order();
        const int value = typed->trimmed().toInt();
        bool found;
        if (byDate) {
            const base::Date d(base::Date::fullYear(ctx.t.period.year()), ctx.t.period.month(), value);
            lote.setOrder("lote2");
            found = !d.isNull() && lote.seek(d.dtos());
        } else {
            lote.setOrder("lote1");
            found = lote.seek(base::strZero(value, 6).toStdString());
        }
        const uint32_t recno = found ? lote.recNo() : 0;
        lote.setOrder(order);
        const int row = found ? ctx.rows.rowOf(recno) : -1;
        if (row < 0) {
            kit::MsgInfo(byDate ? QStringLiteral("Data não Localizada !!!") : QStringLiteral("Lançamento não Localizado !!!"),
                         kInfo);
            ctx.rows.goTo(keepRow);
        } else {
            ctx.rows.goTo(row);
        }
    }
    redraw(ctx);
}

void CADLOT1SEL(EntryContext& ctx)
{
    const int keepRow = ctx.rows.currentRow();
    EntryValues v;
    v.day = QStringLiteral("  ");
    kit::Dialog dlg(QStringLiteral("Selecionar o Dia"), 250, 90);
    dlg.say(12, 10, QStringLiteral("Dia"));
    kit::Get& day = dlg.get(10, 40, kit::bind(v.day, 2), QStringLiteral("99"), 25, 14);
    day.setName(QStringLiteral("Dia"));
    day.valid = [&] {
        const int d = v.day.trimmed().toInt();
        return d >= 1 && d <= 31 && COLMESANO(ctx.t.period, v);
    };
    dlg.say(12, 80, [&] { return v.weekday; }, 150, 14);
    dlg.okButton(50, 60, {}, 50, 16);
    dlg.cancelButton(50, 130, {}, 50, 16);
    if (dlg.exec() == kit::IdOk) {
        ctx.rows.setTag("lote1");
        ctx.rows.setFilter(1, v.day);
        ctx.rows.goTo(0);
    } else {
        ctx.rows.goTo(keepRow);
    }
    redraw(ctx);
}

void deleteInterval(EntryContext& ctx, int first, int last)
{
    core::ScreenNotices notices;
    const std::vector<uint32_t> listed = ctx.rows.linesNumbered(base::strZero(first, 6), base::strZero(last, 6));
    engine::EntryBook(*ctx.t.lote).removeInterval(listed, first, last, notices, [&] { return ctx.rows.asRead(); });
}

bool EXCINTERVALO(EntryContext& ctx)
{
    int first = 0, last = 0;
    kit::Dialog dlg(QStringLiteral("Intervalo Excluir Lançamentos"), 435, 140);
    dlg.say(20, 20, QStringLiteral("Lançamento Inicial"));
    dlg.get(18, 150, kit::bind(first, 6), QStringLiteral("999999"), 60, 14).setName(QStringLiteral("Lançamento Inicial"));
    dlg.say(45, 20, QStringLiteral("Lançamento Final"));
    dlg.get(43, 150, kit::bind(last, 6), QStringLiteral("999999"), 60, 14).setName(QStringLiteral("Lançamento Final"));
    dlg.okButton(90, 150);
    dlg.cancelButton(90, 230);
    if (dlg.exec() != kit::IdOk)
        return true;
    if (last < first) {
        kit::MsgInfo(QStringLiteral("Atenção na sequencia de lançamento informados o lançamento final e menor que o "
                                    "lançamento inicial , processo não será completado !!!"),
                     QStringLiteral("Atenção"));
        return false;
    }
    if (!kit::MsgYesNo(QStringLiteral("Deseja excluir o Intervalo de:") + base::strZero(first, 6) + QStringLiteral(" Até ") +
                           base::strZero(last, 6) + QStringLiteral(" desta digitação ? "),
                       QStringLiteral("Confirmação")))
        return true;
    deleteInterval(ctx, first, last);
    ctx.rows.reload();
    ctx.rows.goTo(0);
    CADLOT1VIS(ctx);
    core::XSETFOCUS(ctx.browse);
    return true;
}

bool GERALOTECOD(xbase::Table& lote, QString& number, kit::Control* field)
{
    engine::EntryBook book(lote);
    const QString next = book.nextNumber();
    if (book.hasNumber(next)) {
        kit::MsgInfo(QStringLiteral("Atenção o lançamento já existe !!!"), kInfo);
        return false;
    }
    number = next;
    if (field)
        field->dialog().refresh();
    return true;
}

base::Money EXIBEVLR(xbase::Table& lote, const QString& number)
{
    engine::EntryBook book(lote);
    if (!book.hasNumber(base::strZero(number.trimmed().toInt(), 6)))
        return {};
    const engine::EntryLine line = book.line();
    return line.debit.isEmpty() ? line.creditAmount : line.debitAmount;
}

std::vector<DayLine> RECALOTE(xbase::Table& lote)
{
    std::vector<DayLine> days;
    const QString warning = QStringLiteral("Atenção lançamento com valores no Debito, com codigo reduzido em branco");
    const engine::EntryRecord line(lote);
    lote.setOrder("lote2");
    lote.goTop();
    while (!lote.eof()) {
        const std::string date = line.dtos(engine::Entry::DATALA);
        engine::DaySums sums;
        for (; !lote.eof() && line.dtos(engine::Entry::DATALA) == date; lote.skip()) {
            // Each amount counts once, with or without an account on its side.
            engine::addToDay(sums, line, engine::DayCount::EveryAmount);
            if ((!line.money(engine::Entry::VALORD).isZero() && line.isBlank(engine::Entry::CONTAD)) ||
                (!line.money(engine::Entry::VALORC).isZero() && line.isBlank(engine::Entry::CONTAC)))
                kit::MsgInfo(warning, kInfo);
        }
        days.push_back({base::Date::fromDtos(date).dtoc(), sums.debits, sums.credits, sums.difference()});
    }
    lote.setOrder("lote1");
    lote.goTop();
    return days;
}

// ---- import from another product's text export ----

namespace {

// The refusal of a month that cannot take the import's lines: never keyed, or posted.
bool refuseMonth(const QString& text)
{
    kit::toneOk();
    kit::MsgInfo(text, kInfo);
    return false;
}
const QString kNotKeyed = QStringLiteral("Lote não foi criado.");
const QString kPosted = QStringLiteral("Será necessário restaurar o mês");

struct ImportLine {
    QString debit, credit, complement;
    base::Date date;
    base::Money amount;
};

// A reduced code as the file writes it: blank, or digits that fit six places once
// zero-filled; nothing for anything else.
std::optional<QString> account(const QString& field)
{
    const QString f = field.trimmed();
    if (f.isEmpty())
        return QString();
    if (!base::isDigits(f))
        return std::nullopt;
    QString significant = f;
    while (significant.size() > 1 && significant.startsWith(u'0'))
        significant.remove(0, 1);
    if (significant.size() > 6)
        return std::nullopt;
    return base::strZero(significant.toLongLong(), 6);
}

// An amount as the file writes it: digits, where a "." separates thousands only between
// groups of exactly three digits ("12.345.678"), then optionally "," and one or two
// decimals; a leading "-" is read so that a negative amount can be told as such. Nothing
// for any other text ("1.23", "1..234", "10,005"), which is never guessed at or rounded.
std::optional<base::Money> amountOf(const QString& field)
{
    static const QRegularExpression form(QStringLiteral("^-?([0-9]+|[0-9]{1,3}(\\.[0-9]{3})+)(,[0-9]{1,2})?$"));
    QString f = field.trimmed();
    if (!form.match(f).hasMatch())
        return std::nullopt;
    f.remove(u'.');
    return base::Money::parse(f);
}

// The import's lines appended to the month's entry file, whole or not at all: the file is
// held exclusively from its copy in the recovery record to the end, so that no other
// station writes a line that a put-back of the import would take away, and a failure puts
// it back as it was. False when refused or failed (said so); a file that cannot be opened
// throws (xbase::IoError) once the run is put back.
bool appendImported(const engine::Session& session, const engine::TableDef& loteDef,
                    const std::vector<ImportLine>& lines, const std::function<bool()>& posted,
                    engine::Notices& notices)
{
    engine::RunGuard run(session);
    xbase::Table* lote = run.open(loteDef, xbase::OpenMode::Exclusive);
    if (!lote) {
        if (!engine::tellEndedByOpen(notices, run, engine::kNothingChanged))
            notices.stop(QStringLiteral("Arquivo de lançamentos em uso na rede, nada foi importado."),
                         QStringLiteral("Informação"));
        return false;
    }
    // Posted at another station since the first check? The posting holds the entry file
    // exclusively until its journal has its name: with the file held here, the journal is
    // either there now or cannot come.
    if (posted()) {
        run.rollback();
        return refuseMonth(kPosted);
    }
    if (!run.willChange(*lote)) {
        engine::refuseUnrecorded(notices, run, engine::kNothingChanged);
        return false;
    }
    engine::EntryBook book(*lote);
    bool written = false;
    kit::MsgRun(QStringLiteral("Inicio Importação"), QStringLiteral("Aguarde Processamento"), [&](kit::WaitBox& box) {
        written = run.attempt([&] {
            for (const ImportLine& l : lines) {
                engine::EntryLine line;
                line.date = l.date.dtos();
                line.debit = l.debit;
                line.credit = l.credit;
                line.debitAmount = l.debit.isEmpty() ? base::Money() : l.amount;
                line.creditAmount = l.credit.isEmpty() ? base::Money() : l.amount;
                line.complement = l.complement;
                // Each line takes the number after the last one while the file is held.
                const std::optional<QString> number = book.addNumbered(line);
                if (!number)
                    throw xbase::IoError("cannot append to " + lote->path(), EBUSY);
                box.setText(QStringLiteral("Importando: ") + *number + QStringLiteral(" ") + l.complement);
                engine::Recovery::at("imported");
            }
        });
    });
    if (!written || !run.commit()) {
        engine::tellNotWritten(notices, run);
        return false;
    }
    return true;
}

} // namespace

bool importAlterdataFile(const engine::Session& session, const QString& path, const engine::Period& period)
{
    const QString title = QStringLiteral("Informação");
    const int monthYear = base::Date::fullYear(period.year());
    const engine::TableDef loteDef = engine::LOTE(period.mmStd(), period.yyStd());
    const engine::TableDef diarDef = engine::DIAR(period.mmStd(), period.yyStd());
    // A month with its journal is posted: its entries change only once the posting is undone.
    const std::function<bool()> posted = [&] { return xbase::Table::exists(session.tablePath(diarDef)); };
    if (!xbase::Table::exists(session.tablePath(loteDef)))
        return refuseMonth(kNotKeyed);
    if (posted())
        return refuseMonth(kPosted);
    QFile f(path);
    QByteArray bytes;
    if (!f.open(QIODevice::ReadOnly) || (bytes = f.readAll(), f.error() != QFileDevice::NoError)) {
        kit::MsgStop(QStringLiteral("Não foi possível ler o arquivo ") + path + QStringLiteral(", nada foi importado."),
                     QStringLiteral("Atenção"));
        return false;
    }
    // Files written on older systems close with the end-of-file mark (Ctrl-Z), often after
    // the last line end and followed by whatever the copy left (NUL padding, a stray line):
    // the file ends at the mark, and nothing after it is read.
    if (const qsizetype mark = bytes.indexOf('\x1a'); mark >= 0)
        bytes.truncate(mark);
    qsizetype size = bytes.size();
    while (size > 0 && (bytes[size - 1] == '\r' || bytes[size - 1] == '\n'))
        --size;
    bytes.truncate(size);
    // The other product writes its code page or UTF-8; the file is read as the one it is
    // and its text stored in the tables' code page. CR LF, LF and a lone CR each end a line.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList raw = base::fromUtf8OrCp1252(std::string_view(bytes.constData(), size_t(bytes.size())))
                                .split(lineEnd);
    // Every line is read and checked before the first append.
    std::vector<ImportLine> lines;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QString& line = raw[i];
        if (line.trimmed().isEmpty())
            continue;
        QStringList fields = line.split(QStringLiteral("\",\""));
        if (fields.front().startsWith(u'"'))
            fields.front().remove(0, 1);
        if (fields.back().endsWith(u'"'))
            fields.back().chop(1);
        if (fields.front().trimmed() == QStringLiteral("[Contas]"))
            break;
        const auto refuse = [&](const QString& what) {
            kit::MsgStop(QStringLiteral("Linha ") + QString::number(i + 1) + QStringLiteral(" do arquivo com ") + what +
                             QStringLiteral(", nada foi importado."),
                         title);
            return false;
        };
        if (const QString lacking = base::firstNotInCp1252(line); !lacking.isEmpty())
            return refuse(QStringLiteral("caractere não suportado \"") + lacking + QStringLiteral("\""));
        if (fields.size() < 5)
            return refuse(QStringLiteral("data ou valor ilegível"));
        // A field past the seventh would be lost: such a line is no line of this export.
        if (fields.size() > 7)
            return refuse(QStringLiteral("mais de sete campos"));
        const std::optional<base::Money> amount = amountOf(fields[4]);
        if (!amount)
            return refuse(QStringLiteral("valor ilegível \"") + fields[4] + QStringLiteral("\""));
        const base::Date date = base::Date::ctod(fields[3].trimmed());
        if (date.isNull())
            return refuse(QStringLiteral("data ou valor ilegível"));
        if (amount->cents() < 0)
            return refuse(QStringLiteral("valor negativo"));
        if (date.month() != period.month() || date.year() != monthYear)
            return refuse(QStringLiteral("data fora do mês ") + period.mm() + QStringLiteral("/") +
                          QString::number(monthYear));
        const std::optional<QString> debit = account(fields.value(1));
        const std::optional<QString> credit = account(fields.value(2));
        if (!debit || !credit)
            return refuse(QStringLiteral("conta ilegível"));
        lines.push_back({*debit, *credit, fields.value(6).trimmed(), date, *amount});
    }

    // An interrupted run of the company is put back before the month's file is written.
    core::ScreenNotices notices;
    if (!engine::putBackInterrupted(session, notices))
        return false;
    try {
        if (!appendImported(session, loteDef, lines, posted, notices))
            return false;
    } catch (const xbase::IoError& e) {
        // A file of the run that could not be opened: the run is put back by then.
        notices.stop(engine::notWrittenText(e.error(), engine::kNothingChanged), QStringLiteral("Atenção"));
        return false;
    }
    kit::MsgInfo(QStringLiteral("Atenção importação Finalizada!"), QStringLiteral("Informação Concluido"));
    return true;
}

bool IMPORTARALTERDATA(const engine::Period& period)
{
    const engine::Session session = core::App::get().session();
    if (!kit::MsgYesNo(QStringLiteral("Deseja Importar ?"), QStringLiteral("Pergunta")))
        return false;
    const std::optional<QString> file =
        kit::chooseFile(QStringLiteral("Selecionar o TXT"), QString(), QStringLiteral("arquivo.txt"));
    if (!file || file->isEmpty())
        return false;
    return importAlterdataFile(session, *file, period);
}

} // namespace pemk::bookkeeping

// ---- test driver ----


namespace pemk::bookkeeping {

namespace {

// A driver operation on a month of the company the arguments name ("NN MM YY"), refused as
// the entry routines refuse a month never keyed; `routine` gives the exit code.
kit::Operation onMonth(std::function<int(const core::TableDef&, const std::optional<engine::Period>&)> routine)
{
    return [routine](const kit::OperationContext& ctx) {
        core::App::reset();
        core::selectCompanyFromArgs(ctx);
        const QString mm = ctx.args.value(1), yy = ctx.args.value(2);
        if (mm.size() != 2 || yy.size() != 2 || !base::isDigits(mm) || !base::isDigits(yy))
            return 2;
        // Nothing for a month outside 01..12, whose entry file the routines still look for.
        const std::optional<engine::Period> period = engine::Period::fromText(mm, yy);
        int code = 0;
        try {
            const core::TableDef def = core::LOTE(mm.toStdString(), yy.toStdString());
            if (!xbase::Table::exists(core::tablePath(def))) {
                refuseMonth(kNotKeyed);
                code = 1;
            } else {
                code = routine(def, period);
            }
        } catch (const core::ProgramExit& e) {
            code = e.code;
        }
        core::CLOSEALL();
        return code;
    };
}

// The same for a routine on the month's entry file, opened shared.
kit::Operation onEntryFile(std::function<void(xbase::Table&, const std::optional<engine::Period>&)> routine)
{
    return onMonth([routine](const core::TableDef& def, const std::optional<engine::Period>& period) {
        core::TablePtr lote = core::USE(def, false);
        if (!lote) {
            kit::MsgStop(QStringLiteral("Arquivo em uso"));
            return 1;
        }
        routine(*lote, period);
        return 0;
    });
}

} // namespace

void registerEntryExtrasOperations()
{
    kit::registerOperation(QStringLiteral("RECALOTE"), onEntryFile([](xbase::Table& lote, const std::optional<engine::Period>&) {
        for (const DayLine& d : RECALOTE(lote))
            kit::MsgInfo(d.date + QStringLiteral(" ") + base::transform(d.difference, u"@E 999999,999.99"),
                         QStringLiteral("Dia"));
    }));
    kit::registerOperation(QStringLiteral("GERALOTECOD"), onEntryFile([](xbase::Table& lote, const std::optional<engine::Period>&) {
        QString number;
        if (GERALOTECOD(lote, number))
            kit::MsgInfo(number, QStringLiteral("Lançamento"));
    }));
    // The import opens the month's entry file itself, exclusively.
    kit::registerOperation(QStringLiteral("IMPORTARALTERDATA"),
                           onMonth([](const core::TableDef&, const std::optional<engine::Period>& period) {
                               if (!period) {
                                   refuseMonth(kNotKeyed);
                                   return 1;
                               }
                               IMPORTARALTERDATA(*period);
                               return 0;
                           }));
}

} // namespace pemk::bookkeeping
