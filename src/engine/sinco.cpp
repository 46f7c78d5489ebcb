/*
 * Exports a closed year's books as seven fixed-width text files, written with CRLF line ends.
 * prepare checks beforehand that the year's chart archive, the standard texts and the year's
 * control table exist, are indexed and can be opened. exportSinco runs a Writer, which does the
 * following in order: it requires all twelve monthly journals, settles hand-overs left by an
 * earlier run, opens the tables and loads the chart into memory. It then writes each file into its
 * own temporary through FileHandover and, only when all seven are complete, moves them into place
 * as one set with handOverSet. Any refusal stops the run with a single notice and an empty Result.
 */
#include "engine/sinco.h"

#include "base/date.h"
#include "base/money.h"
#include "engine/accountmask.h"
#include "engine/filehandover.h"
#include "engine/monthrun.h"
#include "engine/records.h"
#include "engine/schema.h"
#include "engine/spedline.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace pemk::engine::sinco {

namespace {

using base::Money;
using xbase::OpenMode;
using xbase::Table;
using TablePtr = std::unique_ptr<Table>;

const QString kInUse = QStringLiteral("Arquivo está em uso em modo exclusivo");
const QString kInfo = QStringLiteral("Informação");
const QString kAttention = QStringLiteral("Atenção");

// The text and title of a refused run; tell chooses alert or information by the title.
struct Refusal {
    QString text, title;
};

// A refusal as its notice: an alert under "Atenção", an information otherwise.
void tell(Notices& notices, const Refusal& r)
{
    if (r.title == kAttention)
        notices.alert(r.text, r.title);
    else
        notices.info(r.text, r.title);
}

// Two-digit month, for example 3 gives "03".
std::string month(int m)
{
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02d", m);
    return buf;
}

// A null result counts as "in use" for the callers. openIndexed also catches the ReadFailed this
// open may throw.
TablePtr openShared(const std::string& path)
{
    auto r = Table::open(path, OpenMode::Shared);
    return std::move(r.table);
}

// A table the export seeks in, open shared with its index; null with the refusal when it
// cannot be: "in use" only when another station holds it.
std::optional<Refusal> openIndexed(const std::string& path, TablePtr& table)
{
    try {
        table = openShared(path);
    } catch (const xbase::ReadFailed& e) {
        // When the exception names no file, the message reports the table's index path.
        return Refusal{unreadFileRefusal(e.file().empty() ? Table::indexPath(path) : e.file(), e.error()), kAttention};
    }
    if (table && table->hasIndex())
        return std::nullopt;
    // A table that opened but has no index gets its own message. A failed open is reported as "in
    // use". In either case the table is reset, so the caller never keeps a half-usable handle.
    const QString unopened = table ? unopenedIndexRefusal(path) : QString();
    table.reset();
    if (!unopened.isEmpty())
        return Refusal{unopened, kAttention};
    return Refusal{kInUse, kInfo};
}

// ---- fixed-width fields ----

// Control characters would break a fixed-width record: they are written as blanks.
std::string clean(std::string s)
{
    // Bytes 0x00 to 0x1F and 0x7F are replaced with blanks; bytes above 0x7F are kept as they are.
    for (char& c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return s;
}

// Only blanks are trimmed. An all-blank or empty input gives an empty string.
std::string trimmed(std::string_view s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string rtrimmed(std::string_view s)
{
    const auto e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

// PADT: cut to the width or padded on the right with blanks.
std::string padt(std::string_view s, size_t width)
{
    // For example, padt("ABC", 5) gives "ABC  ", and padt("ABCDEF", 5) gives "ABCDE".
    std::string out(s.substr(0, std::min(s.size(), width)));
    out.resize(width, ' ');
    return out;
}

// An amount wider than its field: the run stops rather than write a cut figure.
struct TooWide {
    Money amount;
    std::string account;
};

// 17 digits without sign: 15 integer digits then 2 decimals.
std::string amount(Money m, const std::string& account)
{
    const std::int64_t cents = m.cents();
    // The magnitude is taken through unsigned negation, so even the most negative int64 value does
    // not overflow. The sign is written separately by the callers where the layout has a D or C
    // flag.
    const unsigned long long v = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents)
                                           : static_cast<unsigned long long>(cents);
    if (v > 99999999999999999ULL)
        throw TooWide{m, account};
    char buf[32];
    // For example, 1234.56 is 123456 cents and is written as "00000000000123456".
    std::snprintf(buf, sizeof buf, "%017llu", v);
    return buf;
}

// "yyyymmdd" as "ddmmyyyy".
std::string ddmmyyyy(const std::string& yyyymmdd)
{
    // Any other length gives eight blanks, so the record keeps its width. For example, "20240315"
    // gives "15032024".
    if (yyyymmdd.size() != 8)
        return std::string(8, ' ');
    return yyyymmdd.substr(6, 2) + yyyymmdd.substr(4, 2) + yyyymmdd.substr(0, 4);
}

// One output file: a unique temporary in the target folder until it is put in place.
struct OutFile {
    QString finalPath;
    QString formerName;
    std::unique_ptr<FileHandover> tmp;
    std::string buffer;

    bool open(const QString& folder, const QString& name)
    {
        // A null return from FileHandover::begin makes open fail, and run refuses the export.
        tmp = FileHandover::begin(folder, name, nullptr);
        return tmp != nullptr;
    }
    void line(const std::string& record)
    {
        buffer += record;
        buffer += "\r\n";
        // Lines are collected in memory and written in chunks once the buffer passes 64 KiB.
        if (buffer.size() > (1u << 16))
            flush();
    }
    bool flush()
    {
        // The buffer is cleared even when the write fails; the false result reaches run through
        // finish.
        const bool ok = tmp->write(buffer.data(), buffer.size());
        buffer.clear();
        return ok;
    }
    // The whole file on the disk under its temporary name.
    bool finish() { return flush() && tmp->finish(); }
};

// One chart row as loaded by openTables. The balance for month m and kind k is at
// fields[(m-1)*4+k].
struct Account {
    std::string codcta;  // P_CODCTA as stored (15)
    std::string codigo;  // P_CODIGO as stored (6)
    std::string grau;
    std::string nome;    // P_NOME as stored
    std::array<Money, 48> fields{};  // P01SI .. P12SF
};

// Holds the Session and the Notices by reference, so both must outlive the Writer. openTables must
// run before the file writers, because they read accounts_, mask_, chartRec_ and historRec_.
class Writer {
public:
    Writer(const Session& session, const QString& yy, const QString& targetFolder, Notices& notices)
        : session_(session), yy_(yy.toStdString()), yyText_(yy), targetFolder_(targetFolder), notices_(notices) {}

    std::optional<Refusal> run(Result& done);

private:
    std::optional<Refusal> openTables();
    void chartFiles(OutFile& f1, OutFile& f2, OutFile& f3);
    std::optional<Refusal> journalFile(OutFile& out, bool auxiliary);
    void balanceFiles(OutFile& f6, OutFile& f7);
    std::string standardText(const std::string& code);
    // For example, yy "24" gives "01012024"; the century is always 20.
    std::string dayOne() const { return "010120" + yy_; }
    std::string journalPath(int m) const { return session_.tablePath(DIAR(month(m), yy_)); }

    const Session& session_;
    std::string yy_;
    QString yyText_;
    QString targetFolder_;
    Notices& notices_;
    Mask mask_;
    TablePtr chart_, control_, histor_;
    std::optional<ChartRecord> chartRec_;
    std::optional<HistorRecord> historRec_;
    std::vector<Account> accounts_;  // classified-code order
};

std::optional<Refusal> Writer::openTables()
{
    // HISTOR is opened first, then PLANOyy, then CONTROyy; the first refusal ends the run.
    if (auto refused = openIndexed(session_.tablePath(HISTOR()), histor_))
        return refused;
    if (auto refused = openIndexed(session_.tablePath(PLANOyy(yy_)), chart_))
        return refused;
    control_ = openShared(session_.tablePath(CONTROyy(yy_)));
    if (!control_)
        return Refusal{kInUse, kInfo};
    control_->goTop();
    // The mask is read from the first control record. When the control table is empty, mask_ keeps
    // its default values.
    if (!control_->eof()) {
        const ControlRecord ctl(*control_);
        mask_.ndi = static_cast<int>(ctl.integer(Control::C_NDI));
        mask_.graus = ctl.raw(Control::C_GRAUS);
    }
    // The record views stay bound to their tables, so pr reflects the current row after each goTop
    // and skip.
    chartRec_.emplace(*chart_);
    historRec_.emplace(*histor_);
    const ChartRecord& pr = *chartRec_;
    // Accounts are loaded in classified-code order. The chart is then switched to "plano2", so
    // that journalFile can seek by P_CODIGO, and HISTOR to "histori1" for standardText.
    chart_->setOrder("plano3");
    for (chart_->goTop(); !chart_->eof(); chart_->skip()) {
        Account a;
        a.codcta = pr.raw(Chart::P_CODCTA);
        a.codigo = pr.raw(Chart::P_CODIGO);
        a.grau = pr.raw(Chart::P_GRAU);
        a.nome = clean(pr.raw(Chart::P_NOME));
        for (int m = 1; m <= 12; ++m)
            for (Balance k : {Balance::SI, Balance::DE, Balance::CR, Balance::SF})
                a.fields[size_t((m - 1) * 4 + int(k))] = pr.balance(m, k);
        accounts_.push_back(std::move(a));
    }
    chart_->setOrder("plano2");
    histor_->setOrder("histori1");
    return std::nullopt;
}

void Writer::chartFiles(OutFile& f1, OutFile& f2, OutFile& f3)
{
    for (const Account& a : accounts_) {
        const bool analytic = a.grau == "4";
        // Grade "4" accounts are analytic and grade "0" accounts have no parent. The parent code
        // comes from parentCode with the company's mask.
        const std::string parent = a.grau == "0" ? std::string() : parentCode(a.codcta, mask_);
        // A 110-character record: date (8), code (28), A or S (1), parent (28), name (45).
        f1.line(dayOne() + padt(a.codcta, 28) + (analytic ? "A" : "S") + padt(parent, 28) + padt(a.nome, 45));
        if (analytic)
            f2.line(dayOne() + padt(rtrimmed(a.codcta) + a.codigo, 28) + "A" + padt(a.codcta, 28) + padt(a.nome, 45));
        if (a.grau == "0")
            f3.line(dayOne() + padt(a.codcta.substr(0, 1), 28) + padt(a.nome, 45));
    }
}

std::string Writer::standardText(const std::string& code)
{
    std::string text;
    // A found record must also carry exactly the code asked for. A missing record or a blank
    // description gives "Diversos".
    if (histor_->seek(code) && historRec_->raw(Histor::H_CODIGO) == code)
        text = trimmed(clean(historRec_->raw(Histor::H_DESCRI)));
    return text.empty() ? std::string("Diversos") : text;
}

std::optional<Refusal> Writer::journalFile(OutFile& out, bool auxiliary)
{
    const ChartRecord& pr = *chartRec_;
    // The chart and the standard texts are looked up for every line: each read under one
    // lock for the whole file, its index pages kept.
    const auto chartPass = chart_->readPass();
    const auto historPass = histor_->readPass();
    for (int m = 1; m <= 12; ++m) {
        const std::string path = journalPath(m);
        // Each month's index is read or rebuilt before the journal is opened. Another station
        // holding the journal gives "in use"; any other failure to rebuild refuses with the
        // rebuild's own text.
        const IndexRebuildResult made = readIndexAt(path, DIAR(month(m), yy_));
        if (made.outcome == IndexRebuild::InUse)
            return Refusal{kInUse, kInfo};
        if (made.outcome != IndexRebuild::Done)
            return Refusal{indexRebuildText(made), QStringLiteral("Atenção")};
        TablePtr diar;
        if (auto refused = openIndexed(path, diar))
            return refused;
        const JournalRecord jr(*diar);
        diar->setOrder("diario1");
        const auto pass = diar->readPass();
        // Numbering restarts at 1 for each month.
        long sequence = 0;
        for (diar->goTop(); !diar->eof(); diar->skip()) {
            const std::string codcta = jr.raw(Journal::CODCTA);
            const std::string contas = jr.raw(Journal::CONTAS);
            const std::string contra = jr.raw(Journal::CONTRA);
            const std::string date = jr.dtos(Journal::DATADI);
            if (!auxiliary) {
                // A line whose account is not in the chart has no code the file may carry.
                if (!chart_->seek(contas) || pr.raw(Chart::P_CODIGO) != contas)
                    return Refusal{unknownAccountRefusal(contas, jr.raw(Journal::LANCAM),
                                                         QString::fromStdString(month(m)))
                                       + QStringLiteral(" , nenhum arquivo foi gerado"),
                                   kAttention};
                const std::string planCode = pr.raw(Chart::P_CODCTA);
                if (rtrimmed(planCode) != rtrimmed(codcta)) {
                    const QString day = base::Date::fromDtos(date).dtoc();
                    notices_.alert(QStringLiteral("Atenção o codigo da Conta contábil não e igual ao codigo da conta do "
                                                  "plano de Contas ")
                                       + QString::fromLatin1(codcta.c_str()) + QStringLiteral(" e plano ")
                                       + QString::fromLatin1(planCode.c_str()) + QStringLiteral(" Dia:") + day,
                                   kAttention);
                }
            }
            std::string other;
            // A blank or unknown contra account leaves this field blank.
            if (!trimmed(contra).empty() && chart_->seek(contra) && pr.raw(Chart::P_CODIGO) == contra)
                other = auxiliary ? rtrimmed(pr.raw(Chart::P_CODCTA)) + pr.raw(Chart::P_CODIGO)
                                  : pr.raw(Chart::P_CODCTA);
            const Money debit = jr.money(Journal::VALORD);
            const Money credit = jr.money(Journal::VALORC);
            // A non-zero debit gives "D" with the debit amount, otherwise a non-zero credit gives
            // "C" with the credit amount. When both are zero the line carries "D" and zeros.
            const char* side = !debit.isZero() ? "D" : !credit.isZero() ? "C" : "D";
            char numbers[32];
            // The entry number, then the line's position in the month, each as 12 digits. For
            // example, entry "57" on the third line gives "000000000057000000000003"; a
            // non-numeric entry number gives zeros.
            std::snprintf(numbers, sizeof numbers, "%012lld%012ld",
                          static_cast<long long>(std::atoll(trimmed(jr.raw(Journal::LANCAM)).c_str())), ++sequence);
            const std::string text = standardText(jr.raw(Journal::HISTOR)) + " " + trimmed(clean(jr.raw(Journal::COMPLE)));
            // A 284-character record: date, account, first character of the account, contra
            // account, amount, side, numbers, text.
            out.line(ddmmyyyy(date) + padt(auxiliary ? rtrimmed(codcta) + contas : codcta, 28)
                     + padt(codcta.substr(0, 1), 28) + padt(other, 28)
                     + amount(!debit.isZero() ? debit : credit, codcta) + side + numbers + padt(text, 150));
        }
    }
    return std::nullopt;
}

void Writer::balanceFiles(OutFile& f6, OutFile& f7)
{
    for (int m = 1; m <= 12; ++m) {
        const std::string date = "01" + month(m) + "20" + yy_;
        for (const Account& a : accounts_) {
            // Only analytic accounts whose four figures for the month are not all zero are
            // written.
            if (a.grau != "4")
                continue;
            const size_t at = size_t((m - 1) * 4);
            const Money si = a.fields[at], de = a.fields[at + 1], cr = a.fields[at + 2], sf = a.fields[at + 3];
            if (si.isZero() && de.isZero() && cr.isZero() && sf.isZero())
                continue;
            // The opening and closing balances carry "C" when negative and "D" otherwise. Debits
            // and credits are written without a sign.
            const std::string figures = amount(si, a.codcta) + (si.cents() < 0 ? "C" : "D") + amount(de, a.codcta)
                                        + amount(cr, a.codcta) + amount(sf, a.codcta) + (sf.cents() < 0 ? "C" : "D");
            f6.line(date + padt(a.codcta, 28) + figures);
            // This file's key trims both parts, whereas the auxiliary chart keeps P_CODIGO as
            // stored.
            f7.line(date + padt(rtrimmed(a.codcta) + rtrimmed(a.codigo), 28) + figures);
        }
    }
}

std::optional<Refusal> Writer::run(Result& done)
{
    for (int m = 1; m <= 12; ++m) {
        // Every month is checked before the target folder is touched, so a missing month leaves
        // the disk unchanged.
        if (!Table::exists(journalPath(m)))
            return Refusal{QStringLiteral("O Mês ") + QString::fromStdString(month(m)) + QStringLiteral(",do ano")
                               + yyText_ + QStringLiteral(", não foi processado ainda por isso não pode ser gerado arquivo"),
                           QStringLiteral("Informação Validação")};
    }
    const QString folder = QDir::cleanPath(targetFolder_);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return Refusal{QStringLiteral("Não foi possível criar a pasta ") + folder, kAttention};
    // A set an earlier export left half in place (it was stopped between its renames) is
    // put back whole, or finished, before anything else.
    if (!settleHandOvers(folder))
        return Refusal{QStringLiteral("Não foi possível gravar na pasta ") + folder, kAttention};
    if (auto refused = openTables())
        return refused;

    const QStringList names = fileNames(yyText_);
    // Indexed in step with fileNames, and passed to handOverSet together with the moves.
    static const char* former[] = {"plano", "planoa", "centro", "DIARIO", "DIAR_A", "Saldos", "Sald_A"};
    std::array<OutFile, 7> files;
    for (size_t i = 0; i < files.size(); ++i) {
        files[i].finalPath = folder + QLatin1Char('/') + names[qsizetype(i)];
        files[i].formerName = QString::fromLatin1(former[i]) + yyText_ + QStringLiteral(".txt");
        if (!files[i].open(folder, names[qsizetype(i)]))
            return Refusal{QStringLiteral("Não foi possível gravar na pasta ") + folder, kAttention};
    }
    // A TooWide raised anywhere while writing stops the run before any file is put in place.
    try {
        chartFiles(files[0], files[1], files[2]);
        if (auto refused = journalFile(files[3], false))
            return refused;
        if (auto refused = journalFile(files[4], true))
            return refused;
        balanceFiles(files[5], files[6]);
    } catch (const TooWide& w) {
        return Refusal{QStringLiteral("Atenção valor maior que os 15 dígitos inteiros do campo do arquivo: ")
                           + QString::fromStdString(spedAmount(w.amount.abs())) + QStringLiteral(" Conta:")
                           + QString::fromLatin1(trimmed(w.account).c_str())
                           + QStringLiteral(" , nenhum arquivo foi gerado"),
                       kAttention};
    }
    // Every temporary must be complete before any of them is moved.
    for (auto& f : files)
        if (!f.finish())
            return Refusal{QStringLiteral("Erro na gravação do arquivo ") + f.finalPath, kAttention};

    // Every file is complete: the set takes the place of the former one, whole or not at all.
    std::vector<SetMove> moves;
    QStringList formerNames;
    for (auto& f : files) {
        moves.push_back({f.tmp->tempPath(), f.finalPath});
        formerNames << f.formerName;
    }
    QString failed;
    if (!handOverSet(folder, moves, formerNames, &failed))
        return Refusal{QStringLiteral("Erro na gravação do arquivo ") + failed, kAttention};
    for (auto& f : files) {
        // The temporaries are marked placed only after the whole set has moved. Result lists the
        // final paths in fileNames order.
        f.tmp->placed();
        done.files << f.finalPath;
    }
    done.written = true;
    return std::nullopt;
}

} // namespace

QStringList fileNames(const QString& yy)
{
    // This order fixes the indices run uses: files 0 to 2 are the charts, 3 and 4 the journals, 5
    // and 6 the balances.
    return {QStringLiteral("01 Plano de Contas Diario Geral ") + yy + QStringLiteral(".txt"),
            QStringLiteral("02 Plano de Contas Diario Auxiliar ") + yy + QStringLiteral(".txt"),
            QStringLiteral("03 Centro de Custos ") + yy + QStringLiteral(".txt"),
            QStringLiteral("04 Lançamentos Diario Geral ") + yy + QStringLiteral(".txt"),
            QStringLiteral("05 Lançamentos Diario Auxiliar ") + yy + QStringLiteral(".txt"),
            QStringLiteral("06 Saldos Diario Geral ") + yy + QStringLiteral(".txt"),
            QStringLiteral("07 Saldos Diario Auxiliar ") + yy + QStringLiteral(".txt")};
}

bool prepare(const Session& session, const QString& yy, Notices& notices)
{
    const std::string y = yy.toStdString();
    const std::string archive = session.tablePath(PLANOyy(y));
    // A missing PLANOyy means the year was never closed.
    if (!Table::exists(archive)) {
        notices.info(QStringLiteral("Este ano não foi encerrado."), kInfo);
        return false;
    }
    // The archive held elsewhere is met by the opens below.
    if (const IndexRebuildResult made = readIndexAt(archive, PLANOyy(y));
        made.outcome != IndexRebuild::Done && made.outcome != IndexRebuild::InUse) {
        tellIndexRebuild(notices, made);
        return false;
    }
    // The standard texts are sought by their index: made anew when missing or damaged; when
    // another station holds them so that it cannot be, they count as in use.
    const std::string histor = session.tablePath(HISTOR());
    if (Table::exists(histor)) {
        const IndexRebuildResult made = readIndexAt(histor, HISTOR());
        if (made.outcome == IndexRebuild::InUse) {
            notices.info(kInUse, kInfo);
            return false;
        }
        if (made.outcome != IndexRebuild::Done) {
            tellIndexRebuild(notices, made);
            return false;
        }
    }
    // Each table must exist and open in shared mode. The handle is released at once, and a missing
    // HISTOR is also reported as in use.
    for (const std::string& path : {histor, archive, session.tablePath(CONTROyy(y))}) {
        if (!Table::exists(path) || !openShared(path)) {
            notices.info(kInUse, kInfo);
            return false;
        }
    }
    return true;
}

Result exportSinco(const Session& session, const QString& yy, const QString& targetFolder, Notices& notices)
{
    Result done;
    Writer w(session, yy, targetFolder, notices);
    // On refusal, the files collected in done are discarded and a default Result is returned.
    if (auto refused = w.run(done)) {
        tell(notices, *refused);
        return Result{};
    }
    notices.info(QStringLiteral("Fim do processamento dos registros"), QStringLiteral("Fim"));
    return done;
}

} // namespace pemk::engine::sinco
