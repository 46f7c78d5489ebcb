#include "exchange/entryimport.h"

#include "base/codepage.h"
#include "base/date.h"
#include "base/paths.h"
#include "base/settings.h"
#include "bookkeeping/period.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/coreoperations.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/entrybook.h"
#include "engine/recovery.h"
#include "engine/runguard.h"
#include "exchange/cashrestore.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace pemk::exchange {

namespace {

const QString kInformacao = QStringLiteral("Informação");
const QString kAtencao = QStringLiteral("Atenção");
const QString kInUse = QStringLiteral("Arquivo está em uso em modo exclusivo");

bool exists(const core::TableDef& def) { return xbase::Table::exists(core::tablePath(def)); }

const QString kNotDurable = QStringLiteral(
    "Não foi possível gravar os lançamentos no disco; eles voltarão ao estado anterior na próxima operação.");

// An interrupted run of the company is put back before anything else; false when it could
// not be (the notice was shown).
bool putBackFirst(const engine::Session& session)
{
    core::ScreenNotices notices;
    return engine::putBackInterrupted(session, notices);
}

void refuse(const QString& text)
{
    kit::toneOk();
    kit::MsgInfo(text, kInformacao);
    core::CLOSEALL();
}

// A month with its journal is posted: said so, every table closed. False when it is not.
bool refusedAsPosted(const engine::Period& period)
{
    if (!exists(core::DIAR(period.mmStd(), period.yyStd())))
        return false;
    refuse(QStringLiteral("Será necessário restaurar o mês"));
    return true;
}

// The period dialog in keying mode and the period checks shared by both routines;
// the month when it may take or lose imported lines.
std::optional<engine::Period> checkedPeriod(const QString& closedYearText)
{
    const auto period = bookkeeping::SPMESANO(u"G");
    if (!period)
        return std::nullopt;
    const std::string mm = period->mmStd(), yy = period->yyStd();
    const engine::Period previous = period->previous();
    if (!exists(core::LOTE(previous.mmStd(), previous.yyStd()))) {
        refuse(QStringLiteral("O mês anterior não foi digitado."));
        return std::nullopt;
    }
    if (!exists(core::LOTE(mm, yy))) {
        refuse(QStringLiteral("Lote não foi criado."));
        return std::nullopt;
    }
    if (refusedAsPosted(*period))
        return std::nullopt;
    if (exists(core::PLANOyy(yy))) {
        refuse(closedYearText);
        return std::nullopt;
    }
    return period;
}

// False when the month's index had to be rebuilt and could not be (said so).
bool checkEntryIndex(const engine::Period& period)
{
    if (!xbase::fileExists(core::indexPath(core::LOTE(period.mmStd(), period.yyStd()))))
        return core::CRIACDXLOT(period);
    return true;
}

std::string bytesAt(const QByteArray& rec, int from, int length)
{
    return rec.mid(from - 1, length).toStdString();
}

std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    return s.substr(i);
}

bool allDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A plain number: an optional sign, digits, optionally "." and more digits.
std::optional<base::Money> plainAmount(const std::string& text)
{
    const std::string t = trimmed(text);
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    const size_t dot = t.find('.', i);
    const std::string whole = t.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
    const std::string decimals = dot == std::string::npos ? std::string() : t.substr(dot + 1);
    if (!allDigits(whole) || (dot != std::string::npos && !allDigits(decimals)))
        return std::nullopt;
    return base::Money::fromFieldText(t);
}

// The file named in the dialog: a drive letter maps to its root, a relative name is
// taken from the data root `root`.
QString importPath(const QString& root, const QString& written)
{
    QString path = base::resolveDrivePath(written, base::Settings());
    if (path.isEmpty())
        return {};
    if (QFileInfo(path).isRelative())
        path = base::resolveCase(root + QLatin1Char('/') + path);
    return path;
}

