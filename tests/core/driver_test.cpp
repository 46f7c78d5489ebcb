// The start-up paths run from a script through the test driver program.
#include "core/schema.h"
#include "support/testsupport.h"
#include "xbase/table.h"
#include "xbase/path.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

QString driverProgram() { return pemk::test::helperProgram("pemk_driver"); }

// File names are matched without regard to case.
bool present(const pemk::test::TempDir& dir, const char* name)
{
    return pemk::xbase::fileExists(pemk::xbase::resolvePath(dir.file(name).toStdString()));
}

} // namespace

TEST(CoreDriver, SharedAndCompanyTablesFromAnEmptyRoot)
{
    if (!QFile::exists(driverProgram()))
        GTEST_SKIP() << "pemk_driver is not built";
    pemk::test::TempDir dir;
    QByteArray out;
    EXPECT_EQ(pemk::test::runProgram(driverProgram(), {"--root", dir.path(), "CRIADBFE"}, &out), 0);
    EXPECT_EQ(QString::fromUtf8(out), "dialog \" Arquivos 1/1\" \"\"\nexit 0\n");
    EXPECT_EQ(pemk::test::runProgram(driverProgram(), {"--root", dir.path(), "CRIACDX"}, &out), 0);
    EXPECT_EQ(QString::fromUtf8(out), "dialog \"Reorganizar Indices\" \"\"\nexit 0\n");
    for (const char* name : {"SEMPRE09.DBF", "PLANOECF.DBF", "sempre09.cdx", "planoECF.cdx"})
        EXPECT_TRUE(present(dir, name)) << name;

    EXPECT_EQ(pemk::test::runProgram(driverProgram(), {"--root", dir.path(), "CRIADBFF", "07"}, &out), 0);
    EXPECT_EQ(pemk::test::runProgram(driverProgram(), {"--root", dir.path(), "INDEXAREMP", "07"}, &out), 0);
    for (const char* name : {"EMP07/CONTROLE.DBF", "EMP07/DADOSENC.DBF", "EMP07/PLANO.DBF", "EMP07/plano.cdx"})
        EXPECT_TRUE(present(dir, name)) << name;

    // A company number that is not two digits never becomes a folder name.
    EXPECT_EQ(pemk::test::runProgram(driverProgram(), {"--root", dir.path(), "CRIADBFF", "../x"}, &out), 2);
}

namespace {

void copyTree(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    const QDir src(from);
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir())
            copyTree(fi.filePath(), to + "/" + fi.fileName());
        else
            QFile::copy(fi.filePath(), to + "/" + fi.fileName());
    }
}

void removeIndexes(const QString& folder)
{
    const QDir d(folder);
    for (const QFileInfo& fi : d.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir())
            removeIndexes(fi.filePath());
        else if (fi.suffix().compare("cdx", Qt::CaseInsensitive) == 0)
            QFile::remove(fi.filePath());
    }
}

// Every index file under a folder, in name order.
QStringList indexFiles(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, {"*.cdx", "*.CDX"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    out.sort();
    return out;
}

// Each index file takes the bytes of the next one: every table has another table's index.
void swapIndexes(const QString& folder)
{
    const QStringList files = indexFiles(folder);
    std::vector<QByteArray> bytes;
    for (const QString& f : files)
        bytes.push_back(pemk::test::readAll(f));
    for (qsizetype i = 0; i < files.size(); ++i) {
        QFile f(files[i]);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes[size_t((i + 1) % files.size())]);
    }
}

// Each index file cut to half its length.
void cutIndexes(const QString& folder)
{
    for (const QString& f : indexFiles(folder))
        QFile(f).resize(QFileInfo(f).size() / 2);
}

// A table whose header counts records its file does not hold.
void tearTable(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return;
    QByteArray head = f.read(8);
    head[4] = char(head[4] + 7);
    f.seek(0);
    f.write(head);
}

// One driver run: its output, or "timed out".
struct DriverRun {
    QString op, what;
    QString output;
    int code = -1;
};

// Runs each (operation, root, script) at most four at a time.
void runAll(std::vector<DriverRun>& runs, const std::vector<std::pair<QString, QString>>& rootAndScript)
{
    const int parallel = 4;
    std::vector<std::unique_ptr<QProcess>> procs(runs.size());
    size_t next = 0, done = 0;
    std::vector<size_t> active;
    while (done < runs.size()) {
        while (active.size() < size_t(parallel) && next < runs.size()) {
            auto& p = procs[next];
            p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::MergedChannels);
            QStringList args{"--root", rootAndScript[next].first};
            if (!rootAndScript[next].second.isEmpty())
                args << "--script" << rootAndScript[next].second;
            args << runs[next].op;
            p->start(driverProgram(), args);
            active.push_back(next++);
        }
        const size_t i = active.front();
        active.erase(active.begin());
        if (!procs[i]->waitForFinished(180000)) {
            procs[i]->kill();
            procs[i]->waitForFinished();
            runs[i].output = "timed out";
        } else {
            runs[i].output = QString::fromUtf8(procs[i]->readAll());
            runs[i].code = procs[i]->exitStatus() == QProcess::NormalExit ? procs[i]->exitCode() : -3;
        }
        procs[i].reset();
        ++done;
    }
}

// One kind of damage done to a copy of the company's data root.
struct Damage {
    const char* name;  // the test case's name
    const char* what;
    void (*damage)(const QString& root);
};

