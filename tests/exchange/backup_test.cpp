// ZIP backups and restores: the archives as other ZIP tools read them, the restore of
// what the backup wrote, crafted archives, failed backups and the refusals.
#include "exchange/backup.h"

#include "core/app.h"
#include "core/creators.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/recovery.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/scripted.h"
#include "engine/notices.h"
#include "engine/runguard.h"
#include "engine/tablegate.h"
#include "support/callwatch.h"
#include "support/companyroot.h"
#include "support/filesnapshot.h"
#include "support/killplan.h"
#include "support/sharerules.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"
#include "xbase/tablegate.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <zip.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

using namespace pemk;
using pemk::test::readAll;

namespace {

const QString kWarning = QStringLiteral(
    "Atenção \r\nVerifique se Existe Alguma Estação em Uso Com o Modulo Contabil \r\n, Será Necessario "
    "Encerrar a Aplicação.\r\nEste Processo pode Demorar Alguns Minutos.");
const QString kRestored = QStringLiteral("Restauração Completada Com Exito\r\n\r\n");
const QString kRestoreFailed = QStringLiteral("Não Foi Possivel Descompactar os Dados");

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList zipNames(const QString& path)
{
    QStringList out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        out << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    zip_discard(za);
    return out;
}

QByteArray zipContent(const QString& path, const QString& name, zip_int32_t* method = nullptr)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(za, name.toUtf8().constData(), 0, &st) == 0) {
        if (method)
            *method = st.comp_method;
        zip_file_t* f = zip_fopen_index(za, st.index, 0);
        out.resize(qsizetype(st.size));
        if (f && zip_fread(f, out.data(), st.size) != zip_int64_t(st.size))
            out.clear();
        if (f)
            zip_fclose(f);
    }
    zip_discard(za);
    return out;
}

