// The month posting run by the engine with recorders: figures, files and the exact notices.
#include "engine/monthrun.h"
#include "engine/posting.h"
#include "support/enginefixture.h"
#include "support/filesnapshot.h"
#include "xbase/cdx.h"
#include "xbase/dbf.h"
#include "xbase/keyexpr.h"
#include "xbase/osfile.h"
#include "xbase/path.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <sstream>

// The header's declarations are placed in Qt's namespace. That is where argument-dependent lookup
// searches for functions taking Qt types such as QString.
QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk;
using engine::Period;
using engine::PostingOutcome;

namespace {

using test::Account;
using test::Line;

// Every test of this fixture starts with the HISTOR, CONTROLE and PLANO tables made. The session,
// the progress recorder and the notice recorder come from EngineBooks.
class EnginePosting : public test::EngineBooks {
protected:
    void SetUp() override
    {
        make(engine::HISTOR());
        make(engine::CONTROLE());
        make(engine::PLANO());
    }

    // Runs the month posting on the fixture's session. Progress lines and notices are gathered in
    // the recorders, which the tests inspect afterwards.
    PostingOutcome post(int month, int year) { return engine::postMonth(session, Period(month, year), progress, notices); }

    // Three accounts with their opening balances in cents. 000003 has grade "3", and posting to it
    // is refused with the "não é grau 4" notice.
    const std::vector<Account> accounts{
        {"000001", "1.1.01", "4", 100000}, {"000002", "2.1.01", "4", 0}, {"000003", "1.1", "3", 50000}};
};

TEST_F(EnginePosting, PostsFiguresJournalAndPhases)
{
    // Lays the files of an earlier month 02/24 and of year 23 that the chain checks look for. The
    // refusal cases below show which files those checks need.
    chainFor("02", "24", "23");
    makeChart(3, accounts);
    // The entries are keyed out of date order. Two one-sided entries fall on 02/03: a credit
    // alone, then a debit alone.
    makeEntries("03", "24",
                {{"20240303", "000001", "000002", 10000, 10000},
                 {"20240301", "000001", "000002", 15000, 15000},
                 {"20240302", "", "000001", 0, 2500},
                 {"20240302", "000002", "", 2500, 0}});
    // A run that posts shows no notice at all. Any notice that does appear is printed with the
    // failure.
    EXPECT_EQ(post(3, 24), PostingOutcome::Posted);
    EXPECT_TRUE(notices.notices.empty()) << notices.lines().join('\n').toStdString();
    // Posting goes through two phases, entries and then chart balances, each with a preparing text
    // and a waiting text.
    EXPECT_EQ(progress.lines,
              (QStringList{"phase Gerando Lançamentos", "text Preparando...", "text Aguarde Gerando Lançamentos..",
                           "phase Gerando Saldos do Plano", "text Preparando...", "text Aguarde Gerando Saldos.."}));
    // The journal numbers the entries by date. The 01/03 entry becomes 000001, the two 02/03
    // entries become 000002 and 000003 in keyed order, and the 03/03 entry becomes 000004. A
    // two-sided entry gives a debit line and a credit line, each naming the other account. A
    // one-sided entry leaves the other account blank.
    EXPECT_EQ(journal("03", "24"), (std::vector<std::string>{
                                       "000001|000001|1.1.01|000002|15000|0|20240301",
                                       "000001|000002|2.1.01|000001|0|15000|20240301",
                                       "000002|000001|1.1.01|      |0|2500|20240302",
                                       "000003|000002|2.1.01|      |2500|0|20240302",
                                       "000004|000001|1.1.01|000002|10000|0|20240303",
                                       "000004|000002|2.1.01|000001|0|10000|20240303",
                                   }));
    // Each row lists code, March opening, debits, credits, final balance, and April's opening. For
    // 000001: 100000 + 25000 − 2500 = 122500. For 000002: 0 + 2500 − 25000 = −22500. Account
    // 000003 has no entries and carries its 50000.
    EXPECT_EQ(chart(3, "P04SI"), (std::vector<std::string>{"000001 100000 25000 2500 122500 122500",
                                                          "000002 0 2500 25000 -22500 -22500",
                                                          "000003 50000 0 0 50000 50000"}));
    // The run leaves an index for the new journal and no working "~" files behind.
    EXPECT_TRUE(xbase::fileExists(session.indexPath(engine::DIAR("03", "24"))));
    EXPECT_TRUE(noWorkFiles());
}

// The cases build on one another. Each arrange adds the one file the previous case lacked, so the
// run gets one check further every time; reordering the cases breaks them.
TEST_F(EnginePosting, ChainRefusalsChangeNothing)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        PostingOutcome outcome;
        const char* notice;
    };
    makeChart(3, accounts);
    // In order, the cases meet: no entry file for 02/24; no journal for 02/24; no entry file for
    // 03/24; no journal for 12/23; no year archive for 23; an existing journal for 04/24; and
    // finally an existing journal for 03/24.
    const std::vector<Case> cases{
        {"previous not keyed", [] {}, PostingOutcome::PreviousNotKeyed,
         "info \"Informação\" \"O mês anterior não foi digitado.0224\""},
        {"previous not posted", [&] { make(engine::LOTE("02", "24")); }, PostingOutcome::PreviousNotPosted,
         "info \"Informação\" \"O mês anterior não foi gerado.0224\""},
        {"not keyed", [&] { make(engine::DIAR("02", "24")); }, PostingOutcome::NotKeyed,
         "tone info \"Informação\" \"O mês não foi digitado!!.\""},
        {"no December", [&] { makeEntries("03", "24", {{"20240301", "000001", "000002", 100, 100}}); },
         PostingOutcome::NoLastDecember,
         "tone info \"Informações\" \"Não e Possivel Gerar o Mês , Não existe Diário do Mês 12 do Ano:23, Gerado \""},
        {"no year archive", [&] { make(engine::DIAR("12", "23")); }, PostingOutcome::NoYearArchive,
         "tone info \"Informações\" \"Não e Possivel Gerar o Mês , Não existe Encerramento Anual referente o ano "
         "de:23, Verifique a necessidade de encerramento do ano e volte a gerar o mês novamente\""},
        {"next posted", [&] { make(engine::PLANOyy("23")); make(engine::DIAR("04", "24")); },
         PostingOutcome::NextPosted, "tone info \"Informação\" \"O mês posterior já foi gerado.\""},
        {"already posted", [&] { make(engine::DIAR("03", "24")); }, PostingOutcome::AlreadyPosted,
         "info \"Informação\" \"Este mês já foi gerado.\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // Only the notices are cleared between cases. The progress lines are expected to stay
        // empty throughout, because no refusal here starts a phase.
        notices.notices.clear();
        EXPECT_EQ(post(3, 24), c.outcome);
        EXPECT_EQ(notices.lines(), QStringList{QString::fromUtf8(c.notice)});
        EXPECT_TRUE(progress.lines.isEmpty());
        // After any refusal, account 000001 shows no March movement and no April opening.
        EXPECT_EQ(chart(3, "P04SI")[0], "000001 100000 0 0 0 0");
    }
}