// Reads the whole file through the file layer; the operating system's error code when it
// cannot be opened or read.
std::optional<QByteArray> readWhole(const QString& path, int& error)
{
    const int fd = xbase::os::openReadOnly(QFile::encodeName(path).toStdString());
    if (fd < 0) {
        error = errno ? errno : EIO;
        return std::nullopt;
    }
    QByteArray out;
    char buf[65536];
    for (;;) {
        const int64_t n = xbase::os::readAt(fd, buf, sizeof buf, uint64_t(out.size()));
        if (n < 0) {
            error = errno ? errno : EIO;
            xbase::os::closeFile(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<qsizetype>(n));
    }
    xbase::os::closeFile(fd);
    return out;
}

// The import's name dialog: the name typed, or nothing when cancelled.
std::optional<QString> askFileName(const QString& mm)
{
    QString name = (QStringLiteral("C:\\PASTA\\DLY037") + mm + QStringLiteral(".Bdd")).leftJustified(29, QLatin1Char(' '));
    kit::Dialog dlg(QStringLiteral("Importar Registros"), 330, 110);
    dlg.say(15, 10, QStringLiteral("Pasta e Nome da Origem 1ª"), 200, 14);
    dlg.get(35, 10, kit::bind(name, 29), QString(), 300, 18);
    dlg.okButton(70, 100);
    dlg.cancelButton(70, 170);
    if (dlg.exec() != kit::IdOk)
        return std::nullopt;
    return name;
}

} // namespace

ImportFile readImportFile(const QByteArray& bytes, const QString& month, int year)
{
    ImportFile out;
    // The file is read as UTF-8 when it reads whole so, else in the tables' code page; its
    // positions count characters (one byte each in the tables' code page).
    const QList<uint> text =
        base::fromUtf8OrCp1252(std::string_view(bytes.constData(), size_t(bytes.size()))).toUcs4();
    // Records follow one another with nothing between them; only the last may be short.
    // A text file's line end or end-of-file mark closing the file is no part of it: what
    // is left of a short last record is read as far as it goes, the rest taken as blanks.
    qsizetype size = text.size();
    const qsizetype fullRecords = size - size % kImportRecordLength;
    while (size > fullRecords && (text[size - 1] == '\r' || text[size - 1] == '\n' || text[size - 1] == 0x1a))
        --size;
    const int count = static_cast<int>((size + kImportRecordLength - 1) / kImportRecordLength);
    for (int n = 1; n <= count; ++n) {
        const qsizetype start = static_cast<qsizetype>(n - 1) * kImportRecordLength;
        const qsizetype length = std::min<qsizetype>(kImportRecordLength, size - start);
        const QString chars = QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData() + start), length);
        // Each character becomes one byte of the tables' code page (whether the code page
        // has it is checked for a record that is taken).
        QString units(length, Qt::Uninitialized);
        for (qsizetype i = 0; i < length; ++i) {
            const uint c = text[start + i];
            units[i] = c > 0xFFFF ? QChar(QChar::ReplacementCharacter) : QChar(char16_t(c));
        }
        const QByteArray rec =
            QByteArray::fromStdString(base::toCp1252(units)).leftJustified(kImportRecordLength, ' ');
        const auto broken = [&](const QString& why) {
            out.badRecord = n;
            out.why = why;
            out.records.clear();
            return out;
        };
        const std::string mm = bytesAt(rec, 5, 2);
        if (!allDigits(mm))
            return broken(QStringLiteral("mês ilegível"));
        if (QString::fromLatin1(mm) != month)
            continue;
        ImportRecord r;
        r.number = n;
        r.month = QString::fromLatin1(mm);
        const std::string yyyy = bytesAt(rec, 1, 4), dd = bytesAt(rec, 7, 2);
        if (allDigits(yyyy) && std::stoi(yyyy) != year)
            continue;  // the month of another year
        if (const QString lacking = base::firstNotInCp1252(chars); !lacking.isEmpty())
            return broken(QStringLiteral("caractere não suportado \"") + lacking + QStringLiteral("\""));
        const base::Date date = allDigits(yyyy) && allDigits(dd)
                                    ? base::Date(std::stoi(yyyy), std::stoi(mm), std::stoi(dd))
                                    : base::Date();
        if (date.isNull())
            return broken(QStringLiteral("data ilegível"));
        r.date = date.dtos();
        r.contad = bytesAt(rec, 14, 6);
        r.contac = bytesAt(rec, 31, 6);
        const std::string amountText = bytesAt(rec, 48, 14);
        const auto amount = plainAmount(amountText);
        if (!amount)
            return broken(QStringLiteral("valor ilegível"));
        if (amount->cents() < 0)
            return broken(QStringLiteral("valor negativo"));
        r.amount = *amount;
        r.comple = importedComplement(bytesAt(rec, 65, 50));
        out.records.push_back(std::move(r));
    }
    return out;
}