const Damage kDamages[] = {
    {"IndexFilesDeleted", "index files deleted", [](const QString& root) { removeIndexes(root); }},
    {"ChartMissing", "chart missing", [](const QString& root) {
         QFile::remove(root + "/EMP01/PLANO.DBF");
         QFile::remove(root + "/EMP01/plano.cdx");
     }},
    {"IndexFilesSwapped", "index files swapped", [](const QString& root) { swapIndexes(root); }},
    {"IndexFilesCutShort", "index files cut short", [](const QString& root) { cutIndexes(root); }},
    {"EntryFileTorn", "entry file torn", [](const QString& root) {
         tearTable(QString::fromStdString(pemk::xbase::resolvePath((root + "/EMP01/LOTE0324.DBF").toStdString())));
     }},
};

// Each kind of damage is a case of its own, so that the test runner spreads them over the
// processors.
class DamagedRoot : public ::testing::TestWithParam<size_t> {};

} // namespace

// Every operation of the driver, on a company whose index files were all deleted, swapped
// for other tables' or cut short, on one that lacks a table and on one with a torn entry
// file, ends with its own outcome (a message, a refusal, the end of the script), never
// with an exception nobody caught. An operation that opens the period or
// the year dialog is run again with that dialog answered, so that it goes on to its tables.
TEST_P(DamagedRoot, EveryOperationEndsWithItsOwnOutcome)
{
    if (!QFile::exists(driverProgram()))
        GTEST_SKIP() << "pemk_driver is not built";
    const Damage& v = kDamages[GetParam()];
    SCOPED_TRACE(v.what);
    pemk::test::TempDir dir;
    const QString base = dir.file("base");
    QDir().mkpath(base);
    for (const QStringList& step : {QStringList{"CRIADBFE"}, QStringList{"CRIACDX"}, QStringList{"CRIADBFF", "01"},
                                    QStringList{"INDEXAREMP", "01"}})
        ASSERT_EQ(pemk::test::runProgram(driverProgram(), QStringList{"--root", base} + step), 0) << step.join(' ').toStdString();
    // Entries keyed in February and March 2024, with their indexes.
    for (const char* mm : {"02", "03"}) {
        const pemk::core::TableDef def = pemk::core::LOTE(mm, "24");
        const std::string path = (base + "/EMP01/" + QString::fromStdString(def.dbfName())).toStdString();
        pemk::xbase::Table::create(path, def.fields);
        auto t = pemk::xbase::Table::open(path, pemk::xbase::OpenMode::Exclusive).table;
        ASSERT_TRUE(t);
        for (const char* n : {"000001", "000002"}) {
            ASSERT_TRUE(t->append());
            t->setStr("LANCAM", n);
            t->setDate("DATALA", std::string("2024") + mm + "05");
            t->setStr(n[5] == '1' ? "CONTAD" : "CONTAC", "000043");
            t->setScaled(n[5] == '1' ? "VALORD" : "VALORC", 10000);
            t->setStr("HISTOR", "001");
        }
        std::vector<std::pair<std::string, std::string>> tags;
        for (const auto& tag : def.tags)
            tags.emplace_back(tag.name, tag.expr);
        t->createTags(tags);
    }
    const QString period = dir.file("period.txt"), year = dir.file("year.txt");
    {
        QFile f(period);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("type \"Mês\" 03\ntype \"Ano\" 24\npress \"&Ok\"\n");
    }
    {
        QFile f(year);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("type \"Ano\" 24\npress \"&Ok\"\n");
    }

    QByteArray list;
    ASSERT_EQ(pemk::test::runProgram(driverProgram(), {"--list"}, &list), 0);
    QStringList ops = QString::fromUtf8(list).split('\n', Qt::SkipEmptyParts);
    // Operations that only end the program on purpose or run the whole start-up.
    ops.removeAll("KIT_DEMO_EXIT");
    ASSERT_GT(ops.size(), 20);

    int copies = 0;
    auto freshRoot = [&] {
        const QString root = dir.file(QString("r%1").arg(copies++));
        copyTree(base, root);
        v.damage(root);
        return root;
    };
    std::vector<DriverRun> first;
    std::vector<std::pair<QString, QString>> where;
    for (const QString& op : ops) {
        first.push_back({op, "no script", {}, -1});
        where.push_back({freshRoot(), {}});
    }
    runAll(first, where);
    std::vector<DriverRun> second;
    std::vector<std::pair<QString, QString>> where2;
    for (const DriverRun& r : first) {
        if (r.output.startsWith("dialog \"Selecionar Mês/Ano\"")) {
            second.push_back({r.op, "period 03/24", {}, -1});
            where2.push_back({freshRoot(), period});
        } else if (r.output.startsWith("dialog \"Selecionar Ano\"")) {
            second.push_back({r.op, "year 24", {}, -1});
            where2.push_back({freshRoot(), year});
        }
    }
    runAll(second, where2);
    for (const auto* runs : {&first, &second})
        for (const DriverRun& r : *runs) {
            const bool uncaught = r.code == 4 || r.code < 0 || r.output.contains("error uncaught exception");
            EXPECT_FALSE(uncaught) << r.op.toStdString() << " (" << r.what.toStdString() << "):\n"
                                   << r.output.right(600).toStdString();
        }
}

INSTANTIATE_TEST_SUITE_P(CoreDriver, DamagedRoot, ::testing::Range(size_t(0), std::size(kDamages)),
                         [](const auto& info) { return std::string(kDamages[info.param].name); });
