#include "engine/fcont.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "engine/accountmask.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pemk::engine {

namespace {

using xbase::OpenMode;
using xbase::Table;
using TablePtr = std::unique_ptr<Table>;

const QString kInfo = QStringLiteral("Informação");
const QString kAccountInfo = QStringLiteral("Informação de Conta");

FcontOutcome refuse(const QString& text, const QString& title = kInfo)
{
    FcontOutcome o;
    o.message = {text, title};
    return o;
}

QString q(const std::string& bytes) { return base::fromCp1252(bytes); }

std::string trimmed(std::string_view s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

std::string month(int m)
{
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02d", m);
    return buf;
}

// Text of a field: a bar or a control character would split the record, so each is a blank.
std::string text(std::string s)
{
    for (char& c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '|')
            c = ' ';
    }
    return trimmed(s);
}

// Amount without sign: decimal comma, no thousands separator.
std::string amount(int64_t cents)
{
    const unsigned long long v = cents < 0 ? 0ULL - static_cast<unsigned long long>(cents)
                                           : static_cast<unsigned long long>(cents);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%llu,%02llu", v / 100, v % 100);
    return buf;
}

std::string ddmmyyyy(const base::Date& d)
{
    if (d.isNull())
        return {};
    char buf[12];
    std::snprintf(buf, sizeof buf, "%02d%02d%04d", d.day(), d.month(), d.year());
    return buf;
}

struct Account {
    std::string codcta, codigo, grau, nome, codref;
    std::vector<int64_t> fields;  // P01SI .. P12SF
    int64_t f(int m, int k) const { return fields[size_t((m - 1) * 4 + k)]; }
    char digit() const { return codcta.empty() ? ' ' : codcta[0]; }
};

class Run {
public:
    Run(const FcontRequest& req, const FcontProgress& progress) : req_(req), progress_(progress) {}
    FcontOutcome go();

private:
    std::optional<FcontOutcome> checks();
    void write();
    void line(const std::vector<std::string>& fields);
    std::string path(const std::string& folder, const std::string& name) const
    {
        return xbase::resolvePath(folder + "/" + name);
    }
    void say(const char* text)
    {
        if (progress_)
            progress_(QString::fromUtf8(text));
    }
    std::string lote(int m) const { return path(req_.companyFolder, "LOTE" + month(m) + yy_ + ".DBF"); }
    // Per reduced code, the month's debits and credits of its entry lines, closing lines left out.
    std::map<std::string, int64_t> movement(int m);