// Writes an archive with exactly these entries (names as given, no checks).
void writeZip(const QString& path, const std::vector<std::pair<QString, QByteArray>>& entries,
              zip_int32_t method = ZIP_CM_DEFAULT)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    std::vector<QByteArray> keep;
    for (const auto& [name, bytes] : entries) {
        keep.push_back(bytes);
        zip_source_t* s = zip_source_buffer(za, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        const zip_int64_t at = zip_file_add(za, name.toUtf8().constData(), s, ZIP_FL_ENC_RAW);
        ASSERT_GE(at, 0) << name.toStdString();
        ASSERT_EQ(zip_set_file_compression(za, zip_uint64_t(at), method, 0), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

// The bytes of a table with these fields and `rows` records (the first field numbered).
QByteArray tableBytes(const xbase::FieldList& fields, int rows = 0)
{
    test::TempDir tmp;
    const std::string p = tmp.str() + "/T.DBF";
    xbase::Table::create(p, fields);
    {
        auto t = xbase::Table::open(p, xbase::OpenMode::Exclusive).table;
        for (int i = 0; i < rows; ++i) {
            t->append();
            t->setStr(1, std::to_string(100000 + i));
        }
    }
    return readAll(QString::fromStdString(p));
}

// A table's bytes past its header's index flag and date: what a restore must bring back.
QByteArray records(const QByteArray& table)
{
    return table.mid(29);
}

QStringList unzipList(const QString& path)
{
    QByteArray out;
    EXPECT_EQ(test::runProgram(QStringLiteral("zipinfo"), {QStringLiteral("-1"), path}, &out), 0);
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class Backup : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        makeCompanyFolder = false;
        test::CompanyRoot::SetUp();
        root = dir.path() + QStringLiteral("/data");
        drive = dir.path() + QStringLiteral("/pen");
        QDir().mkpath(root);
        QDir().mkpath(drive);
        core::App::get().TMAE = root;
        core::App::get().TVER = QStringLiteral("05.2017.01");
        qputenv("PEMK_CONFIG_DIR", QFile::encodeName(dir.path() + QStringLiteral("/config")));
        QDir().mkpath(dir.path() + QStringLiteral("/config"));
        writeFile(dir.path() + QStringLiteral("/config/pemk.conf"),
                  QByteArray("[drives]\nD = ") + QFile::encodeName(drive) + "\n");
        exchange::setRemovableMediaLister([] { return QStringList(); });
    }
    void TearDown() override
    {
        exchange::setRemovableMediaLister({});
        qunsetenv("PEMK_CONFIG_DIR");
        test::CompanyRoot::TearDown();
    }

    // The company register with companies 01, 03 (no folder) and 07; tables of the root
    // and of the two company folders, with index files beside them.
    void makeData()
    {
        {
            kit::ScriptBackend quiet;
            kit::ScopedBackend scope(quiet);
            core::CRIADBFE();
        }
        core::CLOSEALL();
        {
            core::TablePtr emp = core::USE(core::SEMPRE09(), true);
            ASSERT_TRUE(emp);
            // ".." is no company number: it never becomes a folder name.
            for (const char* n : {"03", "07", ".."}) {
                ASSERT_TRUE(core::appendRecord(*emp));
                core::setFieldText(*emp, "NUMREMP", QString::fromLatin1(n));
            }
        }
        core::CLOSEALL();
        writeFile(root + "/Extra.DBF", extra);
        writeFile(root + "/notes.txt", "not a table");
        writeFile(root + "/EMP01/PLANO.DBF", plano01);
        writeFile(root + "/EMP01/PLANO.CDX", "index 01");
        writeFile(root + "/EMP07/Lote0124.dbf", lote07);
        writeFile(root + "/EMP07/PLANO.DBF", plano07);
        writeFile(root + "/EMP07/plano.cdx", "index 07");
        writeFile(root + "/EMP../X.DBF", "not a company");
    }

    void run(kit::ScriptBackend& sb, void (*routine)())
    {
        {
            kit::ScopedBackend scope(sb);
            routine();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }

    static QStringList messages(const kit::ScriptBackend& sb)
    {
        QStringList out;
        for (const auto& r : sb.messages())
            out << r.title + " | " + r.text;
        return out;
    }

    QStringList rootTables() const
    {
        QStringList out;
        for (const QString& n : QDir(root).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
            if (n.endsWith(".dbf", Qt::CaseInsensitive))
                out << n;
        return out;
    }

    // The subfolder a restore set the months of a company folder aside in.
    QString asideFolder(const QString& company) const
    {
        const QStringList made = QDir(root + "/" + company).entryList({"ANTES_RESTAURACAO_*"}, QDir::Dirs);
        return made.size() == 1 ? root + "/" + company + "/" + made[0] : QString();
    }
    // The lines of the finished restore that name those subfolders.
    QString asideNote(const QStringList& companies) const
    {
        QStringList folders;
        for (const QString& c : companies)
            folders << asideFolder(c);
        return "\r\nOs arquivos de meses e anos que a cópia não contém foram movidos para:\r\n" + folders.join("\r\n");
    }

    // A restore of company 07 at another station, standing still at the first moment of
    // that name in its run (a moment of its recovery record); `before` gets the books of
    // before it. The archive replaces the chart and January and adds February.
    void pauseRestore(const char* moment, std::unique_ptr<test::HelperProcess>& station, test::Files& before)
    {
        makeData();
        core::App::get().TEMP = "EMP07";
        writeZip(drive + "/EMP07.zip", {{"EMP07/PLANO.DBF", tableBytes(core::PLANO().fields, 5)},
                                        {"EMP07/Lote0124.dbf", tableBytes(core::LOTE("01", "24").fields, 3)},
                                        {"EMP07/LOTE0224.DBF", tableBytes(core::LOTE("02", "24").fields, 2)}});
        before = test::snapshot(root);
        const QStringList args{QStringLiteral("restore2"), root, QStringLiteral("07")};
        const test::KillPlan plan = test::planKills(QStringLiteral("exchange_killable"), args);
        const long step = plan.stepOf(moment);
        ASSERT_GT(step, 0) << plan.output.toStdString();
        ASSERT_TRUE(test::layFiles(root, before));
        station = std::make_unique<test::HelperProcess>(QStringLiteral("exchange_killable"),
                                                        args + QStringList{QString::number(step)});
        ASSERT_EQ(station->line(), "PAUSED");
    }

    // The restore temporaries in a company folder.
    std::string restoreTemps(const QString& company) const
    {
        return QDir(root + "/" + company)
            .entryList({".pemk-restore-*"}, QDir::Files | QDir::Hidden, QDir::Name)
            .join(' ')
            .toStdString();
    }

    QString root, drive;
    const QByteArray extra = tableBytes({{"X", 'C', 4, 0}});
    const QByteArray plano01 = tableBytes(core::PLANO().fields, 1);
    const QByteArray plano07 = tableBytes(core::PLANO().fields, 2);
    const QByteArray lote07 = tableBytes(core::LOTE("01", "24").fields, 40);
};

TEST_F(Backup, AllCompaniesGoIntoContabInRegisterOrder)
{
    makeData();
    kit::ScriptBackend sb;
    sb.choose("Unidade", "D:").press("&Ok");
    run(sb, &exchange::COPIASEG1);

    ASSERT_FALSE(sb.records().empty());
    EXPECT_EQ(sb.records()[0].toLine(), "dialog \"Copiar Todas as Empresas\" \"\"");
    EXPECT_EQ(messages(sb), (QStringList{"Informação | \r\n" + drive + "/contab.zip", "Informação | " + kWarning,
                                         "Corvalentia Informatica 05.2017.01 | Processo Concluido com êxito\r\n"
                                         "Arquivo Guardado " + drive + "/contab.zip"}));
    const QString zip = drive + "/contab.zip";
    // Root tables first (company 03 has no folder and gives nothing), then the companies.
    // Another program's table in the data root stays out.
    QStringList expected = rootTables();
    EXPECT_TRUE(expected.contains("SEMPRE09.DBF"));
    EXPECT_EQ(expected.removeAll("Extra.DBF"), 1);
    expected << "EMP01/PLANO.DBF" << "EMP07/Lote0124.dbf" << "EMP07/PLANO.DBF";
    EXPECT_EQ(zipNames(zip), expected);
    EXPECT_EQ(unzipList(zip), expected);
    zip_int32_t method = -1;
    EXPECT_EQ(zipContent(zip, "EMP07/Lote0124.dbf", &method), lote07);
    EXPECT_EQ(method, ZIP_CM_DEFLATE);
    EXPECT_EQ(zipContent(zip, "SEMPRE09.DBF"), readAll(root + "/SEMPRE09.DBF"));
    // Nothing but the archive is left in the folder.
    EXPECT_EQ(QDir(drive).entryList(QDir::Files | QDir::Hidden), QStringList{"contab.zip"});

    // Restoring it puts every table back and drops the index files.
    writeFile(root + "/EMP07/PLANO.DBF", "changed");
    QFile::remove(root + "/EMP01/PLANO.DBF");
    kit::ScriptBackend rs;
    rs.choose("Unidade", "D:").press("&Ok");
    run(rs, &exchange::COPIARES1);
    EXPECT_EQ(messages(rs), (QStringList{"Informação | " + kWarning, "Corvalentia Informatica | " + kRestored + zip,
                                         "Informação | Processo Finalizado ."}));
    EXPECT_EQ(records(readAll(root + "/EMP07/PLANO.DBF")), records(plano07));
    EXPECT_EQ(records(readAll(root + "/EMP01/PLANO.DBF")), records(plano01));
    // The old index files went; the restored tables have theirs made anew.
    EXPECT_NE(readAll(root + "/EMP01/PLANO.CDX"), "index 01");
    EXPECT_NE(readAll(QString::fromStdString(xbase::resolvePath((root + "/EMP07/PLANO.CDX").toStdString()))), "index 07");
    EXPECT_EQ(readAll(root + "/notes.txt"), "not a table");
    EXPECT_TRUE(QDir(root + "/EMP07").entryList(QStringList{".pemk*"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(Backup, RegisterInUseElsewhereRefusesTheBackupOfAll)
{
    makeData();
    test::HelperProcess holder("xbase_locker",
                               {root + "/SEMPRE09.DBF", QStringLiteral("shared")});
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.line(), "ready");
    kit::ScriptBackend sb;
    sb.choose("Unidade", "D:").press("&Ok");
    run(sb, &exchange::COPIASEG1);
    EXPECT_EQ(messages(sb).last(), "Tente Novamente | Arquivo Não Disponível no Momento");
    EXPECT_FALSE(QFile::exists(drive + "/contab.zip"));
    EXPECT_EQ(holder.release(), 0);
}

TEST_F(Backup, OpenCompanyRoundTripAndOnlyItsOwnTablesComeBack)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    kit::ScriptBackend sb;
    sb.choose("Unidade", "D:").press("&Ok");
    run(sb, &exchange::COPIASEG2);
    EXPECT_EQ(sb.records()[0].toLine(), "dialog \"Copiar Empresa Atual \" \"\"");
    EXPECT_EQ(messages(sb), QStringList{"Corvalentia Informatica 05.2017.01 | Processo Concluido com êxito\r\n"
                                        "Arquivo Guardado " + drive + "/EMP07.zip"});
    const QString zip = drive + "/EMP07.zip";
    EXPECT_EQ(unzipList(zip), (QStringList{"EMP07/Lote0124.dbf", "EMP07/PLANO.DBF"}));

    // Another company's tables and root tables in the archive are not taken; a name
    // written with a backslash or in another case replaces the table on disk.
    const QByteArray plano = tableBytes(core::PLANO().fields, 3);
    writeZip(zip, {{"EMP07\\plano.dbf", plano},
                   {"EMP01/PLANO.DBF", "other company"},
                   {"sempre09.dbf", "register"},
                   {"EMP07/x.cdx", "index"}});
    const QByteArray sempre = readAll(root + "/SEMPRE09.DBF");
    kit::ScriptBackend rs;
    rs.choose("Unidade", "D:").press("&Ok");
    run(rs, &exchange::COPIARES2);
    EXPECT_EQ(rs.records()[0].toLine(), "dialog \"Restaurar Empresa Atual\" \"\"");
    EXPECT_EQ(messages(rs), QStringList{"Corvalentia Informatica | " + kRestored + zip + asideNote({"EMP07"})});
    EXPECT_EQ(records(readAll(root + "/EMP07/PLANO.DBF")), records(plano));
    EXPECT_FALSE(QFile::exists(root + "/EMP07/plano.dbf"));
    EXPECT_FALSE(QFile::exists(root + "/EMP07/plano.cdx"));
    EXPECT_FALSE(QFile::exists(root + "/EMP07/x.cdx"));
    EXPECT_EQ(readAll(root + "/EMP01/PLANO.DBF"), plano01);
    EXPECT_EQ(readAll(root + "/SEMPRE09.DBF"), sempre);
}

// The open company's restore of an archive that holds only other tables restores nothing
// and says so.
TEST_F(Backup, RestoreOfTheOpenCompanyRefusesAnArchiveWithoutIt)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    writeZip(drive + "/EMP07.zip", {{"EMP01/PLANO.DBF", tableBytes(core::PLANO().fields, 3)},
                                    {"sempre09.dbf", "register"}});
    kit::ScriptBackend rs;
    rs.choose("Unidade", "D:").press("&Ok");
    run(rs, &exchange::COPIARES2);
    EXPECT_EQ(messages(rs),
              QStringList{"Informação | " + kRestoreFailed + "\r\n" + drive + "/EMP07.zip" +
                          "\r\nO arquivo não contém dados da empresa 07"});
    EXPECT_EQ(readAll(root + "/EMP01/PLANO.DBF"), plano01);
    EXPECT_EQ(readAll(root + "/EMP07/PLANO.DBF"), plano07);
    EXPECT_EQ(readAll(root + "/EMP07/plano.cdx"), "index 07");
}

// The restore of all companies of an archive without one table it takes restores nothing
// and says so; the data root stays as it was, byte for byte, and no folder is made.
TEST_F(Backup, RestoreOfAllRefusesAnArchiveWithoutTables)
{
    makeData();
    const QString zip = drive + "/contab.zip";
    const std::vector<std::pair<const char*, std::vector<std::pair<QString, QByteArray>>>> archives{
        {"a text file", {{"leiame.txt", "Cópia de segurança"}}},
        {"a folder the data root has no place for", {{"EMP00/X.DBF", tableBytes(core::PLANO().fields, 1)}}},
        {"tables of no table's place", {{"EMP01/sub/PLANO.DBF", plano07}, {"PLANO.CDX", "index"}}},
    };
    for (const auto& [what, entries] : archives) {
        SCOPED_TRACE(what);
        const test::Files before = test::snapshot(root);
        writeZip(zip, entries);
        kit::ScriptBackend sb;
        sb.choose("Unidade", "D:").press("&Ok");
        run(sb, &exchange::COPIARES1);
        EXPECT_EQ(messages(sb), (QStringList{"Informação | " + kWarning,
                                             "Informação | " + kRestoreFailed + "\r\n" + zip +
                                                 "\r\nO arquivo não contém dados do sistema",
                                             "Informação | Processo Finalizado ."}));
        EXPECT_EQ(test::differing(test::snapshot(root), before), "");
        EXPECT_FALSE(QFileInfo::exists(root + "/EMP00"));
    }
}

// The restore makes the index of every restored table of the program: the company's chart
// and a month's entry file seek in the same session, without an index check first.
TEST_F(Backup, RestoredTablesAreUsableAtOnce)
{
    core::App& app = core::App::get();
    {
        kit::ScriptBackend quiet;
        kit::ScopedBackend scope(quiet);
        core::CRIADBFE();
        app.TEMP = "EMP01";
        core::CRIADBFF();
    }
    core::CLOSEALL();
    const core::TableDef lote = core::LOTE("03", "26");
    xbase::Table::create(core::tablePath(lote), lote.fields);
    // the code field and the tag over it
    const std::vector<std::tuple<core::TableDef, const char*, const char*>> tables{
        {core::PLANO(), "P_CODIGO", "plano2"}, {lote, "LANCAM", "lote1"}};
    for (const auto& [def, field, tag] : tables) {
        core::TablePtr t = core::USE(def, true);
        ASSERT_TRUE(t);
        for (const char* code : {"000051", "000043"}) {
            ASSERT_TRUE(core::appendRecord(*t));
            t->setStr(field, code);
        }
    }
    core::CLOSEALL();
    kit::ScriptBackend save;
    save.choose("Unidade", "D:").press("&Ok");
    run(save, &exchange::COPIASEG2);
    kit::ScriptBackend back;
    back.choose("Unidade", "D:").press("&Ok");
    run(back, &exchange::COPIARES2);
    EXPECT_EQ(messages(back), QStringList{"Corvalentia Informatica | " + kRestored + drive + "/EMP01.zip"});
    for (const auto& [def, field, tag] : tables) {
        SCOPED_TRACE(def.file);
        EXPECT_TRUE(xbase::fileExists(core::indexPath(def)));
        auto t = xbase::Table::open(core::tablePath(def), xbase::OpenMode::Shared).table;
        ASSERT_TRUE(t);
        EXPECT_EQ(t->tagCount(), int(def.tags.size()));
        EXPECT_TRUE(t->indexSound());
        ASSERT_TRUE(t->setOrder(std::string_view(tag)));
        EXPECT_TRUE(t->seek("000043"));
        EXPECT_EQ(t->recNo(), 2u);
    }
}

TEST_F(Backup, CraftedPathsRefuseTheWholeArchive)
{
    QDir().mkpath(root + "/EMP01");
    const QString outside = dir.path() + "/x.dbf";
    ASSERT_FALSE(QFile::exists("/etc/x.dbf"));
    const std::vector<std::vector<std::pair<QString, QByteArray>>> archives{
        {{"EMP01/GOOD.DBF", "good"}, {"../x.dbf", "evil"}},
        {{"EMP01/GOOD.DBF", "good"}, {"/etc/x.dbf", "evil"}},
        {{"EMP01/GOOD.DBF", "good"}, {"EMP01\\..\\..\\x.dbf", "evil"}},
        {{"EMP01/GOOD.DBF", "good"}, {"C:\\x.dbf", "evil"}},
    };
    for (const auto& entries : archives) {
        writeZip(drive + "/contab.zip", entries);
        kit::ScriptBackend sb;
        sb.choose("Unidade", "D:").press("&Ok");
        run(sb, &exchange::COPIARES1);
        EXPECT_EQ(messages(sb), (QStringList{"Informação | " + kWarning,
                                             "Informação | " + kRestoreFailed + "\r\n" + drive + "/contab.zip" +
                                                 "\r\nA cópia contém o nome " + entries[1].first +
                                                 ", que aponta para fora da pasta de dados.",
                                             "Informação | Processo Finalizado ."}))
            << entries[1].first.toStdString();
        EXPECT_FALSE(QFile::exists(outside));
        EXPECT_FALSE(QFile::exists("/etc/x.dbf"));
        EXPECT_FALSE(QFile::exists(root + "/EMP01/GOOD.DBF"));
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"EMP01"});
    }
}

// A restore writes the program's tables only, each in the folder its kind belongs to: another
// program's table (a valid DBF), a folder that is no company's, a name deeper down, an index
// or any other file stays out of the data root. Temporaries of a restore that was stopped
// go with the next one.
TEST_F(Backup, OnlyTheProgramsTablesAreRestored)
{
    const QByteArray foreign = tableBytes({{"NOME", 'C', 10, 0}}, 2);
    const QByteArray histor = tableBytes(core::HISTOR().fields, 2);
    const QByteArray lote = tableBytes(core::LOTE("01", "24").fields, 2);
    const QByteArray diar = tableBytes(core::DIAR("03", "24").fields, 1);
    const QByteArray plano23 = tableBytes(core::PLANOyy("23").fields, 1);
    writeFile(root + "/.pemk-restore-AbC123.DBF", "left");
    writeFile(root + "/emp02/.pemk-restore-XyZ789.DBF", "left");
    writeZip(drive + "/contab.zip", {{"FOO.DBF", foreign},
                                     {"HISTOR.DBF", histor},
                                     {"usuarios.dbf", foreign},
                                     {"EMP02/", ""},
                                     {"emp02/Lote0124.DBF", lote},
                                     {"EMP02/DIAR0324.DBF", diar},
                                     {"EMP02/PLANO23.DBF", plano23},
                                     {"EMP02/livcaixa.dbf", foreign},
                                     {"EMP02/FOO.DBF", foreign},
                                     {"EMP02/SEMPRE09.DBF", foreign},
                                     {"EMP02/LOTE1324.DBF", lote},
                                     {"LOTE0124.DBF", lote},
                                     {"EMPXY/a.dbf", "bad folder"},
                                     {"EMP01/sub/b.dbf", "too deep"},
                                     {"run.sh", "#!/bin/sh"},
                                     {"HISTOR.CDX", "index"}});
    kit::ScriptBackend sb;
    sb.choose("Unidade", "D:").press("&Ok");
    run(sb, &exchange::COPIARES1);
    EXPECT_EQ(messages(sb)[1], "Corvalentia Informatica | " + kRestored + drive + "/contab.zip");
    EXPECT_EQ(records(readAll(root + "/HISTOR.DBF")), records(histor));
    EXPECT_EQ(readAll(root + "/usuarios.dbf"), foreign);
    EXPECT_EQ(records(readAll(root + "/emp02/Lote0124.DBF")), records(lote));
    EXPECT_EQ(records(readAll(root + "/emp02/DIAR0324.DBF")), records(diar));
    EXPECT_EQ(records(readAll(root + "/emp02/PLANO23.DBF")), records(plano23));
    EXPECT_EQ(readAll(root + "/emp02/livcaixa.dbf"), foreign);
    const auto names = [](const QString& folder) {
        QStringList out = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        out.sort(Qt::CaseInsensitive);
        return out;
    };
    EXPECT_EQ(names(root), (QStringList{"emp02", "HISTOR.CDX", "HISTOR.DBF", "usuarios.dbf"}));
    EXPECT_EQ(names(root + "/emp02"), (QStringList{"DIAR0324.CDX", "DIAR0324.DBF", "livcaixa.dbf", "Lote0124.CDX",
                                                   "Lote0124.DBF", "PLANO23.CDX", "PLANO23.DBF"}));
}

// An archive that holds no table of the program, whatever other tables it holds, is
// refused as a whole by either restore, and the data root stays as it was, byte for byte.
TEST_F(Backup, AnArchiveOfOtherTablesIsRefused)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    const QByteArray foreign = tableBytes({{"NOME", 'C', 10, 0}}, 2);
    const QByteArray plano = tableBytes(core::PLANO().fields, 3);
    const QByteArray lote = tableBytes(core::LOTE("01", "24").fields, 2);
    const struct {
        const char* what;
        void (*routine)();
        QString archive;
        std::vector<std::pair<QString, QByteArray>> entries;
        QString refusal;  // empty: restored, without the foreign table
    } cases[] = {
        {"a table of another program", &exchange::COPIARES1, "contab.zip", {{"FOO.DBF", foreign}},
         "O arquivo não contém dados do sistema"},
        {"tables of another program in a company folder", &exchange::COPIARES1, "contab.zip",
         {{"EMP07/FOO.DBF", foreign}, {"EMP01/Extra.DBF", foreign}}, "O arquivo não contém dados do sistema"},
        {"the program's names in the wrong folder", &exchange::COPIARES1, "contab.zip",
         {{"PLANO.DBF", plano}, {"Lote0124.dbf", lote}, {"EMP07/SEMPRE09.DBF", foreign}, {"EMP07/LOTE0024.DBF", lote}},
         "O arquivo não contém dados do sistema"},
        {"the open company's folder, another program's table", &exchange::COPIARES2, "EMP07.zip",
         {{"EMP07/FOO.DBF", foreign}}, "O arquivo não contém dados da empresa 07"},
        {"the open company's chart beside another program's table", &exchange::COPIARES2, "EMP07.zip",
         {{"EMP07/FOO.DBF", foreign}, {"EMP07/PLANO.DBF", plano}}, ""},
        {"the system's tables beside another program's", &exchange::COPIARES1, "contab.zip",
         {{"FOO.DBF", foreign}, {"EMP07/PLANO.DBF", plano}, {"EMP07/Foo.dbf", foreign}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::Files before = test::snapshot(root);
        const QString zip = drive + "/" + c.archive;
        writeZip(zip, c.entries);
        kit::ScriptBackend sb;
        sb.choose("Unidade", "D:").press("&Ok");
        run(sb, c.routine);
        const QStringList shown = messages(sb);
        if (!c.refusal.isEmpty()) {
            EXPECT_TRUE(shown.contains("Informação | " + kRestoreFailed + "\r\n" + zip + "\r\n" + c.refusal))
                << shown.join('\n').toStdString();
            EXPECT_EQ(test::differing(test::snapshot(root), before), "");
            continue;
        }
        // The entry file of January, which the archive lacks, is set aside.
        EXPECT_TRUE(shown.contains("Corvalentia Informatica | " + kRestored + zip + asideNote({"EMP07"})))
            << shown.join('\n').toStdString();
        EXPECT_EQ(records(readAll(root + "/EMP07/PLANO.DBF")), records(plano));
        EXPECT_FALSE(QFile::exists(root + "/FOO.DBF"));
        EXPECT_EQ(QDir(root + "/EMP07").entryList({"foo.*"}, QDir::Files | QDir::Hidden), QStringList{});
        ASSERT_TRUE(test::layFiles(root, before));
    }
}

TEST_F(Backup, FailedBackupKeepsThePreviousArchive)
{
    writeFile(root + "/EMP01/PLANO.DBF", plano01);
    const QString zip = drive + "/old.zip";
    writeZip(zip, {{"EMP01/PLANO.DBF", "previous"}});
    const QByteArray before = readAll(zip);
    // A listed table that is gone is named, with the system's reason.
    const std::pair<QStringList, QString> failures[] = {
        {{"EMP01\\PLANO.DBF", "EMP01\\GONE.DBF"},
         "\r\nNão foi possível copiar o arquivo " + root + "/EMP01/GONE.DBF (No such file or directory)."},
        {{}, ""},
    };
    for (const auto& [files, why] : failures) {
        kit::ScriptBackend sb;
        {
            kit::ScopedBackend scope(sb);
            EXPECT_FALSE(exchange::COMPRIME({core::App::get().session(), {}}, "D:\\old", files));
        }
        EXPECT_EQ(messages(sb), QStringList{"Informação | Não Pode Zipa o Arquivo\r\n" + zip + why});
        EXPECT_EQ(readAll(zip), before);
        EXPECT_EQ(QDir(drive).entryList(QDir::Files | QDir::Hidden), QStringList{"old.zip"});
    }

    // A good run replaces it; without the message flag nothing is shown. The archive is
    // written from copies of the tables taken first: one that goes away once the archive is
    // being written is there as it was copied.
    const QByteArray lote = tableBytes(core::LOTE("01", "24").fields, 30);
    writeFile(root + "/EMP01/LOTE0124.DBF", lote);
    kit::ScriptBackend sb;
    {
        kit::ScopedBackend scope(sb);
        // Runs at the first progress report, when the archive is being written.
        kit::later(0, [this] { QFile::remove(root + "/EMP01/LOTE0124.DBF"); });
        EXPECT_TRUE(exchange::COMPRIME({core::App::get().session(), {}}, "D:\\old",
                                       {"EMP01\\PLANO.DBF", "EMP01\\LOTE0124.DBF"}, false));
    }
    EXPECT_FALSE(QFile::exists(root + "/EMP01/LOTE0124.DBF"));
    EXPECT_TRUE(sb.messages().empty());
    EXPECT_EQ(zipContent(zip, "EMP01/PLANO.DBF"), plano01);
    EXPECT_EQ(zipContent(zip, "EMP01/LOTE0124.DBF"), lote);
    EXPECT_EQ(QDir(drive).entryList(QDir::Files | QDir::Hidden), QStringList{"old.zip"});
}

// A backup takes the program's tables of the folder, and no working file of a run going on
// ("~DIAR0324.DBF" during a posting, a table being made), no month 13 and no table of
// another program.
TEST_F(Backup, OnlyTheProgramsTablesAreBackedUp)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    const QByteArray table = tableBytes({{"X", 'C', 4, 0}}, 1);
    for (const char* name : {"~DIAR0324.DBF", "~new-PLANO-x1.DBF", "DIAR1324.DBF", "AGENDA.DBF", "LOTE03.DBF",
                             "PLANO24.DBF", "CONTRO24.DBF", "DIAR0324.DBF", "LIVCAIXA.DBF"})
        writeFile(root + "/EMP07/" + name, table);
    kit::ScriptBackend sb;
    sb.choose("Unidade", "D:").press("&Ok");
    run(sb, &exchange::COPIASEG2);
    EXPECT_EQ(messages(sb), QStringList{"Corvalentia Informatica 05.2017.01 | Processo Concluido com êxito\r\n"
                                        "Arquivo Guardado " + drive + "/EMP07.zip"});
    EXPECT_EQ(zipNames(drive + "/EMP07.zip"),
              (QStringList{"EMP07/CONTRO24.DBF", "EMP07/DIAR0324.DBF", "EMP07/LIVCAIXA.DBF", "EMP07/Lote0124.dbf",
                           "EMP07/PLANO.DBF", "EMP07/PLANO24.DBF"}));
}

// The archive is on the disk before it takes its name, and its name in the folder after.
// With each write, flush or rename failing in turn, the backup says why it failed and the
// previous archive stays, alone in the folder, or it says it is done and the archive holds
// the tables.
TEST_F(Backup, TheArchiveReachesTheDiskBeforeItTakesItsName)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    const QString zip = drive + "/EMP07.zip";
    const auto backup = [&] {
        kit::ScriptBackend sb;
        sb.choose("Unidade", "D:").press("&Ok");
        run(sb, &exchange::COPIASEG2);
        return messages(sb);
    };
    const QString done = "Corvalentia Informatica 05.2017.01 | Processo Concluido com êxito\r\nArquivo Guardado " + zip;
    {
        test::CallWatch watch;
        ASSERT_EQ(backup(), QStringList{done});
        EXPECT_EQ(watch.reachedDisk(zip), "");
    }
    writeZip(zip, {{"EMP07/OLD.DBF", "previous"}});
    const QByteArray previous = readAll(zip);
    const unsigned kinds = xbase::os::FaultWrite | xbase::os::FaultFlush | xbase::os::FaultRename;
    xbase::os::failCall(kinds, 0, 0);
    ASSERT_EQ(backup(), QStringList{done});
    const long calls = xbase::os::faultCalls();
    xbase::os::stopFailing();
    int failed = 0;
    for (long n = 1; n <= calls; ++n) {
        SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls) + " fails");
        writeFile(zip, previous);
        xbase::os::failCall(kinds, n, EIO);
        const QStringList said = backup();
        xbase::os::stopFailing();
        EXPECT_EQ(QDir(drive).entryList(QDir::Files | QDir::Hidden), QStringList{"EMP07.zip"});
        if (said == QStringList{done}) {
            EXPECT_EQ(zipContent(zip, "EMP07/Lote0124.dbf"), lote07);
            continue;
        }
        ++failed;
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said[0].startsWith("Informação | Não Pode Zipa o Arquivo\r\n" + zip + "\r\n")) << said[0].toStdString();
        EXPECT_TRUE(said[0].contains("(Input/output error)")) << said[0].toStdString();
        EXPECT_EQ(readAll(zip), previous);
    }
    EXPECT_GT(failed, 2);
}

