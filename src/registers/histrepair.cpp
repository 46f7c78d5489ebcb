#include "registers/histrepair.h"

#include "base/paths.h"
#include "core/app.h"
#include "core/opening.h"
#include "core/enginescreen.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/entrybook.h"
#include "engine/recovery.h"
#include "engine/runguard.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/field.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace pemk::registers {

namespace {

const QString kInfo = QStringLiteral("Informação");

using engine::Entry;

// Walks the year's entry files month by month; `each` sees every entry of an open
// file (the book stands on it), and stops the walk by returning false. False when a file could not be opened
// (the message is shown) or the walk was stopped. A walk that changes the entries (`forChange`)
// holds each file exclusively while it is walked; `walking` is told the file being opened or walked.
bool walkYear(kit::WaitBox& box, const engine::Session& session, const engine::Period& year, bool forChange,
              const std::function<bool(engine::EntryBook&)>& each, std::string* walking = nullptr)
{
    const QString yy = year.yy();
    for (int m = 1; m <= 12; ++m) {
        const QString mm = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
        const std::string path = session.tablePath(core::LOTE(mm.toStdString(), yy.toStdString()));
        if (!xbase::fileExists(path))
            continue;
        if (walking)
            *walking = path;
        core::TablePtr lote = core::USE(path, forChange);
        if (!lote) {
            kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInfo);
            core::CLOSEALL();
            return false;
        }
        engine::EntryBook book(*lote);
        lote->setOrder(0);
        for (lote->goTop(); !lote->eof(); lote->skip()) {
            box.setText(QStringLiteral("Mês: ") + mm + QStringLiteral(" - Ano: ") + yy +
                        QStringLiteral(" - Lançamento: ") + book.record().text(Entry::LANCAM));
            kit::processEvents();
            if (!each(book)) {
                lote.reset();
                core::CLOSEALL();
                return false;
            }
        }
        lote.reset();
        core::CLOSEALL();
    }
    return true;
}

// The quick list of texts, one a row.
void showList(const QStringList& texts)
{
    std::vector<QStringList> rows;
    for (const QString& t : texts)
        rows.push_back({t});
    kit::ListSource source(std::move(rows));
    kit::Dialog dlg(QStringLiteral("Verificar Historico"), 640, 400);
    dlg.browse(10, 10, 620, 340, source).addColumn(QStringLiteral("Complemento"), 600);
    dlg.okButton(360, 290);
    dlg.exec();
}

QString fileName(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName(); }

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error ? error : EIO)); }

const QString kAttention = QStringLiteral("Atenção");

const QString kWait = QStringLiteral("Aguarde um momento...") + QString(30, QLatin1Char(' '));

} // namespace

std::vector<HistMatch> parseHistMatches(const QString& content)
{
    std::vector<HistMatch> out;
    for (QString line : content.split(QLatin1Char('\n'))) {
        line.remove(QLatin1Char('\r'));
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const int sp = line.indexOf(QLatin1Char(' '));
        if (sp <= 0)
            continue;
        HistMatch m{line.left(sp), line.mid(sp + 1)};
        if (m.code.size() != 3 || !base::isDigits(m.code) || m.text.isEmpty())
            continue;
        out.push_back(std::move(m));
    }
    return out;
}