    const FcontRequest& req_;
    const FcontProgress& progress_;
    std::string yy_;
    Mask mask_;
    TablePtr histor_, contador_, municip_, chart_, control_, company_;
    std::vector<TablePtr> lotes_;
    std::vector<Account> accounts_;
    std::string out_;
    long blockLines_ = 0;
};

const std::vector<std::pair<std::string, std::string>> kChartTags = {
    {"plano1", "p_nome"}, {"plano2", "p_codigo"}, {"plano3", "p_codcta"}};
const std::vector<std::pair<std::string, std::string>> kLoteTags = {
    {"lote1", "lancam"}, {"lote2", "datala"}, {"lote3", "CONTAD"}, {"lote4", "CONTAC"}};

TablePtr openShared(const std::string& p)
{
    if (!Table::exists(p))
        return nullptr;
    return std::move(Table::open(p, OpenMode::Shared).table);
}

std::optional<FcontOutcome> Run::checks()
{
    say("Aguarde...");
    const std::string archive = path(req_.companyFolder, "PLANO" + yy_ + ".DBF");
    if (!Table::exists(archive))
        return refuse(QStringLiteral("Ano não foi finalizado, favor finalizar o ano"));
    for (int m = 1; m <= 12; ++m) {
        const QString mm = QString::fromStdString(month(m));
        if (!Table::exists(lote(m)))
            return refuse(QStringLiteral("Atenção não existe processamento realizado para o lote:") + mm);
        auto r = Table::open(lote(m), OpenMode::Exclusive);
        if (!r)
            return refuse(QStringLiteral("arquivo está em uso em modo exclusivo:") + mm, QStringLiteral("informação"));
        if (!r.table->hasIndex()) {
            r.table->pack();
            r.table->createTags(kLoteTags);
        }
    }
    say("Aguarde Gerando Indices do Lote");
    {
        auto plano = openShared(archive);
        if (!plano)
            return refuse(QStringLiteral("Arquivo Plano do Ano está em uso em modo exclusivo"));
        if (plano->fieldName(8) != "P_CODREF")
            return refuse(QStringLiteral("Atenção será necessário restaurar o ano e gerar novamente e preencher o "
                                         "campo do plano de contas referencial"));
    }
    if (!QFileInfo::exists(QString::fromStdString(Table::indexPath(archive)))) {
        if (auto r = Table::open(archive, OpenMode::Exclusive)) {
            r.table->pack();
            r.table->createTags(kChartTags);
        }
    }
    say("Aguarde Gerando Indices do Plano");
    const QString inUse = QStringLiteral("Arquivo está em uso em modo exclusivo");
    struct Open {
        TablePtr* table;
        std::string file;
        const char* progress;
        QString message;
    } opens[] = {
        {&histor_, path(req_.dataRoot, "HISTOR.DBF"), nullptr, QStringLiteral("Arquivo Histórico está em uso em modo exclusivo")},
        {&contador_, path(req_.dataRoot, "CONTADOR.DBF"), "Abrindo arquivo contador",
         QStringLiteral("Arquivo Contador está em uso em modo exclusivo")},
        {&municip_, path(req_.dataRoot, "MUNICIP.DBF"), "Abrindo arquivo municipios",
         QStringLiteral("Arquivo Municipios está em uso em modo exclusivo")},
        {&chart_, archive, "Abrindo arquivo plano de contas", QStringLiteral("Arquivo Plano do Ano está em uso em modo exclusivo")},
        {&control_, path(req_.companyFolder, "CONTRO" + yy_ + ".DBF"), "Abrindo arquivo Controle", inUse},
        {&company_, path(req_.dataRoot, "SEMPRE09.DBF"), "Abrindo arquivo empresas", inUse},
    };
    for (auto& o : opens) {
        if (o.progress)
            say(o.progress);
        *o.table = openShared(o.file);
        if (!*o.table)
            return refuse(o.message);
    }
    // Without its index the archive has no order to walk: another station holds it.
    if (!chart_->hasIndex())
        return refuse(QStringLiteral("Arquivo Plano do Ano está em uso em modo exclusivo"));
    company_->setOrder(1);
    if (!company_->seek(req_.companyNumber.toStdString()) || trimmed(company_->raw("NOMESOC")).empty())
        return refuse(QStringLiteral("Atenção no cadastro da empresa acionar o botão sócio e preecher informações"),
                      QString());
    say("Checando lotes");
    for (int m = 1; m <= 12; ++m) {
        lotes_.push_back(openShared(lote(m)));
        if (!lotes_.back())
            return refuse(QStringLiteral("Arquivo Lote está em uso em modo exclusivo do lote:") + QString::fromStdString(month(m)));
    }
    contador_->setOrder(1);
    const std::string cpf = company_->raw("CONTCPF");
    if (!contador_->seek(cpf) || contador_->raw("CONTCPF") != cpf)
        return refuse(QStringLiteral("Atenção contador do CPF ") + q(trimmed(cpf))
                          + QStringLiteral(" não existe no cadastro de contadores"),
                      kInfo);

    control_->goTop();
    if (!control_->eof()) {
        mask_.ndi = static_cast<int>(control_->scaled("C_NDI"));
        mask_.graus = control_->raw("C_GRAUS");
    }
    chart_->setOrder("plano3");
    static const char* kinds[] = {"SI", "DE", "CR", "SF"};
    for (chart_->goTop(); !chart_->eof(); chart_->skip()) {
        Account a;
        a.codcta = chart_->raw("P_CODCTA");
        a.codigo = chart_->raw("P_CODIGO");
        a.grau = chart_->raw("P_GRAU");
        a.nome = chart_->raw("P_NOME");
        a.codref = chart_->raw("P_CODREF");
        for (int m = 1; m <= 12; ++m)
            for (const char* k : kinds)
                a.fields.push_back(chart_->scaled("P" + month(m) + k));
        accounts_.push_back(std::move(a));
    }

    say("Duplicada:");
    for (size_t i = 0; i < accounts_.size(); ++i) {
        const Account& a = accounts_[i];
        const std::string ref = trimmed(a.codref);
        if (a.grau == "4" && !ref.empty() && ref.size() < 13)
            return refuse(QStringLiteral("Atenção Plano Referencial usado conta sintetica ") + q(a.codref)
                              + QStringLiteral(" Conta:") + q(a.codcta) + QStringLiteral(" Codigo:") + q(a.codigo)
                              + QStringLiteral(" Nome:") + q(a.nome),
                          kAccountInfo);
        if (i + 1 < accounts_.size() && accounts_[i + 1].codcta == a.codcta) {
            const Account& b = accounts_[i + 1];
            return refuse(QStringLiteral("Atenção duplicada , Conta:") + q(b.codcta) + QStringLiteral(" Codigo:")
                              + q(b.codigo) + QStringLiteral(" Nome:") + q(b.nome),
                          kAccountInfo);
        }
    }
    say("Superior:");
    for (const Account& a : accounts_) {
        if (a.grau == "0")
            continue;
        std::string parent = parentCode(a.codcta, mask_);
        parent.resize(15, ' ');
        if (!chart_->seek(parent) || chart_->raw("P_CODCTA") != parent) {
            std::string masked = maskedCode(a.codcta, mask_);
            if (masked.size() < 15)
                masked.resize(15, ' ');
            return refuse(QStringLiteral("Atenção Conta de Codigo Superior não existe:") + q(parent)
                              + QStringLiteral(" - Conta:") + q(masked),
                          kAccountInfo);
        }
    }
    say("Conta:");
    for (const Account& a : accounts_) {
        if (trimmed(a.codref).empty())
            return refuse(QStringLiteral("Atenção na Conta de Codigo Reduzido:") + q(a.codigo)
                              + QStringLiteral(" , o campo do plano de contas referêncial está em branco , "
                                               "preenchimento obrigatorio !!"),
                          kAccountInfo);
    }
    return std::nullopt;
}

void Run::line(const std::vector<std::string>& fields)
{
    out_ += '|';
    for (const auto& f : fields) {
        out_ += f;
        out_ += '|';
    }
    out_ += "\r\n";
    ++blockLines_;
}

std::map<std::string, int64_t> Run::movement(int m)
{
    std::map<std::string, int64_t> net;
    Table& t = *lotes_[size_t(m - 1)];
    t.setOrder(0);
    for (t.goTop(); !t.eof(); t.skip()) {
        const std::string comple = t.raw("COMPLE");
        if (comple.size() >= 3 && comple.compare(comple.size() - 3, 3, "#E#") == 0)
            continue;
        net[t.raw("CONTAD")] += t.scaled("VALORD");
        net[t.raw("CONTAC")] -= t.scaled("VALORC");
    }
    return net;
}

void Run::write()
{
    say("Gravando dados da empresa");
    const std::string start = ddmmyyyy(req_.start), end = ddmmyyyy(req_.end);
    auto c = [this](const char* f) { return text(company_->raw(f)); };
    auto s = [](const QString& v) { return base::toCp1252(v.trimmed()); };
    const std::string blockData = s(req_.blockData);

    blockLines_ = 0;
    line({"0000", "LALU", start, end, text(base::toCp1252(req_.companyName)), c("CGC1EMP"), c("SIU1EMP"),
          c("INE1EMP"), c("CODIBGE"), c("INSCMUN"), s(req_.special), s(req_.startIndicator)});

    blockLines_ = 0;
    line({"I001", blockData});
    for (const Account& a : accounts_) {
        const char d = a.digit();
        const std::string nature = d >= '1' && d <= '5' ? std::string("0") + d : std::string("09");
        const bool analytic = a.grau >= "4";
        const std::string level = a.grau >= "4" ? "5" : std::string(1, char(a.grau.empty() ? '1' : a.grau[0] + 1));
        line({"I050", start, nature, analytic ? "A" : "S", level, trimmed(a.codcta),
              a.grau == "0" ? std::string() : parentCode(a.codcta, mask_), text(a.nome)});
        if (analytic && nature != "05")
            line({"I051", "10", "", text(a.codref)});
    }
    histor_->setOrder(1);
    for (histor_->goTop(); !histor_->eof(); histor_->skip())
        line({"I075", text(histor_->raw("H_CODIGO")), text(histor_->raw("H_DESCRI"))});

    std::vector<std::pair<int, int>> periods;
    if (req_.periodCode == QStringLiteral("1"))
        periods = {{1, 3}, {4, 6}, {7, 9}, {10, 12}};
    else
        periods = {{1, 12}};
    auto dc = [](int64_t v) { return std::string(v > 0 ? "D" : "C"); };
    const int year = 2000 + std::atoi(yy_.c_str());
    auto first = [&](int m) { return ddmmyyyy(base::Date(year, m, 1)); };
    auto last = [&](int m) { return ddmmyyyy(base::Date(year, m, 1).endOfMonth()); };
    for (const auto& [f, l] : periods) {
        line({"I150", first(f), last(l)});
        for (const Account& a : accounts_) {
            const int64_t si = a.f(f, 0), sf = a.f(l, 3);
            int64_t de = 0, cr = 0;
            for (int m = f; m <= l; ++m) {
                de += a.f(m, 1);
                cr += a.f(m, 2);
            }
            if ((si == 0 && de == 0 && cr == 0 && sf == 0) || a.grau < "4" || a.digit() > '2')
                continue;
            line({"I155", trimmed(a.codcta), "", amount(si), dc(si), amount(de), amount(cr), amount(sf), dc(sf)});
        }
    }
    for (const auto& period : periods) {
        const int l = period.second;
        line({"I350", last(l)});
        const auto net = movement(l);
        for (const Account& a : accounts_) {
            if ((a.f(l, 0) == 0 && a.f(l, 1) == 0 && a.f(l, 2) == 0 && a.f(l, 3) == 0) || a.grau < "4" || a.digit() != '4')
                continue;
            // The balance before the closing entries of the month.
            const auto it = net.find(a.codigo);
            const int64_t v = a.f(l, 0) + (it == net.end() ? 0 : it->second);
            line({"I355", trimmed(a.codcta), "", amount(v), v < 0 ? "C" : "D"});
        }
    }
    line({"I990", std::to_string(blockLines_ + 1)});

    blockLines_ = 0;
    line({"J001", blockData});
    line({"J930", text(contador_->raw("CONTNOM")), trimmed(text(contador_->raw("CONTCPF")).substr(0, 11)), "CONTADOR",
          "900", text(contador_->raw("CONTCRC"))});
    line({"J930", c("NOMESOC"), trimmed(text(company_->raw("CPFSOCI")).substr(0, 11)), c("QUALISC"), c("CODISOC"), ""});
    line({"J990", std::to_string(blockLines_ + 1)});

    blockLines_ = 0;
    const bool quarterly = req_.periodCode == QStringLiteral("1");
    line({"M001", blockData});
    std::string arbitrated, forms;
    for (int i = 0; i < 4; ++i) {
        arbitrated += s(req_.arbitrated[size_t(i)]);
        forms += s(req_.forms[size_t(i)]);
    }
    line({"M020", s(req_.legal), s(req_.purpose), text(base::toCp1252(req_.receipt)), "", "", "", quarterly ? "T" : "A",
          s(req_.taxation), quarterly ? arbitrated : "", quarterly ? forms : ""});
    for (const Account& a : accounts_) {
        const int64_t si = a.f(1, 0);
        if (si == 0 || a.grau < "4" || a.digit() > '2')
            continue;
        line({"M025", trimmed(a.codcta), "", text(a.codref), amount(si), dc(si), amount(si), dc(si)});
    }
    chart_->setOrder("plano2");
    for (const QString& code : {req_.profit, req_.loss}) {
        const std::string key = base::toCp1252(code.trimmed());
        if (key.empty() || !chart_->seek(key) || trimmed(chart_->raw("P_CODIGO")) != key)
            continue;
        if (!quarterly) {
            const int64_t v = chart_->scaled("P12SF");
            if (v != 0)
                line({"M030", "A00", amount(v), dc(v)});
            continue;
        }
        static const char* quarters[] = {"P03SF", "P06SF", "P09SF", "P12SF"};
        for (int qn = 0; qn < 4; ++qn) {
            const int64_t v = chart_->scaled(quarters[qn]);
            if (v != 0)
                line({"M030", "T0" + std::to_string(qn + 1), amount(v), dc(v)});
        }
    }
    line({"M990", std::to_string(blockLines_ + 1)});
}

FcontOutcome Run::go()
{
    yy_ = req_.yy.toStdString();
    if (auto refused = checks())
        return *refused;
    write();

    const QString folder = QDir::cleanPath(req_.targetFolder);
    const QString name = fcontFileName(req_.yy, req_.companyName, q(company_->raw("CGC1EMP")));
    const QString target = base::pathInside(folder, name);
    const QString failed = QStringLiteral("o Arquivo ") + (target.isEmpty() ? folder + QLatin1Char('/') + name : target)
                           + QStringLiteral(" não foi gerado !!!");
    if (target.isEmpty() || !QDir().mkpath(folder))
        return refuse(failed, QStringLiteral("Atenção"));
    QTemporaryFile tmp(folder + QStringLiteral("/.fcont-XXXXXX.tmp"));
    if (!tmp.open() || tmp.write(out_.data(), qint64(out_.size())) != qint64(out_.size()) || !tmp.flush())
        return refuse(failed, QStringLiteral("Atenção"));
    tmp.close();
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(tmp.fileName()).toStdString(), QFile::encodeName(target).toStdString(), ec);
    if (ec)
        return refuse(failed, QStringLiteral("Atenção"));
    tmp.setAutoRemove(false);
    FcontOutcome done;
    done.ok = true;
    done.path = target;
    done.message = {QStringLiteral("Concluido Geração do Arquivo, Arquivo na pasta,") + target + QStringLiteral(" !!!"),
                    QStringLiteral("Atenção no local de Gravação")};
    return done;
}

} // namespace

QString fcontFileName(const QString& yy, const QString& companyName, const QString& cnpj)
{
    QString name = QStringLiteral("Fcont ") + yy + QLatin1Char(' ') + companyName.trimmed() + QLatin1Char(' ')
                   + cnpj.trimmed();
    name = base::safeFileName(name).left(200);
    return name + QStringLiteral(".TXT");
}

FcontOutcome FCONT_PROCESSOGERANDO_METER(const FcontRequest& req, const FcontProgress& progress)
{
    Run run(req, progress);
    return run.go();
}

} // namespace pemk::engine