// Each case keys entries with one faulty entry. The run is refused after it has started and rolls
// the month back.
TEST_F(EnginePosting, RefusedEntriesRollTheMonthBack)
{
    struct Case {
        const char* what;
        std::vector<Line> lines;
        QStringList notices;
    };
    // When several entries are faulty, the notices come in the order of the stored date text. For
    // example, 30/02 (20240230) is named before 31/04 (20240431), and 2023 before 04/2024 before
    // 2025, whatever their keyed numbers.
    const std::vector<Case> cases{
        {"synthetic account",
         {{"20240301", "000001", "000002", 100, 100}, {"20240302", "000003", "000002", 100, 100}},
         {"tone info \"Atenção\" \"O codigo reduzido da conta não é grau 4, Codigo:000003 \""}},
        {"zero entry",
         {{"20240301", "000001", "000002", 100, 100}, {"20240302", "000001", "000002", 0, 0}},
         {"info \"Atenção\" \"Atenção não e possivel gerar o mês pois existe lançamento com valor zerado, "
          "Lançamento:000002 Dia:02/03/2024\""}},
        // An entry without a date would reach the journal without one.
        {"entry without a date",
         {{"20240301", "000001", "000002", 100, 100}, {"", "000001", "000002", 300, 300}},
         {"info \"Atenção\" \"Atenção não e possivel gerar o mês pois existe lançamento sem data, "
          "Lançamento:000002\""}},
        // Nor with a date no calendar has, or one of another month or year.
        {"dates no calendar has",
         {{"20240301", "000001", "000002", 100, 100}, {"20240431", "000001", "000002", 300, 300},
          {"20240230", "000001", "000002", 300, 300}},
         {"info \"Atenção\" \"Atenção não e possivel gerar o mês pois existe lançamento com data invalida, "
          "Lançamento:000003 Data:30/02/2024\"",
          "info \"Atenção\" \"Atenção não e possivel gerar o mês pois existe lançamento com data invalida, "
          "Lançamento:000002 Data:31/04/2024\""}},
        {"dates of another month",
         {{"20240315", "000001", "000002", 100, 100}, {"20230715", "000001", "000002", 300, 300},
          {"20250301", "000001", "000002", 300, 300}, {"20240401", "000001", "000002", 300, 300}},
         {"info \"Atenção\" \"Atenção não e possivel gerar o mês pois existe lançamento com data fora do mês "
          "03/2024, Lançamento:000002 Data:15/07/2023\"",
          "info \"Atenção\" \"Atenção não e possivel gerar o mês pois existe lançamento com data fora do mês "
          "03/2024, Lançamento:000004 Data:01/04/2024\"",
          "info \"Atenção\" \"Atenção não e possivel gerar o mês pois existe lançamento com data fora do mês "
          "03/2024, Lançamento:000003 Data:01/03/2025\""}},
    };
    chainFor("02", "24", "23");
    makeChart(3, accounts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeEntries("03", "24", c.lines);
        // Closes every table so that the files are complete on disk before they are snapshot.
        xbase::Table::closeAll();
        const test::Files before = test::snapshot(dir.path());
        notices.notices.clear();
        progress.lines.clear();
        EXPECT_EQ(post(3, 24), PostingOutcome::EntryRefused);
        EXPECT_EQ(notices.lines().join('\n').toStdString(), c.notices.join('\n').toStdString());
        // Every file as it was, byte for byte: the entries keep the numbers they had.
        EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
        // The restore phase shows that the run had already begun changing the month before the
        // faulty entry stopped it.
        EXPECT_TRUE(progress.lines.contains("phase Restaurando Lançamentos"));
        EXPECT_FALSE(exists(engine::DIAR("03", "24")));
        EXPECT_TRUE(noWorkFiles());
        EXPECT_EQ(chart(3, "P04SI"), (std::vector<std::string>{"000001 100000 0 0 0 0", "000002 0 0 0 0 0",
                                                              "000003 50000 0 0 0 0"}));
    }
}