namespace {

// The import up to its lines made durable; true when they are. A file that cannot be
// written throws (xbase::IoError) once the entry file is put back from its copy.
bool importRecords(const engine::Session& session)
{
    const auto period = checkedPeriod(QStringLiteral(
        "Atenção o ano ,já foi finalizado, se você deseja alterar e necessário restaurar o encerramento do ano."));
    if (!period)
        return false;
    const core::TableDef loteDef = core::LOTE(period->mmStd(), period->yyStd());
    const QString mm = period->mm();
    const auto typed = askFileName(mm);
    if (!typed) {
        core::CLOSEALL();
        return false;
    }
    const QString written = typed->trimmed();
    const QString path = importPath(session.root, written);
    if (written.isEmpty() || path.isEmpty() || !QFileInfo(path).isFile()) {
        kit::MsgInfo(QStringLiteral("Não existe arquivo a ser importado em ") + *typed + QStringLiteral("."), kInformacao);
        core::CLOSEALL();
        return false;
    }
    if (!putBackFirst(session) || !checkEntryIndex(*period)) {
        core::CLOSEALL();
        return false;
    }
    core::CLOSEALL();
    core::setSharedOpens();
    // Declared before the tables, so that they are closed before a put-back.
    std::optional<engine::Recovery> recovery;
    core::TablePtr con = core::USE(core::CONTROLE(), false);
    core::TablePtr plano = con ? core::USE(core::PLANO(), false) : nullptr;
    core::TablePtr histor = plano ? core::USE(core::HISTOR(), false) : nullptr;
    // The entry file is held exclusively for the whole import: no other station keys beside
    // it, so nothing keyed elsewhere can be taken away when an import stopped half-way is put back.
    core::TablePtr lote = histor ? core::USE(loteDef, true) : nullptr;
    if (!lote) {
        kit::MsgInfo(kInUse, kInformacao);
        core::CLOSEALL();
        return false;
    }
    // Posted at another station since the period checks? The posting holds the entry file
    // exclusively until its journal has its name: with the file open here, the journal is
    // either there or cannot come while it stays open.
    if (refusedAsPosted(*period))
        return false;
    engine::EntryBook book(*lote);

    const QString opened = written.left(30);
    int error = 0;
    const auto bytes = readWhole(importPath(session.root, opened), error);
    if (!bytes) {
        // A file that cannot be opened or read is a failure, told as every other one.
        kit::MsgStop(QStringLiteral("problema na abertura de ") + opened + QStringLiteral(" erro ") +
                         QString::number(error).rightJustified(5, QLatin1Char(' ')),
                     kAtencao);
        core::CLOSEALL();
        return false;
    }
    // Every record of the month is read before the first line goes in.
    const ImportFile file = readImportFile(*bytes, mm, base::Date::fullYear(period->year()));
    if (!file.ok()) {
        kit::MsgAlert(QStringLiteral("Registro Nº ") + QString::number(file.badRecord) + QStringLiteral(" de ") + opened +
                          QStringLiteral(": ") + file.why + QStringLiteral(". Nenhum registro foi importado."),
                      kAtencao);
        core::CLOSEALL();
        return false;
    }
    // The month's entry file is copied before its first line goes in: an import stopped
    // half-way (killed, the machine switched off) is put back whole by the next run.
    recovery.emplace(session.companyPath().toStdString());
    if (!recovery->willChange(lote->path())) {
        kit::MsgStop(engine::unrecordedText(recovery->error(), engine::kNoEntryChanged), kAtencao);
        core::CLOSEALL();
        return false;
    }
    plano->setOrder(std::string_view("plano2"));
    for (const ImportRecord& r : file.records) {
        const std::string account = trimmed(r.contac).empty() ? r.contad : r.contac;
        if (trimmed(account).empty() || !plano->seek(account)) {
            kit::MsgAlert(QStringLiteral("Atenção Código Reduzido Nº:") + QString::fromLatin1(account) +
                              QStringLiteral(", Não foi localizado"),
                          kAtencao);
            continue;
        }
        // Numbered when it is appended, after the last line then (a line keyed elsewhere
        // meanwhile included).
        engine::EntryLine line;
        line.date = r.date;
        line.debit = engine::textFromDisk(r.contad);
        line.credit = engine::textFromDisk(r.contac);
        line.debitAmount = trimmed(r.contad).empty() ? base::Money() : r.amount;
        line.creditAmount = trimmed(r.contac).empty() ? base::Money() : r.amount;
        line.histor = QStringLiteral("025");
        line.complement = engine::textFromDisk(r.comple);
        if (!book.addNumbered(line)) {
            kit::MsgStop(QStringLiteral("Lote bloqueado na rede. Importação interrompida no registro Nº ") +
                             QString::number(r.number) + QStringLiteral("."),
                         kAtencao);
            core::CLOSEALL();
            recovery->commit();  // the lines imported until then stay, as told
            return false;
        }
        engine::Recovery::at("imported");
    }
    // Closing writes what is buffered and clears the index's mark of a change in progress;
    // an index left marked is the trace of a last write that failed.
    lote->close();
    core::CLOSEALL();
    if (!recovery->indexesClear())
        throw xbase::IoError("cannot write " + recovery->files().front(), xbase::os::lastError());
    if (!recovery->commit())
        throw xbase::IoError("cannot flush " + recovery->files().front(), recovery->error());
    return true;
}

} // namespace

