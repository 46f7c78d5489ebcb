#include "engine/sinco.h"

#include "base/date.h"
#include "engine/accountmask.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace pemk::engine {

namespace {

using xbase::OpenMode;
using xbase::Table;
using TablePtr = std::unique_ptr<Table>;

const QString kInUse = QStringLiteral("Arquivo está em uso em modo exclusivo");
const QString kInfo = QStringLiteral("Informação");

SincoOutcome refuse(const QString& text, const QString& title)
{
    SincoOutcome o;
    o.message = {text, title};
    return o;
}


std::string fileIn(const std::string& folder, const std::string& name)
{
    return xbase::resolvePath(folder + "/" + name);
}

std::string archivePath(const SincoRequest& r) { return fileIn(r.companyFolder, "PLANO" + r.yy.toStdString() + ".DBF"); }
std::string controlPath(const SincoRequest& r) { return fileIn(r.companyFolder, "CONTRO" + r.yy.toStdString() + ".DBF"); }
std::string historPath(const SincoRequest& r) { return fileIn(r.dataRoot, "HISTOR.DBF"); }
std::string journalPath(const SincoRequest& r, const std::string& mm)
{
    return fileIn(r.companyFolder, "DIAR" + mm + r.yy.toStdString() + ".DBF");
}

std::string month(int m)
{
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02d", m);
    return buf;
}

// A missing index file is built: the table opened exclusively, packed and given its
// tags. False when the table is in use elsewhere (nothing is built then).
bool ensureIndex(const std::string& path, const std::vector<std::pair<std::string, std::string>>& tags)
{
    if (QFileInfo::exists(QString::fromStdString(Table::indexPath(path))))
        return true;
    auto r = Table::open(path, OpenMode::Exclusive);
    if (!r)
        return false;
    r.table->pack();
    r.table->createTags(tags);
    return true;
}

const std::vector<std::pair<std::string, std::string>> kChartTags = {
    {"plano1", "p_nome"}, {"plano2", "p_codigo"}, {"plano3", "p_codcta"}};
const std::vector<std::pair<std::string, std::string>> kJournalTags = {
    {"diario1", "dtoc(datadi)+lancam"}, {"diario2", "codcta+dtoc(datadi)"}, {"diario3", "dtoc(datadi)+codcta"}};

TablePtr openShared(const std::string& path)
{
    auto r = Table::open(path, OpenMode::Shared);
    return std::move(r.table);
}

// ---- fixed-width fields ----

// Control characters would break a fixed-width record: they are written as blanks.
std::string clean(std::string s)
{
    for (char& c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return s;
}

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
    std::string out(s.substr(0, std::min(s.size(), width)));
    out.resize(width, ' ');
    return out;
}

// 17 digits without sign: 15 integer digits then 2 decimals.
std::string amount(int64_t cents)
{
    const unsigned long long v = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents)
                                           : static_cast<unsigned long long>(cents);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%017llu", v);
    return buf;
}

// "yyyymmdd" as "ddmmyyyy".
std::string ddmmyyyy(const std::string& yyyymmdd)
{
    if (yyyymmdd.size() != 8)
        return std::string(8, ' ');
    return yyyymmdd.substr(6, 2) + yyyymmdd.substr(4, 2) + yyyymmdd.substr(0, 4);
}

// One output file: a unique temporary in the target folder until it is put in place.
struct OutFile {
    QString finalPath;
    QString formerName;
    std::unique_ptr<QTemporaryFile> tmp;
    std::string buffer;

    bool open(const QString& folder)
    {
        tmp = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.sinco-XXXXXX.tmp"));
        tmp->setAutoRemove(true);
        return tmp->open();
    }
    void line(const std::string& record)
    {
        buffer += record;
        buffer += "\r\n";
        if (buffer.size() > (1u << 16))
            flush();
    }
    bool flush()
    {
        const bool ok = tmp->write(buffer.data(), qint64(buffer.size())) == qint64(buffer.size());
        buffer.clear();
        return ok;
    }
    bool finish()
    {
        bool ok = flush() && tmp->flush();
        tmp->close();
        ok = ok && tmp->error() == QFileDevice::NoError;
        tmp->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther);
        return ok;
    }
};

struct Account {
    std::string codcta;  // P_CODCTA as stored (15)
    std::string codigo;  // P_CODIGO as stored (6)
    std::string grau;
    std::string nome;    // P_NOME as stored
    std::array<int64_t, 48> fields{};  // P01SI .. P12SF
};

class Writer {
public:
    Writer(const SincoRequest& req, const SincoNotify& notify) : req_(req), notify_(notify) {}