// Entries keyed out of date order: a refused run names each entry by the number the entry
// file holds, before the run and after it, never by the one the renumbering would give.
TEST_F(EnginePosting, RefusalsNameEntriesByTheirStoredNumbers)
{
    // Keyed 000001 on 05/03, 000002 and 000003 on 02/03, 000004 on 05/03: by date they
    // would be 000003, 000001, 000002 and 000004.
    const std::vector<Line> keyed{{"20240305", "000001", "000002", 100, 100},
                                  {"20240302", "000001", "000002", 200, 200},
                                  {"20240302", "000002", "000001", 300, 300},
                                  {"20240305", "000001", "000002", 400, 400}};
    // Each case alters one entry of the keyed list and names the notice that entry should give.
    struct Case {
        const char* what;
        size_t entry;  // keyed position of the entry changed
        std::function<void(Line&)> change;
        const char* notice;
    };
    // Every notice that does not start with a tone shares this opening text.
    const char* prefix = "info \"Atenção\" \"Atenção não e possivel gerar o mês pois existe lançamento ";
    const std::vector<Case> cases{
        {"date no calendar has", 0, [](Line& l) { l.date = "20240431"; },
         "com data invalida, Lançamento:000001 Data:31/04/2024\""},
        {"date of another month", 3, [](Line& l) { l.date = "20240229"; },
         "com data fora do mês 03/2024, Lançamento:000004 Data:29/02/2024\""},
        {"no date", 3, [](Line& l) { l.date = ""; }, "sem data, Lançamento:000004\""},
        {"zero amounts", 2, [](Line& l) { l.debitCents = l.creditCents = 0; },
         "com valor zerado, Lançamento:000003 Dia:02/03/2024\""},
        {"unknown debit account", 0, [](Line& l) { l.debit = "000999"; },
         "tone info \"Atenção\" \"O codigo reduzido da conta não foi localizado 000999 Lançamento:000001 \""},
        {"unknown credit account", 1, [](Line& l) { l.credit = "000998"; },
         "tone info \"Atenção\" \"O codigo reduzido da conta não foi localizado 000998 Lançamento:000002 \""},
    };
    chainFor("02", "24", "23");
    makeChart(3, accounts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Line> lines = keyed;
        // Each case works on a fresh copy of the keyed entries, so the changes of earlier cases do
        // not carry over.
        c.change(lines[c.entry]);
        makeEntries("03", "24", lines);
        xbase::Table::closeAll();
        const test::Files before = test::snapshot(dir.path());
        notices.notices.clear();
        EXPECT_EQ(post(3, 24), PostingOutcome::EntryRefused);
        const QString notice = QString::fromUtf8(c.notice);
        // Notices starting with "tone" are whole lines. The other notices get the shared prefix.
        EXPECT_EQ(notices.lines(),
                  QStringList{notice.startsWith(QLatin1String("tone")) ? notice : QString::fromUtf8(prefix) + notice});
        // The entry file afterwards: the numbers the messages name.
        EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
    }
}

