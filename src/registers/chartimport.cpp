#include "registers/chartimport.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/chartbook.h"
#include "engine/records.h"
#include "engine/recovery.h"
#include "engine/runguard.h"
#include "kit/backend.h"
#include "kit/messages.h"
#include "registers/registerscreen.h"
#include "xbase/osfile.h"
#include "xbase/table.h"

#include <QFile>

#include <optional>

namespace pemk::registers {

namespace {

const QString kInfo = QStringLiteral("Informação");
// A file that cannot be read or written is a failure, told as every run tells one.
const QString kAttention = QStringLiteral("Atenção");

enum class Kind { Ecd, Ecf, Chart };

struct Column {
    int piece;         // 1-based piece of the line
    const char* field;
    bool date = false;
};

// The referential charts' code and name fields.
using engine::RefChart;
const char* const kRefCode = engine::fieldName(engine::RefChart::P_CODCTA);
const char* const kRefName = engine::fieldName(engine::RefChart::P_NOME);

struct ImportDef {
    QString question;
    const core::TableDef& (*table)();
    char delimiter;
    bool emptyFirst;
    const char* header;  // first piece (trimmed) of a line that is skipped
    std::vector<Column> columns;
};

const ImportDef& def(Kind k)
{
    static const ImportDef ecd{QStringLiteral("Deseja Importar o Plano de Contas Referêncial ?"),
                               &core::PLANOREF,
                               ';',
                               true,
                               "versao=3.0",
                               {{1, kRefCode},
                                {2, kRefName},
                                {3, engine::fieldName(RefChart::DATAINI), true},
                                {4, engine::fieldName(RefChart::DATAFIM), true},
                                {5, engine::fieldName(RefChart::TIPOCON)}}};
    static const ImportDef ecf{QStringLiteral("Deseja Importar o Plano de Contas ECF ?"),
                               &core::PLANOECF,
                               '|',
                               false,
                               "CODIGO",
                               {{1, kRefCode},
                                {2, kRefName},
                                {3, engine::fieldName(RefChart::DATAINI), true},
                                {4, engine::fieldName(RefChart::DATAFIM), true},
                                {6, engine::fieldName(RefChart::TIPOCON)},
                                {9, engine::fieldName(engine::EcfChart::NATUREZ)}}};
    // The company's chart: its columns and writes are the engine's (a header line starts
    // with the name of the first column).
    static const ImportDef chart{QStringLiteral("Deseja Importar o Plano de Contas ?"), &core::PLANO, ';', true,
                                 engine::fieldName(engine::Chart::P_CODCTA), {}};
    return k == Kind::Ecd ? ecd : k == Kind::Ecf ? ecf : chart;
}

std::string trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t'))
        --b;
    return s.substr(a, b - a);
}

void setWait(const QString& text) { kit::backend().setWaitText(text); }

// A code as the imports take it: digits only in the company's chart; groups of digits
// joined by dots in the referential charts ("1.01.02"). Blanks around it are allowed.
bool validCode(const std::string& piece, bool dotted, int width)
{
    const std::string code = trimmed(piece);
    if (code.empty() || int(code.size()) > width)
        return false;
    char previous = '.';
    for (char c : code) {
        if (c == '.') {
            if (!dotted || previous == '.')
                return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
        previous = c;
    }
    return previous != '.';
}

bool runImport(const engine::Session& session, Kind kind)
{
    const ImportDef& d = def(kind);
    core::CLOSEALL();
    if (!kit::MsgYesNo(d.question))
        return true;
    // An interrupted run is put back first; this one keeps a copy of the table it changes
    // (declared before the table, so that the table is closed before a put-back).
    {
        core::ScreenNotices notices;
        if (!engine::putBackInterrupted(session, notices))
            return true;
    }
    std::optional<engine::Recovery> recovery;
    core::TablePtr target = core::USE(d.table(), false);
    if (!target) {
        kit::MsgInfo(kInUseExclusive, kInfo);
        core::CLOSEALL();
        return true;
    }
    xbase::Table& t = *target;
    const std::optional<QString> file =
        kit::chooseFile(QStringLiteral("Selecionar o TXT"), QStringLiteral("contasref-SRF.txt"));
    if (!file) {
        target.reset();
        core::CLOSEALL();
        return true;
    }
    QFile in(*file);
    if (!in.open(QIODevice::ReadOnly)) {
        kit::MsgStop(kImportUnreadable, kAttention);
        target.reset();
        core::CLOSEALL();
        return true;
    }
    const QByteArray bytes = in.readAll();
    const bool readOk = in.error() == QFileDevice::NoError;
    in.close();
    if (!readOk) {
        kit::MsgStop(kImportUnreadable, kAttention);
        target.reset();
        core::CLOSEALL();
        return true;
    }
    // The whole file is read and checked before the chart changes: a line whose code is
    // no code, or a file without a line to import, leaves the chart as it was.
    const bool dotted = kind != Kind::Chart;
    const bool chart = kind == Kind::Chart;
    const int codeWidth = chart ? engine::Record<engine::Chart>(t).width(engine::Chart::P_CODCTA)
                                : t.field(engine::fieldName(engine::Chart::P_CODCTA)).length;
    std::vector<std::vector<std::string>> rows;
    for (const auto& [number, line] : numberedImportLines(bytes)) {
        std::vector<std::string> pieces = splitImportLine(line, d.delimiter);
        if (trimmed(pieces.front()) == d.header)
            continue;
        const bool reducedOk = kind != Kind::Chart || pieces.size() < 2 || trimmed(pieces[1]).empty()
                               || validCode(pieces[1], false, engine::Record<engine::Chart>(t).width(engine::Chart::P_CODIGO));
        if (!validCode(pieces.front(), dotted, codeWidth) || !reducedOk) {
            kit::MsgStop(kImportBadCode.arg(number), kInfo);
            target.reset();
            core::CLOSEALL();
            return true;
        }
        rows.push_back(std::move(pieces));
    }
    if (rows.empty()) {
        kit::MsgStop(kImportNoLines, kInfo);
        target.reset();
        core::CLOSEALL();
        return true;
    }
    // All or nothing: the table is held whole for the run, so that no row another station
    // keeps locked stays behind and no append is refused half-way.
    if (!t.lockFile()) {
        kit::MsgStop(kImportInUse, kInfo);
        target.reset();
        core::CLOSEALL();
        return true;
    }
    const std::string tablePath = t.path();
    recovery.emplace(QFile::encodeName(core::tableFolder(d.table())).toStdString());
    if (!recovery->willChange(tablePath)) {
        kit::MsgStop(engine::unrecordedText(recovery->error(), kImportNotRecorded), kAttention);
        target.reset();
        core::CLOSEALL();
        return true;
    }

    kit::WaitDialogLook look;
    look.title = QStringLiteral("Processamento...");
    look.text = QStringLiteral("Inicio Importação");
    look.bitmap = QStringLiteral("RES_aguarde");
    look.framed = true;
    look.group = QStringLiteral("Aguarde Processando...");
    look.textFont = QStringLiteral("Lucida Console");
    kit::WaitDialog wait(look);

    if (chart) {
        engine::deleteAllAccounts(t, [](const QString& code) { setWait(QStringLiteral("Excluindo:") + code); });
        engine::Recovery::at("emptied");
    } else if (d.emptyFirst) {
        t.setOrder(1);
        std::vector<uint32_t> recnos;
        for (t.goTop(); !t.eof(); t.skip())
            recnos.push_back(t.recNo());
        for (uint32_t r : recnos) {
            t.goTo(r);
            if (t.isDeleted())
                continue;
            setWait(QStringLiteral("Excluindo:") + core::fieldText(t, kRefCode));
            t.deleteRecord();
            t.commit();
        }
        engine::Recovery::at("emptied");
    }

    for (const std::vector<std::string>& pieces : rows) {
        const auto refused = [&t] {
            return xbase::XbaseError("cannot append to " + t.path() + " while holding its file lock");
        };
        if (chart) {
            if (!engine::appendImportedAccount(t, pieces))
                throw refused();
            setWait(QStringLiteral("Importando:") + engine::Record<engine::Chart>(t).text(engine::Chart::P_NOME));
            continue;
        }
        if (!core::appendRecord(t))
            throw refused();
        for (const Column& c : d.columns) {
            const std::string v = size_t(c.piece) <= pieces.size() ? pieces[size_t(c.piece - 1)] : std::string();
            if (c.date)
                t.setDate(c.field, importDate(v));
            else
                t.setStr(c.field, v);
        }
        t.commit();
        setWait(QStringLiteral("Importando:") + core::fieldText(t, kRefName));
    }
    t.unlock();
    // Closing writes what is buffered and clears the index's mark of a change in progress.
    t.close();
    target.reset();
    core::CLOSEALL();
    // An index left marked is the trace of a last write that failed; a table that cannot be
    // flushed is no import either. The copy puts the table back on the way out.
    if (!recovery->indexesClear())
        throw xbase::IoError("cannot write " + tablePath, xbase::os::lastError());
    if (!recovery->commit())
        throw xbase::IoError("cannot flush " + tablePath, recovery->error());
    wait.hide();
    kit::MsgInfo(kImportDone, kImportDoneTitle);
    return true;
}

// The import, told as not made when a file cannot be written (a full disk, an I/O error):
// the table was put back from its copy.
bool importTold(const engine::Session& session, Kind kind)
{
    try {
        return runImport(session, kind);
    } catch (const xbase::IoError& e) {
        core::CLOSEALL();
        kit::MsgStop(engine::notWrittenText(e.error(), kImportNothingDone), kAttention);
        return true;
    }
}

} // namespace

std::vector<std::string> splitImportLine(const std::string& line, char delimiter)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t at = line.find(delimiter, from);
        if (at == std::string::npos) {
            out.push_back(line.substr(from));
            return out;
        }
        out.push_back(line.substr(from, at - from));
        from = at + 1;
    }
}

