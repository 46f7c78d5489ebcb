// The company of bench/books-vs-ledger.sh: the benchmarks' company of N entries (see
// benchcompany.h) made in DIR, the company register and a standard text added, and March
// 2024 posted, so that the books can be printed from it through the test driver.
//
//   bench_books N DIR [--ledger FILE]
//
// DIR is a data root whose shared and company tables the driver has made (CRIADBFE,
// CRIACDX, CRIADBFF, CRIACDXEMP). Prints one line: entries=N post_s=...
#include "benchcompany.h"
#include "engine/notices.h"
#include "engine/posting.h"

#include <chrono>
#include <cstring>

using namespace pemk;

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s N DIR [--ledger FILE]\n", argv[0]);
        return 2;
    }
    const long entries = std::atol(argv[1]);
    const char* ledgerPath = argc > 4 && !std::strcmp(argv[3], "--ledger") ? argv[4] : nullptr;
    engine::Session s;
    s.root = QString::fromLocal8Bit(argv[2]);
    s.company = QStringLiteral("EMP01");
    s.number = QStringLiteral("01");
    bench::makeCompany(s, entries, ledgerPath);
    {
        auto emp = xbase::Table::open(s.tablePath(engine::SEMPRE09()), xbase::OpenMode::Exclusive).table;
        emp->append();
        emp->setStr("NUMREMP", "01");
        emp->setStr("RASOEMP", "EMPRESA DE BANCADA");
        emp->setStr("CGC1EMP", "11222333000181");
        emp->commit();
        auto his = xbase::Table::open(s.tablePath(engine::HISTOR()), xbase::OpenMode::Exclusive).table;
        engine::HistorRecord h(*his);
        his->append();
        h.setRaw(engine::Histor::H_CODIGO, "001");
        h.setRaw(engine::Histor::H_DESCRI, "VENDA CONFORME NOTA FISCAL");
        his->commit();
    }
    engine::NoProgress progress;
    engine::RecordingNotices notices;
    const auto start = std::chrono::steady_clock::now();
    if (engine::postMonth(s, engine::Period(3, 24), progress, notices) != engine::PostingOutcome::Posted) {
        std::fprintf(stderr, "the month was not posted: %s\n", notices.lines().join('\n').toStdString().c_str());
        return 1;
    }
    std::printf("entries=%ld post_s=%.3f\n", entries,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