HistMatchFile loadHistMatches(const engine::Session& session)
{
    HistMatchFile out;
    out.path = session.rootFile(QStringLiteral("CORRHIST.TXT"));
    // Read through the file layer, so that what refuses it (a folder in its place, a file
    // that cannot be opened or read) gives the system's own reason. Only a plain file is
    // read: a pipe would wait for a writer that never comes. It is refused before it is
    // opened, and a pipe put in the file's place meanwhile when it is found open (the open
    // itself does not wait).
    const std::string native = QFile::encodeName(out.path).toStdString();
    const auto notAFile = [&](bool folder) {
        if (folder)
            out.error = EISDIR;
        else
            out.notAFile = true;
        return out;
    };
    std::error_code kindUnknown;
    const auto kind = std::filesystem::status(native, kindUnknown);
    if (!kindUnknown && std::filesystem::exists(kind) && !std::filesystem::is_regular_file(kind))
        return notAFile(std::filesystem::is_directory(kind));
    const int fd = xbase::os::openReadOnly(native);
    if (fd < 0) {
        out.error = errno ? errno : EIO;
        return out;
    }
    if (!xbase::os::regularFile(fd)) {
        xbase::os::closeFile(fd);
        return notAFile(std::filesystem::is_directory(native, kindUnknown));
    }
    QByteArray bytes;
    char buf[16384];
    for (;;) {
        const int64_t n = xbase::os::readAt(fd, buf, sizeof buf, uint64_t(bytes.size()));
        if (n < 0)
            out.error = errno ? errno : EIO;
        if (n <= 0)
            break;
        bytes.append(buf, qsizetype(n));
    }
    xbase::os::closeFile(fd);
    if (!out.error)
        out.rows = parseHistMatches(QString::fromUtf8(bytes));
    return out;
}

int matchHist(const std::vector<HistMatch>& table, const QString& complement)
{
    const QString c = complement.trimmed().toUpper();
    for (size_t i = 0; i < table.size(); ++i) {
        const QString t = table[i].text.toUpper();
        if (c.size() >= t.size() && QStringView(c).left(t.size()) == t)
            return static_cast<int>(i);
    }
    return -1;
}

void VERIFICARHISTORICO(kit::WaitBox& box, const engine::Session& session, const YearAsker& askYear)
{
    const std::optional<engine::Period> year = askYear();
    if (!year)
        return;
    QStringList list;
    if (!walkYear(box, session, *year, false, [&](engine::EntryBook& book) {
            if (book.record().text(Entry::HISTOR).trimmed().isEmpty())
                list << book.record().text(Entry::COMPLE);
            return true;
        }))
        return;
    showList(list);
}

void CORRIGIRHISTORICO(kit::WaitBox& box, const engine::Session& session, const YearAsker& askYear,
                       const std::vector<HistMatch>& table)
{
    const std::optional<engine::Period> year = askYear();
    if (!year)
        return;
    // A run of the company that was interrupted is put back first; this one keeps a copy of
    // each entry file before its first change, so that a run stopped half-way (killed, the
    // machine switched off) is put back whole by the next one.
    {
        core::ScreenNotices notices;
        if (!engine::putBackInterrupted(session, notices))
            return;
    }
    engine::Recovery recovery(QFile::encodeName(session.companyPath()).toStdString());
    std::string covered;
    bool recorded = true;
    core::ScreenNotices notices;
    std::string walking;  // the entry file being opened or walked
    try {
        walkYear(box, session, *year, true, [&](engine::EntryBook& book) {
            const int row = matchHist(table, book.record().text(Entry::COMPLE));
            if (row < 0)
                return true;
            const xbase::Table& lote = book.table();
            if (lote.path() != covered) {
                recorded = recovery.willChange(lote.path());
                if (!recorded)
                    return false;
                covered = lote.path();
            }
            const QString code = table[static_cast<size_t>(row)].code;
            book.change(lote.recNo(), [&](const engine::EntryLine&) {
                engine::EntryChange change;
                change.histor = code;
                return change;
            }, notices);
            return true;
        }, &walking);
    } catch (const xbase::IoError& e) {
        // An entry file that could not be opened or written (one the run has changed): the
        // year is put back whole.
        const bool writing = walking == covered;
        core::CLOSEALL();
        recovery.restore();
        kit::MsgStop(QStringLiteral("Não foi possível ") + (writing ? QStringLiteral("gravar") : QStringLiteral("abrir"))
                         + QStringLiteral(" o arquivo ") + fileName(walking) + QStringLiteral(" (")
                         + systemReason(e.error()) + QStringLiteral("); ") + engine::kNoEntryChanged,
                     kAttention);
        return;
    }
    // The entry files are closed by now. A run that could not keep its copies is put back
    // whole, and so is one whose files could not be flushed, naming the file.
    if (!recorded) {
        const int error = recovery.error();
        recovery.restore();
        kit::MsgStop(engine::unrecordedText(error, engine::kNoEntryChanged), kAttention);
    } else if (!recovery.commit()) {
        const int error = recovery.error();
        const std::string unflushed = recovery.unflushed();
        recovery.restore();
        kit::MsgStop(QStringLiteral("Não foi possível gravar ")
                         + (QFileInfo(QString::fromStdString(unflushed)).isDir() ? QStringLiteral("a pasta ")
                                                                                  : QStringLiteral("o arquivo "))
                         + fileName(unflushed) + QStringLiteral(" (") + systemReason(error) + QStringLiteral("); ")
                         + engine::kNoEntryChanged,
                     kAttention);
    }
}