void IMPOR0011()
{
    const engine::Session session = core::App::get().session();
    try {
        if (!importRecords(session))
            return;
    } catch (const xbase::IoError& e) {
        core::CLOSEALL();
        kit::MsgStop(engine::notWrittenText(e.error(), engine::kNoEntryChanged), kAtencao);
        return;
    }
    // The lines are in the entry file from here on: a rebuild of the data root's index files
    // that fails says so itself, and the import is still told as done (told otherwise, the
    // user would import the file again and have every line twice).
    core::CRIACDX();
    kit::MsgInfo(QStringLiteral("Importação de registros efetuada com sucesso"), kInformacao);
}

void IMPOE0011()
{
    const engine::Session session = core::App::get().session();
    const auto period = checkedPeriod(QStringLiteral(
        "Atenção o ano, já foi finalizado, se você deseja alterar e necessário restaurar o encerramento do ano."));
    if (!period)
        return;
    const core::TableDef loteDef = core::LOTE(period->mmStd(), period->yyStd());
    base::Date from, to;
    if (!askDateRange(QStringLiteral("Excluir Importação"), from, to)) {
        core::CLOSEALL();
        return;
    }
    if (!putBackFirst(session) || !checkEntryIndex(*period)) {
        core::CLOSEALL();
        return;
    }
    core::CLOSEALL();
    core::setSharedOpens();
    std::optional<engine::Recovery> recovery;
    // Held exclusively for the whole deletion, as the import holds it.
    core::TablePtr lote = core::USE(loteDef, true);
    if (!lote) {
        kit::MsgInfo(kInUse, kInformacao);
        core::CLOSEALL();
        return;
    }
    // Posted at another station since the period checks? The posting holds the entry file
    // exclusively until its journal has its name: with the file open here, the journal is
    // either there or cannot come while it stays open.
    if (refusedAsPosted(*period))
        return;
    recovery.emplace(session.companyPath().toStdString());
    if (!recovery->willChange(lote->path())) {
        kit::MsgStop(engine::unrecordedText(recovery->error(), engine::kNoEntryChanged), kAtencao);
        core::CLOSEALL();
        return;
    }
    {
        core::ScreenNotices notices;
        engine::EntryBook(*lote).removeImported(from.dtos(), to.dtos(), notices);
    }
    lote.reset();
    core::CLOSEALL();
    if (!recovery->commit()) {
        kit::MsgStop(kNotDurable, kAtencao);
        return;
    }
    kit::MsgInfo(QStringLiteral("Exclusão de importação executada com sucesso"), kInformacao);
}

void registerEntryImportOperations()
{
    const auto op = [](void (*routine)()) {
        return [routine](const kit::OperationContext& ctx) {
            core::selectCompanyFromArgs(ctx);
            int code = 0;
            try {
                routine();
            } catch (const core::ProgramExit& e) {
                code = e.code;
            }
            core::CLOSEALL();
            return code;
        };
    };
    kit::registerOperation(QStringLiteral("IMPOR0011"), op(&IMPOR0011));
    kit::registerOperation(QStringLiteral("IMPOE0011"), op(&IMPOE0011));
}

} // namespace pemk::exchange