// The test itself holds the entry file open, shared. The run must refuse before it touches
// anything.
TEST_F(EnginePosting, EntriesOpenElsewhereAreRefusedBeforeAnyChange)
{
    chainFor("02", "24", "23");
    makeChart(3, accounts);
    makeEntries("03", "24", {{"20240301", "000001", "000002", 100, 100}});
    auto held = open(engine::LOTE("03", "24"), xbase::OpenMode::Shared);
    EXPECT_EQ(post(3, 24), PostingOutcome::EntriesInUse);
    EXPECT_EQ(notices.lines(), QStringList{"info \"Informação\" \"Digitação do Mês ainda esta aberto na rede ou em uso "
                                           "local , necessario fechar digitação para gerar o mês\""});
    // Releases the test's hold before checking that no working file was left.
    held.reset();
    EXPECT_TRUE(noWorkFiles());
}

// A chart whose index the run must make first: a rebuild that cannot write its recovery
// record or its index is told as such (not as a table in use), and the books stay as they
// were, whichever write fails.
TEST_F(EnginePosting, AChartIndexThatCannotBeWrittenIsToldAsSuch)
{
    chainFor("02", "24", "23");
    makeChart(3, accounts);
    makeEntries("03", "24", {{"20240301", "000001", "000002", 100, 100}});
    xbase::Table::closeAll();
    // Without the chart's index, the run has to rebuild it before posting.
    ASSERT_TRUE(xbase::eraseFile(session.indexPath(engine::PLANO())));
    const test::Files before = test::snapshot(dir.path());
    // The chart's index, once made, stays when the run fails afterwards.
    ASSERT_TRUE(engine::rebuildIndex(session, engine::PLANO()));
    const test::Files indexed = test::snapshot(dir.path());
    // Puts the books back to the state without the index.
    ASSERT_TRUE(test::layFiles(dir.path(), before));
    // The notices embed the system's text for ENOSPC, so the expected text is made the same way.
    const QString reason = QString::fromLocal8Bit(std::strerror(ENOSPC));
    // Run n fails the n-th write with ENOSPC. Once n passes the number of writes a run makes,
    // nothing fails and the run posts. The bound of 500 stops a run that never gets there.
    for (long call = 1;; ++call) {
        SCOPED_TRACE(call);
        ASSERT_LT(call, 500);
        notices.notices.clear();
        xbase::os::failCall(xbase::os::FaultWrite, call, ENOSPC);
        const PostingOutcome outcome = post(3, 24);
        xbase::os::stopFailing();
        xbase::Table::closeAll();
        if (outcome == PostingOutcome::Posted)
            break;  // every write of the run was failed once
        const QString told = notices.lines().join('\n');
        // A failed recovery record means no entry was altered. Any other failed write is told as a
        // general write failure.
        if (outcome == PostingOutcome::NotRecorded) {
            EXPECT_EQ(told, "stop \"Atenção\" \"Não foi possível gravar o arquivo de recuperação (" + reason
                                + "); nenhum lançamento foi alterado.\"");
        } else {
            EXPECT_EQ(outcome, PostingOutcome::NotWritten) << told.toStdString();
            EXPECT_EQ(told, "stop \"Atenção\" \"Não foi possível gravar os arquivos (" + reason
                                + "); nada foi alterado.\"");
        }
        const test::Files now = test::snapshot(dir.path());
        // Whichever write failed, the files equal either the rebuilt-index state or the original
        // state exactly.
        if (test::differing(now, indexed) != "") {
            EXPECT_EQ(test::differing(now, before), "");
        }
        // Every attempt starts again from the original files.
        ASSERT_TRUE(test::layFiles(dir.path(), before));
    }
}