// A backup killed while it writes leaves its temporary archive in the backup folder and its
// tables' copies in the temporary folder: the next backup removes them, but not those of a
// backup going on at the same time.
TEST_F(Backup, ABackupRemovesWhatKilledBackupsLeftButNotWhatALiveOneHolds)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    const QString temp = dir.path() + "/tmp";
    QDir().mkpath(temp);
    const QByteArray formerTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("TMPDIR", value); }
    } restore{formerTemp};
    const QStringList args{"backup2", root, "07"};
    const test::KillPlan plan = test::planKills("exchange_killable", args);
    ASSERT_GT(plan.count, 0) << plan.output.toStdString();
    const auto leftInDrive = [&] { return QDir(drive).entryList({"EMP07.zip.*"}, QDir::Files | QDir::Hidden); };
    const auto leftInTemp = [&] { return QDir(temp).entryList({"pemk-backup-*"}, QDir::Dirs | QDir::Files); };
    ASSERT_TRUE(leftInDrive().isEmpty());

    // A backup killed as it writes: its temporary archive and its copies stay.
    ASSERT_TRUE(test::killAtStep("exchange_killable", args, plan.count));
    const QStringList dead = leftInDrive();
    ASSERT_EQ(dead.size(), 1);
    ASSERT_EQ(leftInTemp().size(), 2);  // the killed one's folder and its lock file
    // An earlier version's copies, without the lock file of a live backup.
    QDir().mkpath(temp + "/pemk-backup-AbC123");
    writeFile(temp + "/pemk-backup-AbC123/0.DBF", "copy");
    writeFile(temp + "/other", "not a backup's");

    // The next backup removes them; it stands still as it writes, holding its own.
    test::HelperProcess live("exchange_killable", args + QStringList{QString::number(plan.count)});
    ASSERT_EQ(live.line(), "PAUSED");
    const QStringList held = leftInDrive();
    ASSERT_EQ(held.size(), 1);
    EXPECT_NE(held, dead);
    const QStringList copies = leftInTemp();
    ASSERT_EQ(copies.size(), 2) << copies.join(' ').toStdString();  // its folder and its lock file
    EXPECT_FALSE(QDir(temp + "/" + copies[0]).isEmpty());

    // A backup meanwhile leaves what the live one holds.
    kit::ScriptBackend sb;
    sb.choose("Unidade", "D:").press("&Ok");
    run(sb, &exchange::COPIASEG2);
    EXPECT_EQ(messages(sb), QStringList{"Corvalentia Informatica 05.2017.01 | Processo Concluido com êxito\r\n"
                                        "Arquivo Guardado " + drive + "/EMP07.zip"});
    EXPECT_EQ(leftInDrive(), held);
    EXPECT_EQ(leftInTemp(), copies);

    live.kill();
    live.finish(10000);
    kit::ScriptBackend again;
    again.choose("Unidade", "D:").press("&Ok");
    run(again, &exchange::COPIASEG2);
    EXPECT_EQ(QDir(drive).entryList(QDir::Files | QDir::Hidden), QStringList{"EMP07.zip"});
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(' ').toStdString();
    EXPECT_EQ(readAll(temp + "/other"), "not a backup's");
    EXPECT_EQ(zipContent(drive + "/EMP07.zip", "EMP07/Lote0124.dbf"), lote07);
}