    SincoOutcome run();

private:
    std::optional<SincoOutcome> openTables();
    void chartFiles(OutFile& f1, OutFile& f2, OutFile& f3);
    std::optional<SincoOutcome> journalFile(OutFile& out, bool auxiliary);
    void balanceFiles(OutFile& f6, OutFile& f7);
    std::string standardText(const std::string& code);
    std::string dayOne() const { return "010120" + yy_; }

    const SincoRequest& req_;
    const SincoNotify& notify_;
    std::string yy_;
    Mask mask_;
    TablePtr chart_, control_, histor_;
    std::vector<Account> accounts_;  // classified-code order
};

std::optional<SincoOutcome> Writer::openTables()
{
    histor_ = openShared(historPath(req_));
    chart_ = openShared(archivePath(req_));
    control_ = openShared(controlPath(req_));
    if (!histor_ || !chart_ || !control_ || !chart_->hasIndex())
        return refuse(kInUse, kInfo);
    control_->goTop();
    if (!control_->eof()) {
        mask_.ndi = static_cast<int>(control_->scaled("C_NDI"));
        mask_.graus = control_->raw("C_GRAUS");
    }
    chart_->setOrder("plano3");
    for (chart_->goTop(); !chart_->eof(); chart_->skip()) {
        Account a;
        a.codcta = chart_->raw("P_CODCTA");
        a.codigo = chart_->raw("P_CODIGO");
        a.grau = chart_->raw("P_GRAU");
        a.nome = clean(chart_->raw("P_NOME"));
        static const char* kinds[] = {"SI", "DE", "CR", "SF"};
        for (int m = 1; m <= 12; ++m)
            for (int k = 0; k < 4; ++k)
                a.fields[size_t((m - 1) * 4 + k)] = chart_->scaled("P" + month(m) + kinds[k]);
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
        const std::string parent = a.grau == "0" ? std::string() : parentCode(a.codcta, mask_);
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
    if (histor_->seek(code) && histor_->raw("H_CODIGO") == code)
        text = trimmed(clean(histor_->raw("H_DESCRI")));
    return text.empty() ? std::string("Diversos") : text;
}

std::optional<SincoOutcome> Writer::journalFile(OutFile& out, bool auxiliary)
{
    for (int m = 1; m <= 12; ++m) {
        const std::string mm = month(m);
        const std::string path = journalPath(req_, mm);
        if (!ensureIndex(path, kJournalTags))
            return refuse(kInUse, kInfo);
        TablePtr diar = openShared(path);
        if (!diar || !diar->hasIndex())
            return refuse(kInUse, kInfo);
        diar->setOrder("diario1");
        long sequence = 0;
        for (diar->goTop(); !diar->eof(); diar->skip()) {
            const std::string codcta = diar->raw("CODCTA");
            const std::string contas = diar->raw("CONTAS");
            const std::string contra = diar->raw("CONTRA");
            const std::string date = diar->date("DATADI");
            if (!auxiliary) {
                std::string planCode;
                if (chart_->seek(contas) && chart_->raw("P_CODIGO") == contas)
                    planCode = chart_->raw("P_CODCTA");
                if (rtrimmed(planCode) != rtrimmed(codcta)) {
                    const QString day = base::Date::fromDtos(date).dtoc();
                    notify_({QStringLiteral("Atenção o codigo da Conta contábil não e igual ao codigo da conta do "
                                            "plano de Contas ")
                                 + QString::fromLatin1(codcta.c_str()) + QStringLiteral(" e plano ")
                                 + QString::fromLatin1(planCode.c_str()) + QStringLiteral(" Dia:") + day,
                             QStringLiteral("Atenção")});
                }
            }
            std::string other;
            if (!trimmed(contra).empty() && chart_->seek(contra) && chart_->raw("P_CODIGO") == contra)
                other = auxiliary ? rtrimmed(chart_->raw("P_CODCTA")) + chart_->raw("P_CODIGO") : chart_->raw("P_CODCTA");
            const int64_t debit = diar->scaled("VALORD");
            const int64_t credit = diar->scaled("VALORC");
            const char* side = debit != 0 ? "D" : credit != 0 ? "C" : "D";
            char numbers[32];
            std::snprintf(numbers, sizeof numbers, "%012lld%012ld",
                          static_cast<long long>(std::atoll(trimmed(diar->raw("LANCAM")).c_str())), ++sequence);
            const std::string text = standardText(diar->raw("HISTOR")) + " " + trimmed(clean(diar->raw("COMPLE")));
            out.line(ddmmyyyy(date) + padt(auxiliary ? rtrimmed(codcta) + contas : codcta, 28)
                     + padt(codcta.substr(0, 1), 28) + padt(other, 28) + amount(debit != 0 ? debit : credit) + side
                     + numbers + padt(text, 150));
        }
    }
    return std::nullopt;
}

void Writer::balanceFiles(OutFile& f6, OutFile& f7)
{
    for (int m = 1; m <= 12; ++m) {
        const std::string date = "01" + month(m) + "20" + yy_;
        for (const Account& a : accounts_) {
            if (a.grau != "4")
                continue;
            const size_t at = size_t((m - 1) * 4);
            const int64_t si = a.fields[at], de = a.fields[at + 1], cr = a.fields[at + 2], sf = a.fields[at + 3];
            if (si == 0 && de == 0 && cr == 0 && sf == 0)
                continue;
            const std::string figures = amount(si) + (si < 0 ? "C" : "D") + amount(de) + amount(cr) + amount(sf)
                                        + (sf < 0 ? "C" : "D");
            f6.line(date + padt(a.codcta, 28) + figures);
            f7.line(date + padt(rtrimmed(a.codcta) + rtrimmed(a.codigo), 28) + figures);
        }
    }
}

SincoOutcome Writer::run()
{
    yy_ = req_.yy.toStdString();
    for (int m = 1; m <= 12; ++m) {
        if (!Table::exists(journalPath(req_, month(m))))
            return refuse(QStringLiteral("O Mês ") + QString::fromStdString(month(m)) + QStringLiteral(",do ano")
                              + req_.yy + QStringLiteral(", não foi processado ainda por isso não pode ser gerado arquivo"),
                          QStringLiteral("Informação Validação"));
    }
    const QString folder = QDir::cleanPath(req_.targetFolder);
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        return refuse(QStringLiteral("Não foi possível criar a pasta ") + folder, QStringLiteral("Atenção"));
    if (auto refused = openTables())
        return *refused;

    const QStringList names = sincoFileNames(req_.yy);
    static const char* former[] = {"plano", "planoa", "centro", "DIARIO", "DIAR_A", "Saldos", "Sald_A"};
    std::array<OutFile, 7> files;
    for (size_t i = 0; i < files.size(); ++i) {
        files[i].finalPath = folder + QLatin1Char('/') + names[qsizetype(i)];
        files[i].formerName = QString::fromLatin1(former[i]) + req_.yy + QStringLiteral(".txt");
        if (!files[i].open(folder))
            return refuse(QStringLiteral("Não foi possível gravar na pasta ") + folder, QStringLiteral("Atenção"));
    }
    chartFiles(files[0], files[1], files[2]);
    if (auto refused = journalFile(files[3], false))
        return *refused;
    if (auto refused = journalFile(files[4], true))
        return *refused;
    balanceFiles(files[5], files[6]);
    for (auto& f : files)
        if (!f.finish())
            return refuse(QStringLiteral("Erro na gravação do arquivo ") + f.finalPath, QStringLiteral("Atenção"));

    // Every file is complete: the set takes the place of the former one.
    SincoOutcome done;
    for (auto& f : files) {
        xbase::eraseFile(QFile::encodeName(folder + QLatin1Char('/') + f.formerName).toStdString());
        std::error_code ec;
        std::filesystem::rename(QFile::encodeName(f.tmp->fileName()).toStdString(),
                                QFile::encodeName(f.finalPath).toStdString(), ec);
        if (ec)
            return refuse(QStringLiteral("Erro na gravação do arquivo ") + f.finalPath, QStringLiteral("Atenção"));
        f.tmp->setAutoRemove(false);
        done.files << f.finalPath;
    }
    done.ok = true;
    return done;
}

} // namespace

