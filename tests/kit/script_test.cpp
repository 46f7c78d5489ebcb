// The script file format and the test driver program.
#include "period_dialog.h"

#include "kit/scripted.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace pemk::kit;

TEST(ScriptFile, ParsesCommandsQuotesAndComments)
{
    const auto steps = parseScript(
        "# period\n"
        "type \"Mês\" 13   # refused\n"
        "\n"
        "expect-message \"Informação\" \"Mês invalido.\"\n"
        "type Mês 03\n"
        "answer yes\n"
        "answer \"yes\"\n"
        "file \"/tmp/a b.txt\"\n"
        "pick 3\n"
        "pick \"Nome\" \"Say \\\"Hi\\\"\"\n"
        "check \"Som\" on\n"
        "menu \"&Manutenção/&Históricos\"\n"
        "wait-file \"/tmp/go on\"\n");
    ASSERT_EQ(steps.size(), 11u);
    EXPECT_EQ(steps[0].op, Step::Op::Type);
    EXPECT_EQ(steps[0].args, (QStringList{"Mês", "13"}));
    EXPECT_EQ(steps[0].line, 2);
    EXPECT_EQ(steps[1].args, (QStringList{"Informação", "Mês invalido."}));
    // A bare word is the answer itself, while a quoted one, like a file path, comes as {"text",
    // value}.
    EXPECT_EQ(steps[3].args, QStringList{"yes"});
    EXPECT_EQ(steps[4].args, (QStringList{"text", "yes"}));  // a quoted answer is typed text
    EXPECT_EQ(steps[5].args, (QStringList{"text", "/tmp/a b.txt"}));
    // One numeric argument makes a row pick; a column and text make a text pick, with escaped
    // quotes turned back into quotes.
    EXPECT_EQ(steps[6].op, Step::Op::Pick);
    EXPECT_EQ(steps[7].op, Step::Op::PickText);
    EXPECT_EQ(steps[7].args[1], "Say \"Hi\"");
    EXPECT_EQ(steps[9].args[0], "&Manutenção/&Históricos");
    EXPECT_EQ(steps[10].op, Step::Op::WaitFile);
    EXPECT_EQ(steps[10].args, QStringList{"/tmp/go on"});
}

TEST(ScriptFile, ErrorsNameTheLine)
{
    // Each bad script is paired with a piece its error message must contain, such as the line
    // number, the command or the argument that is wrong.
    const std::vector<std::pair<QString, QString>> bad = {
        {"press\n", "line 1"},
        {"\nfly away\n", "line 2: unknown command"},
        {"type \"Mês\n", "unclosed quote"},
        {"pick x\n", "row number"},
        {"check \"Som\" maybe\n", "on or off"},
        {"wait-file\n", "line 1"},
    };
    for (const auto& [text, want] : bad) {
        try {
            parseScript(text);
            ADD_FAILURE() << text.toStdString();
        } catch (const ScriptError& e) {
            EXPECT_TRUE(e.message().contains(want)) << e.what();
        }
    }
}

TEST(ScriptFile, RunsADialog)
{
    PeriodDialog p;
    // After month 00 the script checks that focus is still on Mês, then types 12 and year 99;
    // month and year join as "1299".
    ScriptBackend sb(parseScript("type Mês 00\nexpect-focus Mês\ntype Mês 12\ntype ano 99\npress &Ok\n"));
    ScopedBackend use(sb);
    EXPECT_EQ(p.dlg.exec(), IdOk);
    EXPECT_EQ(p.month + p.year, "1299");
}

TEST(Driver, RunsAnOperationAndPrintsTheRecords)
{
    const QString driver = pemk::test::helperProgram("pemk_driver");
    // The test is skipped, not failed, when the helper program is not there.
    if (!QFile::exists(driver))
        GTEST_SKIP() << "pemk_driver is not built";
    pemk::test::TempDir dir;
    QFile script(dir.file("script.txt"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("type \"Mês\" 13\nexpect-message \"Informação\" \"Mês invalido.\"\ntype \"Mês\" 03\n"
                 "type \"Ano\" 24\npress \"&Ok\"\n");
    script.close();
    QByteArray out;
    // The driver prints one record per dialog or message on stdout, then "exit" with its code.
    // Month 13 draws the "Mês invalido." message before 03/24 is accepted.
    EXPECT_EQ(pemk::test::runProgram(driver, {"--root", dir.path(), "--script", script.fileName(), "KIT_DEMO"}, &out), 0);
    EXPECT_EQ(QString::fromUtf8(out), "dialog \"Selecionar Mês/Ano\" \"\"\n"
                                      "info \"Informação\" \"Mês invalido.\"\n"
                                      "info \"Resultado\" \"Período 03/24\"\n"
                                      "exit 0\n");

    // A script that stops while the dialog is open fails with a diagnostic.
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("type \"Mês\" 03\n");
    script.close();
    // Exit code 3 is a script error, 2 an unknown operation, and an exit exception passes its own
    // code through, here 9.
    EXPECT_EQ(pemk::test::runProgram(driver, {"--root", dir.path(), "--script", script.fileName(), "KIT_DEMO"}, &out), 3);
    EXPECT_TRUE(QString::fromUtf8(out).contains(
        "script-error the script ended while dialog \"Selecionar Mês/Ano\" is open\nexit 3\n"))
        << out.toStdString();

    EXPECT_EQ(pemk::test::runProgram(driver, {"--root", dir.path(), "NO_SUCH_OPERATION"}, &out), 2);

    // An exit exception thrown deep inside ends the run with its code, after the records.
    EXPECT_EQ(pemk::test::runProgram(driver, {"--root", dir.path(), "kit_demo_exit", "9"}, &out), 9);
    EXPECT_EQ(QString::fromUtf8(out), "stop \"Fim\" \"Saindo\"\nexit 9\n");
}
