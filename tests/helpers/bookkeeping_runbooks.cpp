// Lays company 01's books of the whole-run tests in a data root, for scripts that run
// stations on them through the test driver (tests/stations-killed.sh):
//   bookkeeping_runbooks <data root> [accounts] [entries]
// The chart with `accounts` analytic accounts (default 40), the months before 03/24 posted,
// and `entries` balanced entries keyed in 03/24 (default 300), not posted; the data root's
// referential charts empty. The driver's CRIADBFE and CRIACDX make the rest of the data root.
#include "engine/schema.h"
#include "support/runbooks.h"

#include <QDir>
#include <cstdlib>

using namespace pemk;

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    engine::Session session;
    session.root = QString::fromLocal8Bit(argv[1]);
    session.company = QStringLiteral("EMP01");
    session.number = QStringLiteral("01");
    QDir(session.root).mkpath(QStringLiteral("EMP01"));
    test::makeRunBooks(session, argc > 2 ? std::atoi(argv[2]) : 40, argc > 3 ? std::atoi(argv[3]) : 300);
    test::makeTableIn(session, engine::PLANOREF());
    test::makeTableIn(session, engine::PLANOECF());
    xbase::Table::closeAll();
    return 0;
}
