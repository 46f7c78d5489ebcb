// The outside ZIP library's wrappers: the load failure's message without it, and with a
// stand-in over libzip a round trip of ordinary archives; extraction stays inside its
// folder.
#include "core/app.h"
#include "core/outsidelib.h"
#include "exchange/ziplib.h"
#include "kit/scripted.h"
#include "support/scriptlog.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <zip.h>

using namespace pemk;
using namespace pemk::exchange;

namespace {

// Each test gets a fresh App whose TMAE is the temp folder and whose CDLL is its DLL subfolder.
// That subfolder is where installStandIn copies the library. TearDown resets App again so these
// paths do not reach other tests.
struct ZipLibrary : ::testing::Test {
    test::TempDir dir;
    void SetUp() override
    {
        core::App::reset();
        core::App::get().TMAE = dir.path();
        core::App::get().CDLL = dir.path() + "/DLL/";
        QDir().mkpath(core::App::get().CDLL);
    }
    void TearDown() override { core::App::reset(); }
    void installStandIn(const QString& as = kZipLibrary)
    {
        ASSERT_TRUE(QFile::copy(pemk::test::bszipStandin(), core::App::get().CDLL + as));
    }
    // Creates the parent folders first, so nested names such as "src/EMP01/PLANO.DBF" can be
    // written, and returns the full path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString p = dir.file(name);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }
};

// Reads the entry names straight through libzip, without the wrappers under test. An archive that
// cannot be opened gives an empty list, and zip_discard closes it without writing anything.
QStringList entriesOf(const QString& archive)
{
    QStringList out;
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        out << QString::fromUtf8(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
    zip_discard(z);
    return out;
}

} // namespace

TEST_F(ZipLibrary, WithoutTheLibraryTheLoadFailureIsShown)
{
    kit::ScriptBackend b;
    // Three answers, one for the message box each failing call shows.
    b.answerOk().answerOk().answerOk();
    kit::ScopedBackend scope(b);
    EXPECT_FALSE(ZIPA(dir.file("a.zip"), {write("x.txt", "x")}));
    EXPECT_FALSE(DESZIPA(dir.file("a.zip"), dir.file("out")));
    EXPECT_FALSE(ZGETTOTALFILES().has_value());
    const QString msg = QStringLiteral("Atenção: Error code: 0 loading BSZIP.DLL");
    EXPECT_EQ(test::shownMessages(b), (std::vector<QString>{msg, msg, msg}));
    // A failed ZIPA creates no archive.
    EXPECT_FALSE(QFile::exists(dir.file("a.zip")));
}

TEST_F(ZipLibrary, RoundTripThroughTheStandIn)
{
    installStandIn();
    QByteArray binary;
    // Bytes follow i*31 mod 256; for example, i=9 gives 279-256=23. 70000 bytes is more than
    // 65535.
    for (int i = 0; i < 70000; ++i)
        binary.append(static_cast<char>(i * 31 % 256));
    const QStringList files{write("src/EMP01/PLANO.DBF", binary), write("src/notas.txt", "Ação\r\n"),
                            write("src/vazio.dat", "")};
    const QString archive = dir.file("copia.zip");
    write("copia.zip", "an older archive");  // erased first
    kit::ScriptBackend b;
    kit::ScopedBackend scope(b);
    ASSERT_TRUE(ZIPA(archive, files));
    // Entries keep only the base name, so "src/EMP01/PLANO.DBF" is stored as "PLANO.DBF". The
    // older file's content is not among the entries.
    EXPECT_EQ(entriesOf(archive), (QStringList{"PLANO.DBF", "notas.txt", "vazio.dat"}));
    // Each wrapper releases the library: a sequence keeps it loaded meanwhile.
    const core::OutsideLibrary hold(kZipLibrary);
    EXPECT_EQ(ZOPENZIPFILE(archive), 0);
    EXPECT_EQ(ZGETTOTALFILES(), 3);
    EXPECT_EQ(ZGETFILENAME(0), QStringLiteral("PLANO.DBF"));
    EXPECT_EQ(ZGETFILESIZE(0), 70000);
    ZCLOSEZIPFILE();

    // The nested folder does not exist yet and is created by DESZIPA.
    const QString out = dir.file("new/folder");
    ASSERT_TRUE(DESZIPA(archive, out));
    EXPECT_EQ(test::readAll(out + "/PLANO.DBF"), binary);
    EXPECT_EQ(test::readAll(out + "/notas.txt"), QByteArray("Ação\r\n"));
    EXPECT_TRUE(QFile::exists(out + "/vazio.dat"));
    EXPECT_TRUE(test::shownMessages(b).empty());
}

TEST_F(ZipLibrary, SharedObjectNameIsFoundToo)
{
    installStandIn(QStringLiteral("libbszip.so"));
    kit::ScriptBackend b;
    kit::ScopedBackend scope(b);
    EXPECT_TRUE(ZIPA(dir.file("b.zip"), {write("y.txt", "y")}));
    EXPECT_EQ(entriesOf(dir.file("b.zip")), QStringList{"y.txt"});
}

TEST_F(ZipLibrary, ExtractionRefusesNamesOutsideItsFolder)
{
    installStandIn();
    // A parent step, an absolute path, a climb out after a folder, and a drive prefix.
    for (const char* bad : {"../fora.txt", "/tmp/abs.txt", "a/../../fora.txt", "C:\\fora.txt"}) {
        const QString archive = dir.file("mal.zip");
        // Removed so that ZIP_CREATE starts a fresh archive on each round.
        QFile::remove(archive);
        int err = 0;
        zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE, &err);
        ASSERT_NE(z, nullptr);
        // Static because zip_source_buffer reads the buffer later, when zip_close writes the
        // archive.
        static const char ok[] = "ok";
        zip_file_add(z, "bom.txt", zip_source_buffer(z, ok, 2, 0), 0);
        zip_file_add(z, bad, zip_source_buffer(z, ok, 2, 0), 0);
        ASSERT_EQ(zip_close(z), 0);
        // Shows that libzip stored the bad name, so any refusal comes from DESZIPA itself.
        ASSERT_EQ(entriesOf(archive).size(), 2) << bad;

        const QString out = dir.file("alvo");
        kit::ScriptBackend b;
        kit::ScopedBackend scope(b);
        EXPECT_FALSE(DESZIPA(archive, out)) << bad;
        // The good entry is added first and is still not extracted.
        EXPECT_FALSE(QFile::exists(out + "/bom.txt")) << bad;  // nothing at all is extracted
        EXPECT_FALSE(QFile::exists(dir.file("fora.txt"))) << bad;
    }
}

TEST(ZipNames, SafeEntryName)
{
    EXPECT_TRUE(safeEntryName("a.txt"));
    EXPECT_TRUE(safeEntryName("EMP01/PLANO.DBF"));
    // Dots inside a name are accepted. A ".." step, a leading slash or backslash, a drive prefix
    // and an empty name are rejected.
    EXPECT_TRUE(safeEntryName("a..b.txt"));
    EXPECT_FALSE(safeEntryName(""));
    EXPECT_FALSE(safeEntryName("../a"));
    EXPECT_FALSE(safeEntryName("a\\..\\..\\b"));
    EXPECT_FALSE(safeEntryName("/etc/passwd"));
    EXPECT_FALSE(safeEntryName("\\x"));
    EXPECT_FALSE(safeEntryName("D:x"));
}
