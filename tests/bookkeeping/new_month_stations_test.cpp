// Stations opening a month whose entry file does not exist yet, all at the same moment, each
// in the entry screen of a test driver process of its own: each gets the month, or the alert
// of a station that is organizing the month's index; none ends through an error, and the
// month's file is made once, whole, with nothing of its making left beside it.
#include "bookkeeping/entries_fixture.h"
#include "support/sharerules.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace pemk;

namespace {

const QString kMonthShown = QStringLiteral("dialog \"Digitação da Contabilidade do Mês/Ano: 04/24\" \"\"");
const QString kAlert =
    QStringLiteral("alert \"Atenção \" \"Arquivos sendo organizados,Aguarde sistema será finalizado !!! \"");
const QString kInUse = QStringLiteral("info \"Informação\" \"Arquivo está em uso em modo exclusivo\"");

class NewMonthStations : public test::Entries {
protected:
    void SetUp() override
    {
        Entries::SetUp();
        program = test::helperProgram(QStringLiteral("pemk_driver"));
        if (!QFile::exists(program))
            GTEST_SKIP() << "pemk_driver is not built";
    }

    // Three stations open April together, `rounds` times over. On a share (`share`), where
    // the move into place is a second name made and the first one dropped, a station that
    // opened the month in between keeps the first name from being dropped: the next opening's
    // clean-up, with no station at work, is let run before what is left is looked at.
    void openTogether(int rounds, bool share = false)
    {
        constexpr int kStations = 3;
        makeLote("03", "24");
        core::CLOSEALL();
        const QString go = dir.file("go");
        const QString script = dir.file("april.txt");
        {
            QFile f(script);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(("wait-file \"" + go + "\"\ntype \"Mês\" 04\ntype \"Ano\" 24\npress \"&Ok\"\npress \"&Retornar\"\n")
                        .toUtf8());
        }
        const std::string april = core::tablePath(core::LOTE("04", "24"));
        int shown = 0;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            xbase::Table::erase(april);
            QFile::remove(go);
            std::vector<std::unique_ptr<QProcess>> stations;
            for (int s = 0; s < kStations; ++s) {
                auto p = std::make_unique<QProcess>();
                p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                p->start(program, {"--root", dir.path(), "--script", script, "CADLOT1", "01"});
                ASSERT_TRUE(p->waitForStarted(30000));
                stations.push_back(std::move(p));
            }
            // The stations wait in the period dialog for one signal, to open the month together
            // (one not there yet goes on at once when it comes).
            QThread::msleep(300);
            QFile(go).open(QIODevice::WriteOnly);
            for (auto& p : stations) {
                ASSERT_TRUE(p->waitForFinished(120000));
                const QString outText = QString::fromUtf8(p->readAllStandardOutput());
                const QStringList lines = outText.split('\n', Qt::SkipEmptyParts);
                EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(lines.value(lines.size() - 1), "exit 0") << lines.join('\n').toStdString();
                bool alerted = false;
                for (const QString& l : lines) {
                    shown += l == kMonthShown;
                    // A station may also find the month held by another one's making of its
                    // index just after its own check (seldom on a local folder, more often on
                    // a share), and is told so.
                    if (l == kAlert || l == kInUse)
                        alerted = true;
                    else
                        EXPECT_TRUE(l.startsWith("dialog ") || l == "exit 0" || (alerted && l.startsWith("unused-steps ")))
                            << l.toStdString();
                }
            }
            // The month's file, empty and indexed, and nothing else of its making.
            auto lote = xbase::Table::open(april, xbase::OpenMode::Exclusive).table;
            ASSERT_TRUE(lote);
            EXPECT_EQ(lote->recCount(), 0u);
            EXPECT_TRUE(lote->setOrder("lote1"));
            lote.reset();
            if (share)
                xbase::Table::eraseUnfinishedCreations(company(QString()).toStdString());
            const QStringList left = QDir(company(QString())).entryList({"~*", "ARQ_STRU.*"}, QDir::Files | QDir::Hidden);
            EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
        }
        EXPECT_GT(shown, 0) << "no station got the month";
    }

    QString program;
};

TEST_F(NewMonthStations, ThreeStationsOpeningAMissingMonthGetItOrTheAlert) { openTogether(6); }

// On a share whose server refuses to erase or rename an open file, the stations making the
// month leave no working file either, nor a second name of the month's file, once the next
// opening has cleaned up.
TEST_F(NewMonthStations, OnAShareNoWorkingFileIsLeft)
{
    test::ShareRules share;
    openTogether(3, true);
}

} // namespace