// In a folder where a file held open can be neither renamed nor erased (a Windows server's
// share): a backup replaces the earlier archive and removes what a killed backup left, but
// not what a backup going on in another process holds; once that one is killed, the next
// backup leaves nothing but the archive.
TEST_F(Backup, OnAShareABackupReplacesTheArchiveAndRemovesOnlyKilledOnesLeftovers)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    const QString temp = dir.path() + "/tmp";
    QDir().mkpath(temp);
    const QByteArray formerTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("TMPDIR", value); }
    } restore{formerTemp};
    const QString zip = drive + "/EMP07.zip";
    const QStringList args{"backup2", root, "07"};
    const test::KillPlan plan = test::planKills("exchange_killable", args);
    ASSERT_GT(plan.count, 0) << plan.output.toStdString();
    const auto leftInDrive = [&] { return QDir(drive).entryList({"EMP07.zip.*"}, QDir::Files | QDir::Hidden); };
    const auto leftInTemp = [&] { return QDir(temp).entryList({"pemk-backup-*"}, QDir::Dirs | QDir::Files); };
    writeZip(zip, {{"EMP07/OLD.DBF", "previous"}});

    test::ShareRules share;
    const auto backup = [&] {
        kit::ScriptBackend sb;
        sb.choose("Unidade", "D:").press("&Ok");
        run(sb, &exchange::COPIASEG2);
        return messages(sb);
    };
    const QStringList done{"Corvalentia Informatica 05.2017.01 | Processo Concluido com êxito\r\nArquivo Guardado " + zip};
    {
        // A backup going on, standing still as it writes, then one killed there.
        test::HelperProcess live("exchange_killable", args + QStringList{QString::number(plan.count)});
        ASSERT_EQ(live.line(), "PAUSED");
        const QStringList held = leftInDrive();
        const QStringList copies = leftInTemp();
        ASSERT_EQ(held.size(), 1);
        ASSERT_EQ(copies.size(), 2) << copies.join(' ').toStdString();  // its folder and its lock file
        ASSERT_TRUE(test::killAtStep("exchange_killable", args, plan.count));
        ASSERT_EQ(leftInDrive().size(), 2);
        ASSERT_EQ(leftInTemp().size(), 4);

        EXPECT_EQ(backup(), done);
        EXPECT_EQ(zipContent(zip, "EMP07/Lote0124.dbf"), lote07);
        EXPECT_EQ(leftInDrive(), held);
        EXPECT_EQ(leftInTemp(), copies);
        live.kill();
        live.finish(10000);
    }
    EXPECT_EQ(backup(), done);
    EXPECT_EQ(QDir(drive).entryList(QDir::Files | QDir::Hidden), QStringList{"EMP07.zip"});
    EXPECT_TRUE(leftInTemp().isEmpty()) << leftInTemp().join(' ').toStdString();
    EXPECT_EQ(zipContent(zip, "EMP07/Lote0124.dbf"), lote07);
}