void CORRIGIRHISTORICO(kit::WaitBox& box, const engine::Session& session, const YearAsker& askYear)
{
    // Without its match table the repair would walk the year and change nothing: the user
    // is told so before the year is asked.
    const HistMatchFile table = loadHistMatches(session);
    const QString name = QDir::toNativeSeparators(table.path);
    if (table.error || table.notAFile) {
        const QString reason =
            table.notAFile ? QStringLiteral("não é um arquivo comum") : systemReason(table.error);
        kit::MsgStop(QStringLiteral("Não foi possível ler a tabela de correspondência ") + name + QStringLiteral(" (")
                         + reason + QStringLiteral("); ") + engine::kNoEntryChanged,
                     kAttention);
        return;
    }
    if (table.rows.empty()) {
        kit::MsgStop(QStringLiteral("A tabela de correspondência ") + name
                         + QStringLiteral(" não tem nenhuma linha válida; ") + engine::kNoEntryChanged,
                     kAttention);
        return;
    }
    CORRIGIRHISTORICO(box, session, askYear, table.rows);
}

namespace {
// The routine's progress goes into the wait box it runs in: the menu item's, or its own
// when it is called without one.
void inWaitBox(const std::function<void(kit::WaitBox&)>& run)
{
    if (!kit::insideWaitBox()) {
        kit::MsgRun(kWait, QString(), run);
        return;
    }
    kit::WaitBox box(kWait);
    run(box);
}
} // namespace

void VERIFICARHISTORICO(const YearAsker& askYear)
{
    const engine::Session session = core::App::get().session();
    inWaitBox([&](kit::WaitBox& box) { VERIFICARHISTORICO(box, session, askYear); });
}

void CORRIGIRHISTORICO(const YearAsker& askYear)
{
    const engine::Session session = core::App::get().session();
    inWaitBox([&](kit::WaitBox& box) { CORRIGIRHISTORICO(box, session, askYear); });
}

void registerHistRepairOperations(const YearAsker& askYear)
{
    auto op = [askYear](void (*routine)(const YearAsker&)) {
        return [askYear, routine](const kit::OperationContext& ctx) {
            const QString number = ctx.args.value(0, QStringLiteral("01"));
            if (number.size() != 2 || !base::isDigits(number))
                return 2;
            core::App::reset();
            core::setDataRoot(ctx.root);
            core::selectCompany(number);
            int code = 0;
            try {
                routine(askYear);
            } catch (const core::ProgramExit& e) {
                code = e.code;
            }
            core::CLOSEALL();
            return code;
        };
    };
    kit::registerOperation(QStringLiteral("VERIFICARHISTORICO"), op(&VERIFICARHISTORICO));
    kit::registerOperation(QStringLiteral("CORRIGIRHISTORICO"), op(&CORRIGIRHISTORICO));
}

} // namespace pemk::registers
