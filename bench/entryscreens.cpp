// The data root of bench/entry-screens.sh: three companies made in DIR, whose shared and
// company tables the driver has made (CRIADBFE, CRIACDX, CRIADBFF and CRIACDXEMP for 01,
// 02 and 03).
//
//   bench_entryscreens N DIR [ACCOUNTS]
//
//   01  the benchmarks' company of N entries (see benchcompany.h) with March 2024 posted,
//       for the journal book;
//   02  the same company and entries, March 2024 not posted, for the entry screens;
//   03  a chart of ACCOUNTS accounts (default 20,000), for the chart screen.
//
// Every company is in the company register; the standard text 001 is added. Prints one
// line: entries=N accounts=ACCOUNTS.
#include "benchcompany.h"
#include "engine/notices.h"
#include "engine/posting.h"

#include <cstring>

using namespace pemk;

namespace {

engine::Session company(const char* dir, const char* number)
{
    engine::Session s;
    s.root = QString::fromLocal8Bit(dir);
    s.number = QString::fromLatin1(number);
    s.company = QStringLiteral("EMP") + s.number;
    return s;
}

// A chart of about `accounts` accounts in four levels (1, 1, 2 and 4 digits), the last
// level analytic; the tags built once at the end.
void makeChart(const engine::Session& s, long accounts)
{
    xbase::Table::create(s.tablePath(engine::PLANO()), engine::PLANO().fields);
    auto t = xbase::Table::open(s.tablePath(engine::PLANO()), xbase::OpenMode::Exclusive).table;
    engine::ChartRecord pla(*t);
    const int groups = 2, subgroups = 4, ledgers = 5;
    const long perLedger = std::max(1L, accounts / (groups * subgroups * ledgers));
    long code = 0;
    const auto add = [&](const std::string& codcta, char grau) {
        char b[32];
        std::snprintf(b, sizeof b, "%06ld", ++code);
        t->append();
        pla.setRaw(engine::Chart::P_NOME, "CONTA " + codcta);
        pla.setRaw(engine::Chart::P_CODIGO, b);
        pla.setRaw(engine::Chart::P_CODCTA, codcta);
        pla.setRaw(engine::Chart::P_GRAU, std::string(1, grau));
        t->commit();
    };
    for (int g = 1; g <= groups; ++g) {
        const std::string g1 = std::to_string(g);
        add(g1, '1');
        for (int sg = 1; sg <= subgroups; ++sg) {
            const std::string g2 = g1 + std::to_string(sg);
            add(g2, '2');
            for (int l = 1; l <= ledgers; ++l) {
                char b[32];
                std::snprintf(b, sizeof b, "%02d", l);
                const std::string g3 = g2 + b;
                add(g3, '3');
                for (long a = 1; a <= perLedger; ++a) {
                    std::snprintf(b, sizeof b, "%04ld", a);
                    add(g3 + b, '4');
                }
            }
        }
    }
    std::vector<std::pair<std::string, std::string>> tags;
    for (const auto& tag : engine::PLANO().tags)
        tags.emplace_back(tag.name, tag.expr);
    t->createTags(tags);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s N DIR [ACCOUNTS]\n", argv[0]);
        return 2;
    }
    const long entries = std::atol(argv[1]);
    const long accounts = argc > 3 ? std::atol(argv[3]) : 20000;
    const engine::Session posted = company(argv[2], "01");
    const engine::Session keyed = company(argv[2], "02");
    const engine::Session chart = company(argv[2], "03");
    bench::makeCompany(posted, entries, nullptr);
    bench::makeCompany(keyed, entries, nullptr);
    makeChart(chart, accounts);
    {
        auto emp = xbase::Table::open(posted.tablePath(engine::SEMPRE09()), xbase::OpenMode::Exclusive).table;
        for (const char* n : {"01", "02", "03"}) {
            emp->append();
            emp->setStr("NUMREMP", n);
            emp->setStr("RASOEMP", "EMPRESA DE BANCADA");
            emp->setStr("CGC1EMP", "11222333000181");
            emp->commit();
        }
        auto his = xbase::Table::open(posted.tablePath(engine::HISTOR()), xbase::OpenMode::Exclusive).table;
        engine::HistorRecord h(*his);
        his->append();
        h.setRaw(engine::Histor::H_CODIGO, "001");
        h.setRaw(engine::Histor::H_DESCRI, "VENDA CONFORME NOTA FISCAL");
        his->commit();
    }
    engine::NoProgress progress;
    engine::RecordingNotices notices;
    if (engine::postMonth(posted, engine::Period(3, 24), progress, notices) != engine::PostingOutcome::Posted) {
        std::fprintf(stderr, "the month was not posted: %s\n", notices.lines().join('\n').toStdString().c_str());
        return 1;
    }
    std::printf("entries=%ld accounts=%ld\n", entries, accounts);
    return 0;
}