QStringList sincoFileNames(const QString& yy)
{
    return {QStringLiteral("01 Plano de Contas Diario Geral ") + yy + QStringLiteral(".txt"),
            QStringLiteral("02 Plano de Contas Diario Auxiliar ") + yy + QStringLiteral(".txt"),
            QStringLiteral("03 Centro de Custos ") + yy + QStringLiteral(".txt"),
            QStringLiteral("04 Lançamentos Diario Geral ") + yy + QStringLiteral(".txt"),
            QStringLiteral("05 Lançamentos Diario Auxiliar ") + yy + QStringLiteral(".txt"),
            QStringLiteral("06 Saldos Diario Geral ") + yy + QStringLiteral(".txt"),
            QStringLiteral("07 Saldos Diario Auxiliar ") + yy + QStringLiteral(".txt")};
}

SincoOutcome sincoPrepare(const SincoRequest& req)
{
    const std::string archive = archivePath(req);
    if (!Table::exists(archive))
        return refuse(QStringLiteral("Este ano não foi encerrado."), kInfo);
    ensureIndex(archive, kChartTags);
    for (const std::string& path : {historPath(req), archive, controlPath(req)}) {
        if (!Table::exists(path) || !openShared(path))
            return refuse(kInUse, kInfo);
    }
    SincoOutcome ok;
    ok.ok = true;
    return ok;
}

SincoOutcome SINCO2(const SincoRequest& req, const SincoNotify& notify)
{
    Writer w(req, notify);
    return w.run();
}

} // namespace pemk::engine