// A name in the temporary folder that only looks like a killed backup's copies (a link to
// another folder, with or without a lock file beside it) is no backup's: what it points to
// stays.
TEST_F(Backup, ALinkInTheTemporaryFolderIsNoKilledBackupsCopies)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    const QString temp = dir.path() + "/tmp";
    QDir().mkpath(temp);
    const QByteArray formerTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    struct Restore {
        QByteArray value;
        ~Restore() { qputenv("TMPDIR", value); }
    } restore{formerTemp};
    const QString mine = dir.path() + "/mine";
    writeFile(mine + "/kept.txt", "mine");
    ASSERT_TRUE(QFile::link(mine, temp + "/pemk-backup-0123456789abcdef"));
    ASSERT_TRUE(QFile::link(mine, temp + "/pemk-backup-fedcba9876543210"));
    writeFile(temp + "/pemk-backup-fedcba9876543210.lock", "");
    kit::ScriptBackend sb;
    sb.choose("Unidade", "D:").press("&Ok");
    run(sb, &exchange::COPIASEG2);
    EXPECT_EQ(messages(sb), QStringList{"Corvalentia Informatica 05.2017.01 | Processo Concluido com êxito\r\n"
                                        "Arquivo Guardado " + drive + "/EMP07.zip"});
    EXPECT_EQ(readAll(mine + "/kept.txt"), "mine");
}

TEST_F(Backup, MissingArchiveChangesNothing)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    kit::ScriptBackend all;
    all.choose("Unidade", "D:").press("&Ok");
    run(all, &exchange::COPIARES1);
    EXPECT_EQ(messages(all), QStringList{"Informação | Não existe arquivo a ser restaurado em " + drive + "/contab.zip."});
    kit::ScriptBackend one;
    one.choose("Unidade", "D:").press("&Ok");
    run(one, &exchange::COPIARES2);
    EXPECT_EQ(messages(one), QStringList{"Informação | Não existe Arquivo a ser restaurado em " + drive + "/EMP07.zip."});
    EXPECT_EQ(readAll(root + "/EMP07/plano.cdx"), "index 07");
}

TEST_F(Backup, RemovableMediaComeFirstAndCancelWritesNothing)
{
    makeData();
    const QString pen = dir.path() + "/media/PEN";
    QDir().mkpath(pen);
    exchange::setRemovableMediaLister([pen] { return QStringList{pen}; });
    core::App::get().TEMP = "EMP01";

    kit::ScriptBackend cancel;
    cancel.call([pen](kit::Dialog& d) {
        auto* c = d.findAs<kit::Combo>("Unidade");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->items(), (QStringList{pen, "C:", "D:"}));
        EXPECT_EQ(c->currentText(), pen);
    });
    cancel.press("&Cancela");
    run(cancel, &exchange::COPIASEG2);
    EXPECT_TRUE(cancel.messages().empty());
    EXPECT_TRUE(QDir(pen).isEmpty());

    kit::ScriptBackend sb;
    sb.press("&Ok");
    run(sb, &exchange::COPIASEG2);
    // Another folder chosen with the folder button.
    const QString other = dir.path() + "/other";
    QDir().mkpath(other);
    kit::ScriptBackend pick;
    pick.press("...").answer(other).expectValue("Unidade", other).press("&Ok");
    run(pick, &exchange::COPIASEG2);
    EXPECT_EQ(zipNames(other + "/EMP01.zip"), QStringList{"EMP01/PLANO.DBF"});
    EXPECT_EQ(messages(sb).last(), "Corvalentia Informatica 05.2017.01 | Processo Concluido com êxito\r\n"
                                   "Arquivo Guardado " + pen + "/EMP01.zip");
    EXPECT_EQ(zipNames(pen + "/EMP01.zip"), QStringList{"EMP01/PLANO.DBF"});
}

// An archive that cannot be read whole, whether it is no ZIP, empty, cut short (at rest or
// while it is read), damaged or holds an entry that cannot be extracted, refuses the whole
// restore, says why and leaves the data root as it was: no table, index file, temporary or
// folder is left changed, also where entries before the failing one came out whole.
TEST_F(Backup, UnreadableArchiveSaysWhyAndChangesNothing)
{
    const auto layBooks = [&] {
        QDir(root).removeRecursively();
        writeFile(root + "/HISTOR.DBF", "old histor");
        writeFile(root + "/HISTOR.CDX", "old index");
        writeFile(root + "/EMP01/PLANO.DBF", plano01);
        writeFile(root + "/EMP01/PLANO.CDX", "index 01");
    };
    const QString zip = drive + "/contab.zip";
    const QString refused = "Informação | " + kRestoreFailed + "\r\n" + zip + "\r\n";
    // A new company's table first, then the data root's, then company 01's chart: the
    // entry the damage is put into.
    const std::vector<std::pair<QString, QByteArray>> entries{{"EMP02/PLANO.DBF", plano07},
                                                              {"HISTOR.DBF", tableBytes(core::HISTOR().fields, 300)},
                                                              {"EMP01/PLANO.DBF", tableBytes(core::PLANO().fields, 30)}};
    writeZip(zip, entries);
    const QByteArray deflated = readAll(zip);
    writeZip(zip, entries, ZIP_CM_STORE);
    const QByteArray stored = readAll(zip);
    // Where the last entry's local header and its data begin.
    const auto lastLocal = [](const QByteArray& b) { return b.lastIndexOf("PK\x03\x04"); };
    const auto lastData = [&](const QByteArray& b) {
        const qsizetype at = lastLocal(b);
        const auto u16 = [&](qsizetype i) { return int(uchar(b[i])) | int(uchar(b[i + 1])) << 8; };
        return at + 30 + u16(at + 26) + u16(at + 28);
    };
    const auto flipped = [&](QByteArray b, qsizetype at) {
        b[at] = char(b[at] ^ 0x55);
        return b;
    };
    // The last entry said to be compressed with Deflate64, which some tools write and the
    // ZIP library does not read: its method in its local header and in the central directory.
    QByteArray deflate64 = stored;
    deflate64[lastLocal(stored) + 8] = 9;
    deflate64[stored.lastIndexOf("PK\x01\x02") + 10] = 9;

    struct Case {
        const char* what;
        QByteArray archive;
        QString reason;
        std::function<void()> lay = {};      // the data root's own part of the case
        std::function<void()> reading = {};  // done once the restore has begun to extract
    };
    const std::vector<Case> cases{
        {"a text file renamed", "Uma lista de contas, não uma cópia.\r\n", "O arquivo não está no formato ZIP."},
        {"an empty file", "", "O arquivo está vazio."},
        {"cut in the central directory", deflated.left(deflated.indexOf("PK\x01\x02") + 40),
         "A cópia está incompleta (o arquivo ZIP termina antes do fim)."},
        {"cut inside an entry's data", deflated.left(lastData(deflated) + 100),
         "A cópia está incompleta (o arquivo ZIP termina antes do fim)."},
        // (stored: an archive larger than what the library keeps of it from its opening)
        {"cut short while it is read", stored,
         "O arquivo EMP02/PLANO.DBF da cópia está incompleto (a cópia termina antes do fim dos seus dados).", {},
         [&] { QFile::resize(zip, 100); }},
        {"an entry's data damaged", flipped(stored, lastData(stored) + 2000),
         "O arquivo EMP01/PLANO.DBF da cópia está danificado (CRC não confere)."},
        {"an entry's compressed data damaged", flipped(deflated, lastData(deflated) + 7),
         "O arquivo EMP01/PLANO.DBF da cópia está danificado (dados compactados inválidos)."},
        {"an entry in a compression the library does not read", deflate64,
         "O arquivo EMP01/PLANO.DBF da cópia usa um método de compactação não suportado."},
        {"an entry whose folder cannot be made", deflated, engine::notWrittenText(EEXIST, engine::kNothingChanged),
         [&] { writeFile(root + "/EMP02", "a file where the folder goes"); }},
        {"a folder where an entry's table goes", deflated,
         "O arquivo HISTOR.DBF da cópia não pode ser restaurado: existe uma pasta com esse nome.",
         [&] {
             QFile::remove(root + "/HISTOR.DBF");
             QDir().mkpath(root + "/HISTOR.DBF");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layBooks();
        if (c.lay)
            c.lay();
        const test::Files before = test::snapshot(root);
        const QStringList folders = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        writeFile(zip, c.archive);
        bool began = false;
        engine::Recovery::checkpoint() = [&](const char*) {
            if (!began && c.reading)
                c.reading();
            began = true;
        };
        kit::ScriptBackend sb;
        sb.choose("Unidade", "D:").press("&Ok");
        run(sb, &exchange::COPIARES1);
        engine::Recovery::checkpoint() = {};
        EXPECT_EQ(messages(sb).join("\n").toStdString(),
                  QStringList({"Informação | " + kWarning, refused + c.reason, "Informação | Processo Finalizado ."})
                      .join("\n")
                      .toStdString());
        EXPECT_EQ(test::differing(test::snapshot(root), before), "");
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString(),
                  folders.join(' ').toStdString());
    }

    // The open company's restore says the same.
    layBooks();
    core::App::get().TEMP = "EMP01";
    writeFile(drive + "/EMP01.zip", cases[0].archive);
    kit::ScriptBackend sb;
    sb.choose("Unidade", "D:").press("&Ok");
    run(sb, &exchange::COPIARES2);
    EXPECT_EQ(messages(sb), QStringList{"Informação | " + kRestoreFailed + "\r\n" + drive + "/EMP01.zip\r\n" +
                                        cases[0].reason});
    EXPECT_EQ(readAll(root + "/EMP01/PLANO.DBF"), plano01);
    EXPECT_EQ(readAll(root + "/HISTOR.CDX"), "old index");
}

// Only whole tables of the structure their names ask for are restored: a torn or foreign
// table, a link, a name held twice or an entry larger than any table of ours refuses the
// whole archive, names the reason, and leaves the folder as it was (no temporaries).
TEST_F(Backup, ArchivesOfAnythingButOurTablesRefuseTheWhole)
{
    QDir().mkpath(root + "/EMP01");
    const QByteArray old = tableBytes(core::PLANO().fields, 2);
    writeFile(root + "/EMP01/PLANO.DBF", old);
    const QByteArray plano = tableBytes(core::PLANO().fields, 20);
    const QByteArray good = tableBytes({{"NOME", 'C', 10, 0}}, 1);
    QByteArray noise(4000, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    const QString zip = drive + "/contab.zip";
    const QString refused = "Informação | " + kRestoreFailed + "\r\n" + zip + "\r\n";

    // Each case writes its archive; the restore must refuse it with the reason.
    struct Case {
        const char* what;
        std::function<void()> make;
        QString reason;
    };
    auto patched = [&](const QByteArray& from, const QByteArray& to) {
        QByteArray b = readAll(zip);
        b.replace(from, to);
        writeFile(zip, b);
    };
    const std::vector<Case> cases{
        {"random bytes", [&] { writeZip(zip, {{"GOOD.DBF", good}, {"EMP01/PLANO.DBF", noise}}); },
         "O arquivo EMP01/PLANO.DBF da cópia está danificado."},
        {"torn table", [&] { writeZip(zip, {{"GOOD.DBF", good}, {"EMP01/PLANO.DBF", plano.left(700)}}); },
         "O arquivo EMP01/PLANO.DBF da cópia está danificado."},
        {"another table's structure",
         [&] { writeZip(zip, {{"GOOD.DBF", good}, {"EMP01/PLANO.DBF", tableBytes(core::HISTOR().fields, 2)}}); },
         "O arquivo EMP01/PLANO.DBF da cópia não tem a estrutura esperada."},
        {"symlink",
         [&] {
             int err = 0;
             zip_t* za = zip_open(QFile::encodeName(zip).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
             ASSERT_NE(za, nullptr);
             zip_file_add(za, "GOOD.DBF", zip_source_buffer(za, good.constData(), zip_uint64_t(good.size()), 0), 0);
             const char target[] = "/etc/passwd";
             const zip_int64_t i = zip_file_add(za, "EMP01/PLANO.DBF", zip_source_buffer(za, target, 11, 0), 0);
             ASSERT_GE(i, 0);
             zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(0120777) << 16);
             ASSERT_EQ(zip_close(za), 0);
         },
         "A cópia contém um vínculo simbólico: EMP01/PLANO.DBF."},
        {"name twice in another case",
         [&] { writeZip(zip, {{"GOOD.DBF", good}, {"EMP01/PLANO.DBF", plano}, {"emp01\\plano.dbf", plano}}); },
         "A cópia contém o arquivo emp01\\plano.dbf mais de uma vez."},
        {"name twice",
         [&] {
             writeZip(zip, {{"GOOD.DBF", good}, {"EMP01/PLANO.DBF", plano}, {"EMP01/PLANO.DBX", plano}});
             patched("PLANO.DBX", "PLANO.DBF");
         },
         "A cópia contém o arquivo EMP01/PLANO.DBF mais de uma vez."},
        {"entry larger than any table",
         [&] {
             writeZip(zip, {{"GOOD.DBF", good}, {"EMP01/PLANO.DBF", plano}});
             // The declared size of the second entry, in its local and central headers.
             QByteArray b = readAll(zip);
             const QByteArray size(reinterpret_cast<const char*>("\x00\x00\x00\x50"), 4); // 1.25 GiB
             const qsizetype local = b.indexOf("PK\x03\x04", 4), central = b.lastIndexOf("PK\x01\x02");
             ASSERT_GT(local, 0);
             ASSERT_GT(central, 0);
             b.replace(local + 22, 4, size);
             b.replace(central + 24, 4, size);
             writeFile(zip, b);
         },
         "O arquivo EMP01/PLANO.DBF da cópia passa do tamanho permitido."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        kit::ScriptBackend sb;
        sb.choose("Unidade", "D:").press("&Ok");
        run(sb, &exchange::COPIARES1);
        ASSERT_GE(messages(sb).size(), 2);
        EXPECT_EQ(messages(sb)[1], refused + c.reason);
        EXPECT_EQ(readAll(root + "/EMP01/PLANO.DBF"), old);
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"EMP01"});
        EXPECT_EQ(QDir(root + "/EMP01").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"PLANO.DBF"});
    }
}