std::vector<std::pair<int, std::string>> numberedImportLines(const QByteArray& bytes)
{
    std::vector<std::pair<int, std::string>> out;
    const std::string all = bytes.toStdString();
    size_t from = 0;
    int number = 0;
    while (from < all.size()) {
        ++number;
        size_t at = all.find('\n', from);
        const size_t end = at == std::string::npos ? all.size() : at;
        std::string line = all.substr(from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t\x1a") != std::string::npos)
            out.emplace_back(number, std::move(line));
        from = end + 1;
    }
    return out;
}

std::vector<std::string> importLines(const QByteArray& bytes)
{
    std::vector<std::string> out;
    for (auto& [number, line] : numberedImportLines(bytes))
        out.push_back(std::move(line));
    return out;
}

std::string importDate(const std::string& s)
{
    if (s.size() < 8)
        return {};
    for (int i = 0; i < 8; ++i)
        if (s[size_t(i)] < '0' || s[size_t(i)] > '9')
            return {};
    const int day = std::stoi(s.substr(0, 2));
    const int month = std::stoi(s.substr(2, 2));
    const int year = std::stoi(s.substr(4, 4));
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return {};
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = month == 2 && leap ? 29 : days[month - 1];
    if (day > last)
        return {};
    return s.substr(4, 4) + s.substr(2, 2) + s.substr(0, 2);
}

bool IMPORTARPLANOREFERENCIAL() { return importTold(core::App::get().session(), Kind::Ecd); }
bool IMPORTARPLANOREFERENCIALECF() { return importTold(core::App::get().session(), Kind::Ecf); }
bool IMPORTARPLANODECONTAS() { return importTold(core::App::get().session(), Kind::Chart); }

} // namespace pemk::registers
