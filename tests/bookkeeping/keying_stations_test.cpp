// Several stations keying one month at once, each in a process of its own: through the
// new-entry dialog (tests/helpers/bookkeeping_keyer.cpp) every entry keyed is stored once,
// and no two entries share a number; two grids (the test driver) each key their own line.
#include "support/testsupport.h"
#include "bookkeeping/entries_fixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using namespace pemk;

namespace {

using KeyingStations = test::Entries;

TEST_F(KeyingStations, SixStationsKeyingAHundredEntriesEachGiveSixHundredNumbers)
{
    constexpr int kStations = 6, kEach = 100;
    makeLote("03", "24");
    xbase::Table::closeAll();
    std::vector<std::unique_ptr<test::HelperProcess>> stations;
    for (int s = 1; s <= kStations; ++s)
        stations.push_back(std::make_unique<test::HelperProcess>(
            QStringLiteral("bookkeeping_keyer"), QStringList{dir.path(), "S" + QString::number(s), QString::number(kEach)}));
    // Every station has its tables open before the first one keys.
    for (auto& s : stations)
        ASSERT_EQ(s->line(), "ready");
    for (auto& s : stations)
        s->send("go");
    for (auto& s : stations) {
        EXPECT_EQ(s->finish(), 0);
        EXPECT_EQ(s->line(), "keyed");
        EXPECT_EQ(s->line(), "") << "a message shown";
    }

    auto lote = xbase::Table::open(core::tablePath(core::LOTE("03", "24")), xbase::OpenMode::Shared).table;
    std::map<std::string, int> numbers;
    std::set<std::string> keyed;
    for (lote->goTop(); !lote->eof(); lote->skip()) {
        ++numbers[lote->str("LANCAM")];
        EXPECT_TRUE(keyed.insert(lote->str("COMPLE")).second) << lote->str("COMPLE") << " stored twice";
    }
    EXPECT_EQ(keyed.size(), size_t(kStations * kEach));
    int shared = 0;
    for (const auto& [number, times] : numbers)
        shared += times > 1;
    EXPECT_EQ(shared, 0) << "numbers taken by more than one entry";
    ASSERT_EQ(numbers.size(), size_t(kStations * kEach));
    EXPECT_EQ(numbers.begin()->first, "000001");
    EXPECT_EQ(numbers.rbegin()->first, "000600");
}

// The grid of April 2024 keyed by one station: a new line (keypad plus), then `held`
// (a hold at a file the test makes, and what follows it), then its cells, the difference
// finder, and `after`.
QByteArray gridScript(const char* day, const char* debit, const char* amount, const char* complement,
                      const QByteArray& held = {}, const QByteArray& after = {})
{
    return QByteArray("type \"Mês\" 04\ntype \"Ano\" 24\npress \"&Ok\"\nkey Num++\n") + held + "edit \"Dia\" " + day +
           "\nedit \"Débito\" " + debit + "\nedit \"Valor Débito\" " + amount +
           "\nedit \"Crédito\" 51\nedit \"His\" 1\nedit \"Complemento\" \"" + complement +
           "\"\nanswer no\npress \"Sai&r\"\n" + after + "press \"Sai&r\"\n";
}

// Grids keying April at once, each in a test driver of its own, held at files the test
// makes; an entry no one touches is there first.
class TwoGrids : public KeyingStations {
protected:
    void SetUp() override
    {
        KeyingStations::SetUp();
        makeLote("03", "24");
        freshApril();
    }
    void freshApril()
    {
        xbase::Table::closeAll();
        QFile::remove(company("LOTE0424.DBF"));
        QFile::remove(company("LOTE0424.CDX"));
        makeLote("04", "24", {{"000001", "20240401", "000043", "000051", 10000, 10000, "001", "UNTOUCHED"}});
        xbase::Table::closeAll();
    }
    // The driver's arguments for the grid with that script.
    QStringList grid(const char* name, const QByteArray& script)
    {
        QFile f(dir.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script);
        return {"--root", dir.path(), "--script", f.fileName(), "CADLOT2"};
    }
    QByteArray holdAt(const char* name) { return "wait-file \"" + dir.file(name).toUtf8() + "\"\n"; }
    void letGo(const char* name) { QFile(dir.file(name)).open(QIODevice::WriteOnly); }
    // Waits until the entry file holds `n` lines, the last one with a standard text when
    // `keyed`.
    bool waitForLines(uint32_t n, bool keyed = false)
    {
        for (QDeadlineTimer until(30000); !until.hasExpired(); QThread::msleep(20)) {
            auto r = xbase::Table::open(lote(), xbase::OpenMode::Shared);
            if (r && r.table->recCount() == n) {
                r.table->goTo(n);
                if (!keyed || r.table->str("HISTOR").find_first_not_of(' ') != std::string::npos)
                    return true;
            }
        }
        return false;
    }
    static std::string output(test::HelperProcess& p)
    {
        std::string out;
        for (std::string l = p.line(); !l.empty(); l = p.line())
            out += l + "\n";
        return out;
    }
    std::vector<std::string> stored()
    {
        auto t = xbase::Table::open(lote(), xbase::OpenMode::Shared).table;
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip())
            out.push_back(t->str("LANCAM") + " " + t->date("DATALA") + " " + t->str("CONTAD") + " " +
                          std::to_string(t->scaled("VALORD")) + " " + t->str("COMPLE"));
        return out;
    }
    std::string lote() const { return company("LOTE0424.DBF").toStdString(); }
};