// A restore stopped after some tables were replaced is put back from its recovery copies:
// every table (and index file) is as before, and neither temporaries nor the recovery
// record are left.
TEST_F(Backup, RestoreStoppedHalfWayIsPutBack)
{
    QDir().mkpath(root + "/EMP01");
    const QByteArray oldPlano = tableBytes(core::PLANO().fields, 2);
    writeFile(root + "/EMP01/PLANO.DBF", oldPlano);
    writeFile(root + "/EMP01/PLANO.CDX", "old index");
    writeZip(drive + "/contab.zip", {{"EMP01/PLANO.DBF", tableBytes(core::PLANO().fields, 5)},
                                     {"EMP01/Lote0124.DBF", tableBytes(core::LOTE("01", "24").fields, 3)},
                                     {"TOP.DBF", tableBytes({{"NOME", 'C', 10, 0}}, 1)}});
    int replaced = 0;
    engine::Recovery::checkpoint() = [&replaced](const char* moment) {
        if (std::string(moment) == "replaced" && ++replaced == 2)
            throw std::runtime_error("stopped");
    };
    kit::ScriptBackend sb;
    sb.choose("Unidade", "D:").press("&Ok");
    {
        kit::ScopedBackend scope(sb);
        EXPECT_THROW(exchange::COPIARES1(), std::runtime_error);
    }
    engine::Recovery::checkpoint() = {};
    EXPECT_EQ(replaced, 2);
    EXPECT_EQ(readAll(root + "/EMP01/PLANO.DBF"), oldPlano);
    EXPECT_EQ(readAll(root + "/EMP01/PLANO.CDX"), "old index");
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"EMP01"});
    EXPECT_EQ(QDir(root + "/EMP01").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"PLANO.CDX", "PLANO.DBF"}));
}

// A restore killed at any step, from its first temporary to its last rename or move aside,
// leaves nothing behind once the company is opened again: the opening puts the tables back from
// the restore's record in the data root and takes its temporaries away.
TEST_F(Backup, RestoreKilledAtAnyStepIsPutBackByTheOpening)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    writeZip(drive + "/EMP07.zip", {{"EMP07/PLANO.DBF", tableBytes(core::PLANO().fields, 5)},
                                    {"EMP07/Lote0124.dbf", tableBytes(core::LOTE("01", "24").fields, 3)},
                                    {"EMP07/LOTE0224.DBF", tableBytes(core::LOTE("02", "24").fields, 2)}});
    // January's journal, which the archive lacks, is set aside by the restore.
    writeFile(root + "/EMP07/DIAR0124.DBF", tableBytes(core::DIAR("01", "24").fields, 2));
    const test::Files before = test::snapshot(root);
    const QStringList args{QStringLiteral("restore2"), root, QStringLiteral("07")};
    const test::KillPlan plan = test::planKills(QStringLiteral("exchange_killable"), args);
    ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
    ASSERT_TRUE(plan.output.contains("NOTICE " + kRestored.toUtf8())) << plan.output.toStdString();
    ASSERT_GE(plan.count, 4);
    const test::Files after = test::snapshot(root);
    ASSERT_NE(test::differing(before, after), "");
    ASSERT_EQ(after.count("EMP07/ANTES_RESTAURACAO/DIAR0124.DBF"), 1u);
    for (long k = 1; k <= plan.count; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(plan.count));
        ASSERT_TRUE(test::layFiles(root, before));
        ASSERT_TRUE(test::killAtStep(QStringLiteral("exchange_killable"), args, k));
        engine::RecordingNotices notices;
        EXPECT_TRUE(engine::putBackInterrupted(core::App::get().session(), notices));
        const test::Files now = test::snapshot(root);
        EXPECT_TRUE(test::differing(now, before).empty() || test::differing(now, after).empty())
            << "differs from the books before in" << test::differing(now, before) << " and from a whole restore in"
            << test::differing(now, after);
    }
}

// A station that opens a company's table after a restore was killed finds the company's
// tables put back first from the restore's record in the data root: what it writes then is
// not wiped by a later put-back.
TEST_F(Backup, AnOpenAfterAKilledRestorePutsItBackFirst)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    writeZip(drive + "/EMP07.zip", {{"EMP07/PLANO.DBF", tableBytes(core::PLANO().fields, 5)},
                                    {"EMP07/Lote0124.dbf", tableBytes(core::LOTE("01", "24").fields, 3)}});
    const test::Files before = test::snapshot(root);
    const QStringList args{QStringLiteral("restore2"), root, QStringLiteral("07")};
    const test::KillPlan plan = test::planKills(QStringLiteral("exchange_killable"), args);
    ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
    ASSERT_FALSE(plan.recorded.empty());
    ASSERT_TRUE(test::layFiles(root, before));
    ASSERT_TRUE(test::killAtStep(QStringLiteral("exchange_killable"), args, plan.recorded.back()));
    engine::guardTables(nullptr);
    {
        auto lote = xbase::Table::open(root.toStdString() + "/EMP07/Lote0124.dbf", xbase::OpenMode::Shared);
        ASSERT_TRUE(lote.table);
        EXPECT_EQ(lote.table->recCount(), 40u) << "the table of before the restore";
    }
    xbase::setTableGate(nullptr);
    // The books are those of before the restore, and its record is gone.
    EXPECT_EQ(test::differing(test::snapshot(root), before), "");
}