// A table file read without the engine: its records as stored, deleted flag included.
std::vector<std::string> storedRecords(const std::string& path)
{
    // Reads the table's header as stored: the record count at byte 4 (four bytes), the header
    // length at byte 8, and the record length at byte 10.
    const QByteArray b = test::readAll(QString::fromStdString(path));
    // Reads two bytes little-endian. For example, the bytes 0x10 0x27 give 10000.
    auto u16 = [&](int at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8; };
    const uint32_t count = u16(4) | u16(6) << 16, headerLength = u16(8), recordLength = u16(10);
    std::vector<std::string> out;
    for (uint32_t n = 0; n < count; ++n)
        out.emplace_back(b.constData() + headerLength + n * recordLength, recordLength);
    return out;
}

// Strips trailing blanks, then writes each byte as two lowercase hex digits. For example, "AB "
// gives "4142".
std::string hexOf(std::string k)
{
    while (!k.empty() && k.back() == ' ')
        k.pop_back();
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : k) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Every tag of a table's index as Perl's XBase::Index lists it must equal the records' keys
// sorted, each record once.
void expectIndexReadsInOrder(const std::string& table, const std::string& index, const xbase::FieldList& fields,
                             const std::vector<engine::TagDef>& tags)
{
    // Deleted records are read too, so their keys are expected in the index as well.
    const std::vector<std::string> records = storedRecords(table);
    QStringList args{test::sourcePath("xbase/cdx_dump.pl"), QString::fromStdString(index)};
    std::string want = "TAGS";
    std::vector<std::string> names;
    // Tag names are compared in upper case. The TAGS line lists them sorted.
    for (const auto& tag : tags) {
        std::string n = tag.name;
        for (char& ch : n)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        names.push_back(n);
    }
    std::vector<std::string> sortedNames = names;
    std::sort(sortedNames.begin(), sortedNames.end());
    for (const auto& n : sortedNames)
        want += " " + n;
    want += "\n";
    for (size_t t = 0; t < tags.size(); ++t) {
        // Each tag's key expression is evaluated on every stored record. Its key type is passed to
        // the script as NAME=type.
        const xbase::KeyExpr key(tags[t].expr, xbase::layoutFields(fields));
        args << QString::fromStdString(names[t] + "=" + key.keyType());
        std::vector<std::pair<std::string, uint32_t>> keys;
        // Record numbers start at 1, matching the index.
        for (uint32_t n = 1; n <= records.size(); ++n)
            keys.emplace_back(key.evaluate(records[n - 1]), n);
        // Pairs sort by key bytes, and records with equal keys sort by record number.
        std::sort(keys.begin(), keys.end());
        want += "TAG " + names[t] + "\n";
        char buf[64];
        for (const auto& [k, n] : keys) {
            // Numeric keys are decoded back and printed with four decimals. Other keys are printed
            // in hex without their padding.
            if (key.keyType() == 'N') {
                std::snprintf(buf, sizeof buf, "%.4f %u\n", xbase::decodeNumericKey(k), n);
                want += buf;
            } else {
                want += hexOf(k) + " " + std::to_string(n) + "\n";
            }
        }
    }
    QByteArray out;
    // Runs perl with the dump script. A nonzero exit fails the test with the script's output.
    ASSERT_EQ(test::runProgram(QStringLiteral("perl"), args, &out), 0) << out.toStdString();
    const std::string got = out.toStdString();
    std::istringstream a(got), b(want);
    std::string la, lb;
    int line = 0;
    // Compares line by line, so a failure names the first line that differs.
    while (std::getline(b, lb)) {
        ++line;
        ASSERT_TRUE(std::getline(a, la)) << index << ": perl output ends at line " << line;
        ASSERT_EQ(la, lb) << index << ": line " << line;
    }
    // The script must print nothing after the expected lines.
    EXPECT_FALSE(std::getline(a, la)) << index << ": extra perl output: " << la;
}

