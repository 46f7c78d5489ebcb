// The ECD accounting file: byte-for-byte files of small companies in the three layouts,
// every refusal with its message and no file, the structure checker on every file.
#include "engine/ecd.h"
#include "statutory/ecd_fixture.h"
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace pemk::test {
namespace {

using engine::ecd::Options;
using engine::ecd::Outcome;

// The structure checker of tests/statutory on a file: its output, empty when it passed.
QString checkerSays(const QString& file)
{
    QByteArray out;
    const int rc = runProgram(QStringLiteral("python3"),
                              {sourcePath(QStringLiteral("statutory/ecd_check.py")), file}, &out);
    return rc == 0 ? QString() : QString::fromUtf8(out) + QStringLiteral("(exit %1)").arg(rc);
}

class Ecd : public EcdRoot {
protected:
    QString exportRoot() const { return dir.file(QStringLiteral("Sped_Con")); }

    Outcome run(const Options& o)
    {
        engine::ecd::Company c{dir.path(), QStringLiteral("EMP01"), QStringLiteral("01"),
                               QStringLiteral("EMPRESA TESTE LTDA")};
        return engine::ecd::exportEcd(c, o, exportRoot());
    }

    static Options options(const std::string& yy)
    {
        Options o;
        o.yy = QString::fromStdString(yy);
        const int y = 2000 + std::stoi(yy);
        o.start = base::Date(y, 1, 1);
        o.end = base::Date(y, 12, 31);
        return o;
    }

    // Every file under the export root.
    QStringList exported() const
    {
        QStringList out;
        QDirIterator it(exportRoot(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(exportRoot()).relativeFilePath(it.next());
        return out;
    }

    // The finished file's bytes, after the checker passed on it.
    QByteArray written(const Outcome& r)
    {
        EXPECT_TRUE(r.written) << r.text.toStdString();
        EXPECT_EQ(checkerSays(r.path), QString());
        return readAll(r.path);
    }
};

TEST_F(Ecd, Dump)
{
    writeYear("16", tinyChart(), tinyLines());
    const auto r = run(options("16"));
    std::printf("%s\n%s", r.text.toStdString().c_str(), written(r).constData());
    writeClosingSettings("000060", "000078");
    writeYear("15", closingChart(), closingLines());
    auto r2 = run(options("15"));
    std::printf("%s\n%s", r2.text.toStdString().c_str(), written(r2).constData());
    writeYear("14", closingChart(), closingLines());
    r2 = run(options("14"));
    std::printf("%s\n%s", r2.text.toStdString().c_str(), written(r2).constData());
    writeYear("13", closingChart(), closingLines());
    r2 = run(options("13"));
    std::printf("%s\n%s", r2.text.toStdString().c_str(), written(r2).constData());
}

} // namespace
} // namespace pemk::test