// Whether a table's bytes are whole: its header counts no more records than follow it.
bool wholeTable(const QByteArray& t)
{
    if (t.size() < 32)
        return false;
    const auto byte = [&t](int at) { return quint32(quint8(t[at])); };
    const quint32 count = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    const quint32 header = byte(8) | byte(9) << 8;
    const quint32 record = byte(10) | byte(11) << 8;
    return record > 0 && quint64(header) + quint64(count) * record <= quint64(t.size());
}

// A backup taken while another station keys into a month takes the entry file whole: the
// archive's copy holds every record its header counts, and the backup is told done. The
// large table listed before it keeps the archive busy while the station appends.
TEST_F(Backup, BackupWhileAStationKeysTakesTheEntryFileWhole)
{
    core::App::get().TEMP = "EMP01";
    QDir().mkpath(root + "/EMP01");
    {
        // The cash book the program shares with another: a table of the backup's, as large
        // as the entry file's copy needs to be taken while the station keys.
        const std::string big = (root + "/EMP01/LIVCAIXA.DBF").toStdString();
        xbase::Table::create(big, {{"TEXTO", 'C', 250, 0}});
        auto t = xbase::Table::open(big, xbase::OpenMode::Exclusive).table;
        t->beginBulk();
        quint64 x = 88172645463325252ull;
        for (int i = 0; i < 30000; ++i) {
            std::string text(250, ' ');
            for (char& c : text) {
                x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                c = char('A' + x % 26);
            }
            t->append();
            t->setStr(1, text);
        }
        t->endBulk();
    }
    const core::TableDef lote = core::LOTE("03", "24");
    const QString lotePath = QString::fromStdString(core::tablePath(lote));
    xbase::Table::create(lotePath.toStdString(), lote.fields);
    {
        auto t = xbase::Table::open(lotePath.toStdString(), xbase::OpenMode::Exclusive).table;
        for (const auto& tag : lote.tags)
            t->createTag(tag.name, tag.expr);
    }
    test::HelperProcess station("engine_entrywriter", {lotePath, QStringLiteral("many"), QStringLiteral("1000000")});
    ASSERT_TRUE(station.started());
    ASSERT_EQ(station.line(), "started");
    const QString zip = drive + "/EMP01.zip";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        kit::ScriptBackend sb;
        sb.choose("Unidade", "D:").press("&Ok");
        run(sb, &exchange::COPIASEG2);
        EXPECT_EQ(messages(sb), QStringList{"Corvalentia Informatica 05.2017.01 | Processo Concluido com êxito\r\n"
                                            "Arquivo Guardado " + zip});
        const QByteArray copied = zipContent(zip, "EMP01/LOTE0324.DBF");
        EXPECT_TRUE(wholeTable(copied)) << "header and records disagree in a copy of " << copied.size() << " bytes";
    }
    station.kill();
}

// A table the backup cannot take whole refuses it with the table's name, and the previous
// archive stays: one torn on disk, one another station holds open exclusively (a run going
// on), one whose record another station keeps locked for longer than the backup waits.
TEST_F(Backup, BackupRefusesATableItCannotTakeWhole)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    exchange::setTableLockWait(std::chrono::milliseconds(100));
    struct Wait {
        ~Wait() { exchange::setTableLockWait(std::chrono::seconds(10)); }
    } wait;
    const QString lote = root + "/EMP07/Lote0124.dbf";
    const QString damaged = "O arquivo " + lote + " está danificado.";
    const QString inUse = "O arquivo " + lote + " está em uso em outra estação.";
    const struct {
        const char* what;
        void (*routine)();
        QString archive;
        QStringList holder;  // the other station's xbase_locker arguments; none: the table torn
        QString reason;
    } cases[] = {
        {"torn, the open company", &exchange::COPIASEG2, "EMP07.zip", {}, damaged},
        {"torn, every company", &exchange::COPIASEG1, "contab.zip", {}, damaged},
        {"open exclusively elsewhere", &exchange::COPIASEG2, "EMP07.zip", {lote, "exclusive"}, inUse},
        {"a record locked elsewhere", &exchange::COPIASEG2, "EMP07.zip", {lote, "shared", "record", "1"}, inUse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString zip = drive + "/" + c.archive;
        writeZip(zip, {{"EMP07/OLD.DBF", "previous"}});
        const QByteArray previous = readAll(zip);
        std::unique_ptr<test::HelperProcess> station;
        if (c.holder.isEmpty()) {
            writeFile(lote, lote07.left(lote07.size() - 200));
        } else {
            writeFile(lote, lote07);
            station = std::make_unique<test::HelperProcess>("xbase_locker", c.holder);
            ASSERT_EQ(station->line(), "ready");
        }
        kit::ScriptBackend sb;
        sb.choose("Unidade", "D:").press("&Ok");
        run(sb, c.routine);
        EXPECT_EQ(messages(sb).last(), "Informação | Não Pode Zipa o Arquivo\r\n" + zip + "\r\n" + c.reason);
        EXPECT_EQ(readAll(zip), previous);
        if (station) {
            EXPECT_EQ(station->release(), 0);
        }
    }
}

// Each read of the backup of the open company failing in turn (EIO), the index files of its
// tables' among them: the backup is refused with the system's reason, and no file of the
// data folder changes (no index file erased, no index mark of a table cleared).
TEST_F(Backup, AReadThatFailsRefusesTheBackupAndChangesNoFile)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    const std::string lote = QFile::encodeName(root + "/EMP07/Lote0124.dbf").toStdString();
    {
        auto t = xbase::Table::open(lote, xbase::OpenMode::Exclusive).table;
        ASSERT_TRUE(t);
        for (const auto& tag : core::LOTE("01", "24").tags)
            t->createTag(tag.name, tag.expr);
    }
    const test::Files before = test::snapshot(root);
    const QString zip = drive + "/EMP07.zip";
    const auto backUp = [&] {
        kit::ScriptBackend sb;
        sb.choose("Unidade", "D:").press("&Ok");
        run(sb, &exchange::COPIASEG2);
        return messages(sb).last();
    };
    xbase::os::failCall(xbase::os::FaultRead, 0, 0);
    ASSERT_TRUE(backUp().contains("Processo Concluido com êxito"));
    const long reads = xbase::os::faultCalls();
    xbase::os::stopFailing();
    ASSERT_GT(reads, 0);
    const QString refused = "Informação | Não Pode Zipa o Arquivo\r\n" + zip + "\r\n";
    const QString reason = "(" + QString::fromLocal8Bit(std::strerror(EIO)) + ").";
    for (long n = 1; n <= reads; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(test::layFiles(root, before));
        xbase::os::failCall(xbase::os::FaultRead, n, EIO);
        const QString said = backUp();
        const bool failed = xbase::os::faultCalls() >= n;
        xbase::os::stopFailing();
        core::CLOSEALL();
        if (failed) {
            EXPECT_TRUE(said.startsWith(refused)) << said.toStdString();
            EXPECT_TRUE(said.endsWith(reason)) << said.toStdString();
        }
        EXPECT_EQ(test::differing(test::snapshot(root), before), "");
    }
}

// A restore replaces no table another station has open: one that the archive replaces or
// a month it would set aside, in either restore, refuses it with the table's name before
// anything is written.
TEST_F(Backup, RestoreRefusesATableOpenAtAnotherStation)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    writeFile(root + "/EMP07/DIAR0124.DBF", tableBytes(core::DIAR("01", "24").fields, 2));
    const std::vector<std::pair<QString, QByteArray>> company{{"EMP07/PLANO.DBF", tableBytes(core::PLANO().fields, 5)},
                                                              {"EMP07/Lote0124.dbf", tableBytes(core::LOTE("01", "24").fields, 3)}};
    auto all = company;
    all.push_back({"SEMPRE09.DBF", readAll(root + "/SEMPRE09.DBF")});
    writeZip(drive + "/EMP07.zip", company);
    writeZip(drive + "/contab.zip", all);
    const struct {
        const char* what;
        void (*routine)();
        QString archive;
        QString held;
    } cases[] = {
        {"the open company's entry file", &exchange::COPIARES2, "EMP07.zip", root + "/EMP07/Lote0124.dbf"},
        {"the company register", &exchange::COPIARES1, "contab.zip", root + "/SEMPRE09.DBF"},
        {"a month the archive lacks", &exchange::COPIARES2, "EMP07.zip", root + "/EMP07/DIAR0124.DBF"},
        {"a month the archive lacks, every company", &exchange::COPIARES1, "contab.zip", root + "/EMP07/DIAR0124.DBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::Files before = test::snapshot(root);
        test::HelperProcess station("xbase_locker", {c.held, QStringLiteral("shared")});
        ASSERT_EQ(station.line(), "ready");
        kit::ScriptBackend sb;
        sb.choose("Unidade", "D:").press("&Ok");
        run(sb, c.routine);
        const QString refusal = "Informação | " + kRestoreFailed + "\r\n" + drive + "/" + c.archive + "\r\nO arquivo "
                                + c.held + " está em uso em outra estação; nenhum arquivo foi alterado.";
        EXPECT_TRUE(messages(sb).contains(refusal)) << messages(sb).join('\n').toStdString();
        EXPECT_EQ(test::differing(test::snapshot(root), before), "");
        EXPECT_EQ(station.release(), 0);
    }
}