// A generated month of a few thousand entries: every account's figures and the journal
// against sums made here from the entries, and the index files as another reader walks them.
TEST_F(EnginePosting, GeneratedMonthMatchesSumsMadeFromTheEntries)
{
    chainFor("02", "24", "23");
    // Two synthetic accounts and forty analytic ones with opening balances.
    std::vector<std::string> codes, codctas;
    // 000001 and 000002 have grades below 4, take no entries and keep only their zero openings.
    // The forty grade-4 accounts get codes 000100..000139, account codes 11000..11039 and openings
    // of i·1000 − 7000 cents. So account 0 opens at −7000, and the first seven open negative.
    std::vector<Account> accounts{{"000001", "1", "1", 0}, {"000002", "11", "3", 0}};
    for (int i = 0; i < 40; ++i) {
        char code[8], codcta[16];
        std::snprintf(code, sizeof code, "%06d", 100 + i);
        std::snprintf(codcta, sizeof codcta, "11%03d", i);
        codes.push_back(code);
        codctas.push_back(codcta);
    }
    for (int i = 0; i < 40; ++i)
        accounts.push_back({codes[size_t(i)].c_str(), codctas[size_t(i)].c_str(), "4", int64_t(i) * 1000 - 7000});
    makeChart(3, accounts);

    struct Generated {
        std::string date;
        int debit = -1, credit = -1;  // account index, -1 for none
        int64_t cents = 0;
        std::string comple;
        bool deleted = false;
    };
    // The fixed seed makes every run generate the same month.
    std::mt19937 rng(20240311);
    std::vector<Generated> entries;
    for (int i = 0; i < 3000; ++i) {
        char date[9];
        // Days run from 1 to 31, all valid in March, so no entry is refused for its date.
        std::snprintf(date, sizeof date, "202403%02d", int(rng() % 31) + 1);
        // Amounts run from 1 to 5000000 cents and are never zero.
        const int64_t cents = int64_t(rng() % 5000000) + 1;
        // The debit and credit accounts may be the same one.
        const int d = int(rng() % 40), c = int(rng() % 40);
        const std::string comple = "NF " + std::to_string(i);
        // Each i ending in 7 keys two records, so the 3000 draws give 3300 records.
        if (i % 10 == 7) {
            // A one-sided pair on one day: a debit alone, then a credit alone.
            entries.push_back({date, d, -1, cents, comple, false});
            entries.push_back({date, -1, c, cents, comple + "C", false});
        } else {
            // Only two-sided entries are deleted. With i % 97 == 5, that is about thirty of them.
            entries.push_back({date, d, c, cents, comple, i % 97 == 5});
        }
    }
    make(engine::LOTE("03", "24"));
    {
        auto t = open(engine::LOTE("03", "24"), xbase::OpenMode::Exclusive);
        engine::EntryRecord lote(*t);
        for (const Generated& e : entries) {
            t->append();
            // Every entry is keyed with the same number, so only the run's renumbering can make
            // the numbers the test expects.
            lote.setRaw(engine::Entry::LANCAM, "999999");
            lote.setDtos(engine::Entry::DATALA, e.date);
            if (e.debit >= 0)
                lote.setRaw(engine::Entry::CONTAD, codes[size_t(e.debit)]);
            if (e.credit >= 0)
                lote.setRaw(engine::Entry::CONTAC, codes[size_t(e.credit)]);
            // Only the side with an account carries the amount. The other side is zero.
            lote.setMoney(engine::Entry::VALORD, base::Money::fromCents(e.debit >= 0 ? e.cents : 0));
            lote.setMoney(engine::Entry::VALORC, base::Money::fromCents(e.credit >= 0 ? e.cents : 0));
            lote.setRaw(engine::Entry::HISTOR, "007");
            lote.setRaw(engine::Entry::COMPLE, e.comple);
            t->commit();
            // The record is deleted after its commit. It stays in the file and must be skipped by
            // the posting.
            if (e.deleted)
                t->deleteRecord();
        }
    }

    ASSERT_EQ(post(3, 24), PostingOutcome::Posted) << notices.lines().join('\n').toStdString();

    // The sums made from the entries: numbers by date, then record order.
    std::vector<size_t> order;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].deleted)
            order.push_back(i);
    // Numbering follows the date text; entries on the same day keep their keyed order because the
    // sort is stable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return entries[a].date < entries[b].date; });
    std::map<std::string, std::pair<int64_t, int64_t>> sums;  // code -> debits, credits
    std::vector<std::string> wantJournal;
    // Deleted records are expected to keep the number they were keyed with.
    std::vector<std::string> wantNumbers(entries.size(), "999999");
    auto money = [](int64_t cents) { return std::to_string(cents); };
    for (size_t k = 0; k < order.size(); ++k) {
        const Generated& e = entries[order[k]];
        char number[24];
        std::snprintf(number, sizeof number, "%06zu", k + 1);
        wantNumbers[order[k]] = number;
        const std::string d = e.debit >= 0 ? codes[size_t(e.debit)] : "      ";
        const std::string c = e.credit >= 0 ? codes[size_t(e.credit)] : "      ";
        // An entry gives its debit line before its credit line, and each line names the other
        // side's account or blanks.
        if (e.debit >= 0) {
            sums[d].first += e.cents;
            wantJournal.push_back(std::string(number) + "|" + d + "|" + codctas[size_t(e.debit)] + "|" + c + "|"
                                  + money(e.cents) + "|0|" + e.date);
        }
        if (e.credit >= 0) {
            sums[c].second += e.cents;
            wantJournal.push_back(std::string(number) + "|" + c + "|" + codctas[size_t(e.credit)] + "|" + d + "|0|"
                                  + money(e.cents) + "|" + e.date);
        }
    }
    std::vector<std::string> wantChart;
    for (const Account& a : accounts) {
        // Reading the map adds a zero pair for accounts without entries, such as the two synthetic
        // ones.
        const auto [de, cr] = sums[a.code];
        // Final balance = opening + debits − credits. April's opening is expected to equal it.
        const int64_t sf = a.openingCents + de - cr;
        wantChart.push_back(std::string(a.code) + " " + money(a.openingCents) + " " + money(de) + " " + money(cr) + " "
                            + money(sf) + " " + money(sf));
    }
    EXPECT_EQ(chart(3, "P04SI"), wantChart);
    EXPECT_EQ(journal("03", "24"), wantJournal);

    // The entry file keeps every record, deleted ones too, with its new numbers.
    const std::vector<std::string> stored = storedRecords(session.tablePath(engine::LOTE("03", "24")));
    // No record is removed from the entry file by posting.
    ASSERT_EQ(stored.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        // The six bytes after the deletion flag are compared as the entry number.
        EXPECT_EQ(stored[i].substr(1, 6), wantNumbers[i]) << "record " << i + 1;
        EXPECT_EQ(stored[i][0] == '*', entries[i].deleted) << "record " << i + 1;
    }

    // Skips only the index checks. The figures, journal and numbers above have already been
    // checked.
    if (test::runProgram(QStringLiteral("perl"), {"-MXBase::Index", "-e", "1"}) != 0)
        GTEST_SKIP() << "perl with XBase::Index is not installed";
    // Both the entry file and the new journal must have indexes that the other reader walks in key
    // order.
    for (const engine::TableDef& def : {engine::LOTE("03", "24"), engine::DIAR("03", "24")}) {
        SCOPED_TRACE(def.file);
        expectIndexReadsInOrder(session.tablePath(def), session.indexPath(def), def.fields, def.tags);
    }
}

} // namespace