// The first grid appends its line and is held there while the second keys a whole line of
// its own; then the first goes on. Each line holds its own station's values, stored once,
// and the entry no one touched is as it was. Held before typing (the second grid appends
// after the first one's empty line), or held and then pressing plus again once the second
// grid's finished line is the last one (refused: the first grid's own line is empty, and
// the cursor goes there). A day the second grid types on the first one's new line, nothing
// keyed there yet, is refused as in use.
TEST_F(TwoGrids, AppendingAtOnceEachKeysItsOwnLine)
{
    const QByteArray refused = "key Num++\nexpect-message \"Informação\" "
                               "\"É Necessario digitar algum lançamento no Débito ou Crédito!\"\n";
    const QByteArray intoFirst = "pick Lançam. 000002\nedit \"Dia\" 07\n"
                                 "expect-message \"Atenção\" \"Registro em Uso Na Rede\"\n";
    for (const auto& [name, afterHold] : {std::pair<const char*, QByteArray>{"held before typing", ""},
                                          std::pair<const char*, QByteArray>{"held, then plus again", refused}}) {
        SCOPED_TRACE(name);
        if (QFile::remove(dir.file("go")))  // the second round: April anew
            freshApril();
        test::HelperProcess first(QStringLiteral("pemk_driver"),
                                  grid("first.txt", gridScript("05", "43", "200", "FIRST", holdAt("go") + afterHold)));
        ASSERT_TRUE(waitForLines(2)) << "no line appended by the first grid";
        QByteArray second;
        EXPECT_EQ(test::runProgram(test::helperProgram("pemk_driver"),
                                   grid("second.txt", gridScript("06", "124", "300", "SECOND", "", intoFirst)), &second),
                  0)
            << second.toStdString();
        EXPECT_FALSE(second.contains("Necessario")) << second.toStdString();
        letGo("go");
        EXPECT_EQ(first.finish(), 0);
        const std::string out = output(first);
        EXPECT_EQ(out.find("script-error"), std::string::npos) << out;
        EXPECT_EQ(stored(), (std::vector<std::string>{"000001 20240401 000043 10000 UNTOUCHED",
                                                      "000002 20240405 000043 20000 FIRST",
                                                      "000003 20240406 000124 30000 SECOND"}));
    }
}

} // namespace