// A restore over months keyed, posted or closed since the backup moves their files (with
// their index files) into a subfolder named in the finished message: no month looks posted
// beside the restored chart, and nothing is lost. The restore of every company does so in
// each company folder it restores, and leaves the others alone. The backups and the next
// restore pass the subfolder by.
TEST_F(Backup, RestoreSetsAsideTheMonthsTheArchiveLacks)
{
    const struct {
        const char* what;
        void (*backup)();
        void (*restore)();
        QString archive;
        QStringList asideIn;  // the company folders whose months are set aside
    } cases[] = {
        {"the open company", &exchange::COPIASEG2, &exchange::COPIARES2, "EMP07.zip", {"EMP07"}},
        {"every company", &exchange::COPIASEG1, &exchange::COPIARES1, "contab.zip", {"EMP01", "EMP07"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        makeData();
        core::App::get().TEMP = "EMP07";
        kit::ScriptBackend save;
        save.choose("Unidade", "D:").press("&Ok");
        run(save, c.backup);
        // Since the backup: January posted, February keyed, the year closed, and a table of
        // another program beside them; company 01 keyed March.
        std::map<QString, QByteArray> later{
            {"EMP07/Diar0124.dbf", tableBytes(core::DIAR("01", "24").fields, 4)},
            {"EMP07/LOTE0224.DBF", tableBytes(core::LOTE("02", "24").fields, 3)},
            {"EMP07/PLANO24.DBF", tableBytes(core::PLANOyy("24").fields, 2)},
            {"EMP07/CONTRO24.DBF", tableBytes(core::CONTROyy("24").fields, 1)},
            {"EMP01/LOTE0324.DBF", tableBytes(core::LOTE("03", "24").fields, 1)},
        };
        for (const auto& [name, bytes] : later)
            writeFile(root + "/" + name, bytes);
        {
            const core::TableDef diar = core::DIAR("01", "24");
            auto t = xbase::Table::open((root + "/EMP07/Diar0124.dbf").toStdString(), xbase::OpenMode::Exclusive).table;
            for (const auto& tag : diar.tags)
                t->createTag(tag.name, tag.expr);
        }
        const QByteArray diarIndex = readAll(root + "/EMP07/Diar0124.cdx");
        later["EMP07/Diar0124.dbf"] = readAll(root + "/EMP07/Diar0124.dbf");
        ASSERT_FALSE(diarIndex.isEmpty());
        const QByteArray notes = tableBytes({{"NOTA", 'C', 20, 0}}, 1);
        writeFile(root + "/EMP07/NOTAS.DBF", notes);
        const QString zip = drive + "/" + c.archive;

        kit::ScriptBackend back;
        back.choose("Unidade", "D:").press("&Ok");
        run(back, c.restore);
        QStringList aside;
        for (const QString& company : c.asideIn) {
            const QStringList made = QDir(root + "/" + company).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            ASSERT_EQ(made.size(), 1) << company.toStdString();
            EXPECT_TRUE(QRegularExpression("^ANTES_RESTAURACAO_[0-9]{8}_[0-9]{6}$").match(made[0]).hasMatch())
                << made[0].toStdString();
            aside << root + "/" + company + "/" + made[0];
        }
        EXPECT_TRUE(messages(back).contains("Corvalentia Informatica | " + kRestored + zip
                                            + "\r\nOs arquivos de meses e anos que a cópia não contém foram movidos "
                                              "para:\r\n" + aside.join("\r\n")))
            << messages(back).join('\n').toStdString();
        for (const auto& [name, bytes] : later) {
            const QString company = name.left(5);
            const QString file = name.mid(6);
            SCOPED_TRACE(name.toStdString());
            if (c.asideIn.contains(company)) {
                EXPECT_FALSE(QFile::exists(root + "/" + name));
                EXPECT_EQ(readAll(aside[c.asideIn.indexOf(company)] + "/" + file), bytes);
            } else {
                EXPECT_EQ(readAll(root + "/" + name), bytes);
            }
        }
        EXPECT_FALSE(QFile::exists(root + "/EMP07/Diar0124.cdx"));
        EXPECT_EQ(readAll(aside.last() + "/Diar0124.cdx"), diarIndex);
        EXPECT_EQ(readAll(root + "/EMP07/NOTAS.DBF"), notes);
        EXPECT_EQ(records(readAll(root + "/EMP07/Lote0124.dbf")), records(lote07));

        // The next backup holds no file of the subfolder; its restore has nothing to set aside.
        kit::ScriptBackend again;
        again.choose("Unidade", "D:").press("&Ok");
        run(again, c.backup);
        for (const QString& n : zipNames(zip))
            EXPECT_FALSE(n.contains("ANTES")) << n.toStdString();
        kit::ScriptBackend twice;
        twice.choose("Unidade", "D:").press("&Ok");
        run(twice, c.restore);
        EXPECT_TRUE(messages(twice).contains("Corvalentia Informatica | " + kRestored + zip))
            << messages(twice).join('\n').toStdString();
        EXPECT_EQ(QDir(root + "/EMP07").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }
}

// A restore at another station keeps its temporaries in the company folder and its record
// in the data root. A restore refused here (the tables are in use), and a put-back of a run
// that died in the company folder, take none of them away: the paused restore still has
// every one.
TEST_F(Backup, TemporariesOfARestoreGoingOnElsewhereStay)
{
    std::unique_ptr<test::HelperProcess> station;
    test::Files before;
    ASSERT_NO_FATAL_FAILURE(pauseRestore("replaced", station, before));
    const std::string temps = restoreTemps("EMP07");
    ASSERT_NE(temps, "");

    kit::ScriptBackend sb;
    sb.choose("Unidade", "D:").press("&Ok");
    run(sb, &exchange::COPIARES2);
    EXPECT_TRUE(messages(sb).last().contains("está em uso em outra estação; nenhum arquivo foi alterado."))
        << messages(sb).join('\n').toStdString();
    EXPECT_EQ(restoreTemps("EMP07"), temps) << "after a refused restore";

    // A run in the company folder that died: its put-back could not be done while a table
    // it lists was held, and its record stays for the next one.
    const QString notes = root + "/EMP07/NOTAS.DBF";
    writeFile(notes, tableBytes({{"NOTA", 'C', 20, 0}}, 1));
    {
        auto held = xbase::Table::open(notes.toStdString(), xbase::OpenMode::Exclusive);
        ASSERT_TRUE(held.table);
        engine::Recovery dead((root + "/EMP07").toStdString());
        ASSERT_TRUE(dead.willChange(notes.toStdString()));
    }
    ASSERT_EQ(engine::recoverLeftovers((root + "/EMP07").toStdString()), engine::LeftoverOutcome::Restored);
    EXPECT_EQ(restoreTemps("EMP07"), temps) << "after a put-back in the company folder";

    station->kill();
    station->finish(10000);
    QFile::remove(notes);
    engine::RecordingNotices notices;
    EXPECT_TRUE(engine::putBackInterrupted(core::App::get().session(), notices));
    EXPECT_EQ(test::differing(test::snapshot(root), before), "");
}

// Every table a restore puts in place stays held until the restore is over: a station that
// opens one meanwhile is told it is in use, from the first table renamed into place to the
// flush of the last, so that no station writes into a table a failed restore puts back.
TEST_F(Backup, TablesOfARestoreAreHeldUntilItEnds)
{
    for (const char* moment : {"replaced", "flushed"}) {
        SCOPED_TRACE(moment);
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        std::unique_ptr<test::HelperProcess> station;
        test::Files before;
        ASSERT_NO_FATAL_FAILURE(pauseRestore(moment, station, before));
        for (const char* table : {"PLANO.DBF", "Lote0124.dbf", "LOTE0224.DBF"}) {
            const std::string path = (root + "/EMP07/" + table).toStdString();
            if (!xbase::fileExists(path))
                continue;
            SCOPED_TRACE(table);
            EXPECT_TRUE(xbase::Table::open(path, xbase::OpenMode::Shared).inUse());
        }
        station->kill();
        station->finish(10000);
        engine::RecordingNotices notices;
        EXPECT_TRUE(engine::putBackInterrupted(core::App::get().session(), notices));
        EXPECT_EQ(test::differing(test::snapshot(root), before), "");
    }
}

// On a share whose server refuses to erase or rename an open file, or to rename onto one, a
// restore with nobody else at work replaces the tables (one of them new), sets the months the
// archive lacks aside and leaves nothing of its own behind: the next opening has nothing to
// put back.
TEST_F(Backup, RestoreOnAShareThatRefusesToRenameOpenFiles)
{
    makeData();
    core::App::get().TEMP = "EMP07";
    writeFile(root + "/EMP07/DIAR0124.DBF", tableBytes(core::DIAR("01", "24").fields, 2));
    const QByteArray plano = tableBytes(core::PLANO().fields, 5);
    const QByteArray lote01 = tableBytes(core::LOTE("01", "24").fields, 3);
    const QByteArray lote02 = tableBytes(core::LOTE("02", "24").fields, 2);
    writeZip(drive + "/EMP07.zip",
             {{"EMP07/PLANO.DBF", plano}, {"EMP07/Lote0124.dbf", lote01}, {"EMP07/LOTE0224.DBF", lote02}});
    test::ShareRules share;
    kit::ScriptBackend sb;
    sb.choose("Unidade", "D:").press("&Ok");
    run(sb, &exchange::COPIARES2);
    EXPECT_EQ(messages(sb), QStringList{"Corvalentia Informatica | " + kRestored + drive + "/EMP07.zip"
                                        + asideNote({"EMP07"})});
    EXPECT_EQ(records(readAll(root + "/EMP07/PLANO.DBF")), records(plano));
    EXPECT_EQ(records(readAll(root + "/EMP07/Lote0124.dbf")), records(lote01));
    EXPECT_EQ(records(readAll(root + "/EMP07/LOTE0224.DBF")), records(lote02));
    EXPECT_FALSE(QFile::exists(root + "/EMP07/DIAR0124.DBF"));
    EXPECT_TRUE(QFile::exists(asideFolder("EMP07") + "/DIAR0124.DBF"));
    for (const QString& folder : {root, root + "/EMP07"})
        EXPECT_EQ(QDir(folder).entryList({".pemk-*"}, QDir::Files | QDir::Hidden), QStringList()) << folder.toStdString();
    engine::RecordingNotices notices;
    EXPECT_TRUE(engine::putBackInterrupted(core::App::get().session(), notices));
    EXPECT_EQ(notices.lines(), QStringList());
}

} // namespace
