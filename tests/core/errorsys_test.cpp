/*
 * Tests the error system: the one-line description built from an error's fields, which conditions
 * ERRORDIALOG lets pass quietly and which end the program, how runProtected turns each kind of
 * exception into an exit code, and the numbering and layout of the Err_NNNN.Log reports.
 * ErrorSysTest swaps the global error hooks in SetUp so that dialogs are recorded rather than
 * shown, the support contact comes from a fixed setting and each release is counted. TearDown puts
 * the saved hooks back and resets App, so each fixture test starts from the same state. Paths that
 * end the process itself run in a helper program, and a refused shared open needs a second process
 * that holds the lock.
 */
#include "core/errorsys.h"

#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace pemk::core;
using pemk::test::TempDir;
using pemk::test::readAll;

namespace {

// Creates or overwrites a file with the given bytes. The default "old" lets a test tell an
// untouched report from one just written. A failed ASSERT here ends only this helper, not the
// calling test.
void touch(const QString& path, const QByteArray& content = "old")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Lists the files ending in .Log or .log, sorted by name, so that a test can compare the whole
// list at once.
QStringList reportsIn(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.Log"), QStringLiteral("*.log")}, QDir::Files, QDir::Name);
}

// Sets up the data root in a fresh folder and records the dialogs shown.
class ErrorSysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TMAE is the folder where the reports are expected, so each test writes into its own
        // empty temporary folder.
        App::reset();
        App::get().TMAE = dir.path();
        // Taken before any hook is replaced, so that TearDown can restore the real hooks and one
        // test later put back the real dialog.
        saved = errorHooks();
        errorHooks().showDialog = [this](const ErrorDialogTexts& t) { dialogs.push_back(t); };
        // Only the contact key answers. Its value is split at the semicolon into the e-mail and
        // phone lines that the dialog tests expect.
        errorHooks().setting = [](const QString& key) {
            return key == QLatin1String("support/contact") ? QStringLiteral("suporte@exemplo.com.br; (11) 5555-0000")
                                                           : QString();
        };
        // An empty hook leaves the open-tables part of the report without tables, unless a test
        // sets it.
        errorHooks().openTables = {};
        // Counts each release of resources, one per runProtected run as the tests below show.
        errorHooks().releaseResources = [this] { ++released; };
    }
    void TearDown() override
    {
        // Restoring the hooks keeps the recording dialog from reaching tests that expect the real
        // one.
        errorHooks() = saved;
        App::reset();
    }

    TempDir dir;
    ErrorHooks saved;
    std::vector<ErrorDialogTexts> dialogs;
    int released = 0;
};

} // namespace

// Outside the anonymous namespace: the stack names only exported functions.
void failingRoutineForTheStack();
// Not optimised, so that its throw stays in its own frame (no cold clone without a name).
__attribute__((noinline, optimize("O0"))) void failingRoutineForTheStack()
{
    // These fields make the description read "Erro BASE/1081  Argument error: +". The report then
    // lists the arguments as [1] = N 12 and [2] = C ABC.
    ErrorInfo e;
    e.subSystem = QStringLiteral("BASE");
    e.subCode = 1081;
    e.genCode = 2;
    e.description = QStringLiteral("Argument error");
    e.operation = QStringLiteral("+");
    e.args = {{QLatin1Char('N'), QStringLiteral("12")}, {QLatin1Char('C'), QStringLiteral("ABC")}};
    throw RuntimeError(e);
}


TEST(ErrorMessage, DescriptionLine)
{
    struct Case {
        ErrorInfo e;
        const char* expected;
    };
    // Shows that the file name is preferred over the operation after the colon.
    ErrorInfo full;
    full.subSystem = QStringLiteral("DBFCDX");
    full.subCode = 1001;
    full.description = QStringLiteral("Open error");
    full.fileName = QStringLiteral("SEMPRE09.DBF");
    full.operation = QStringLiteral("USE");
    ErrorInfo warn;
    warn.severity = 1;
    warn.operation = QStringLiteral("X");
    // An OS code adds a "(Erro do DOS 32)" prefix. With the file name cleared, the operation is
    // shown instead.
    ErrorInfo dos = full;
    dos.osCode = 32;
    dos.fileName.clear();
    ErrorInfo bare;
    const Case cases[] = {
        {full, "Erro DBFCDX/1001  Open error: SEMPRE09.DBF"},
        {warn, "Aviso ??" "?/??" "?: X"},
        {dos, "(Erro do DOS 32) DBFCDX/1001  Open error: USE"},
        {bare, "Erro ??" "?/??" "?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ERRORMESSAGE(c.e).toStdString(), c.expected);
}

TEST_F(ErrorSysTest, SilentConditionsWriteNothingAndShowNothing)
{
    // A division by zero gives back 0 as the value to go on with, and nothing is shown.
    ErrorInfo div;
    div.genCode = errcode::ZeroDivision;
    EXPECT_EQ(ERRORDIALOG(div), QVariant(0));

    // A sharing violation or a denied access on a defaultable open returns false. The caller can
    // then treat the table as not opened.
    for (int os : {oscode::SharingViolation, oscode::AccessDenied}) {
        ErrorInfo open;
        open.genCode = errcode::Open;
        open.osCode = os;
        open.canDefault = true;
        EXPECT_EQ(ERRORDIALOG(open), QVariant(false));
    }

    ErrorInfo append;
    append.genCode = errcode::AppendLock;
    append.canDefault = true;
    EXPECT_EQ(ERRORDIALOG(append), QVariant(false));

    // None of the quiet cases may show a dialog or write a report.
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(reportsIn(dir.path()).isEmpty());
}

TEST_F(ErrorSysTest, OpenErrorsThatAreNotSharingAreReported)
{
    // A missing file (2), or a refusal the operation cannot default, is a real error.
    ErrorInfo missing;
    missing.genCode = errcode::Open;
    missing.osCode = 2;
    missing.canDefault = true;
    ErrorInfo noDefault;
    noDefault.genCode = errcode::Open;
    noDefault.osCode = oscode::SharingViolation;
    // Each reported case ends with ProgramExit code 1 and adds exactly one report. So after the
    // first case the count is 1, and after the second it is 2.
    int n = 0;
    for (const ErrorInfo& e : {missing, noDefault}) {
        try {
            ERRORDIALOG(e);
            ADD_FAILURE() << "returned";
        } catch (const ProgramExit& x) {
            EXPECT_EQ(x.code, 1);
        }
        EXPECT_EQ(reportsIn(dir.path()).size(), ++n);
    }
    EXPECT_EQ(dialogs.size(), 2u);
}

TEST_F(ErrorSysTest, ForcedErrorTakesFirstFreeNumberShowsDialogAndExitsWithOne)
{
    // Reports 1, 2 and 4 already exist. The new report must take 3, the first free number, and
    // leave 4 untouched.
    for (const char* n : {"Err_0001.Log", "Err_0002.Log", "Err_0004.Log"})
        touch(dir.file(QString::fromLatin1(n)));

    EXPECT_EQ(runProtected(failingRoutineForTheStack), 1);

    EXPECT_EQ(reportsIn(dir.path()),
              QStringList({"Err_0001.Log", "Err_0002.Log", "Err_0003.Log", "Err_0004.Log"}));
    EXPECT_EQ(readAll(dir.file("Err_0004.Log")), QByteArray("old"));
    EXPECT_FALSE(readAll(dir.file("Err_0003.Log")).isEmpty());
    // Resources are released once even though the routine threw.
    EXPECT_EQ(released, 1);

    ASSERT_EQ(dialogs.size(), 1u);
    const ErrorDialogTexts& t = dialogs[0];
    EXPECT_EQ(t.title, QStringLiteral("Ocorreu um Erro no Aplicativo"));
    EXPECT_EQ(t.description, QStringLiteral("Erro BASE/1081  Argument error: +"));
    EXPECT_EQ(t.fileLine, QStringLiteral("Arquivo Gerado Err_0003.Log"));
    ASSERT_FALSE(t.stack.isEmpty());
    // Stack lines read "CHAMADA DE" followed by the function name and a number in brackets. That
    // is why the throwing routine stays out of the anonymous namespace and is not inlined.
    EXPECT_TRUE(t.stack[0].startsWith(QStringLiteral("CHAMADA DE "))) << t.stack[0].toStdString();
    EXPECT_TRUE(t.stack[0].contains(QStringLiteral("failingRoutineForTheStack(0)"))) << t.stack[0].toStdString();
    // The two contact lines come from the one setting, split at its semicolon.
    EXPECT_EQ(t.email, QStringLiteral("Email:   suporte@exemplo.com.br"));
    EXPECT_EQ(t.phone, QStringLiteral("Telefone:(11) 5555-0000"));
    EXPECT_EQ(t.notice1, QStringLiteral("Favor contacte a Corvalentia e Informe o Erro !! "));
    EXPECT_EQ(t.notice2, QStringLiteral("Ou nos Envie por E-Mail o arquivo Gerado !! "));
    EXPECT_EQ(t.button, QStringLiteral("&Sair"));
}

TEST_F(ErrorSysTest, ExistingReportInAnotherCaseIsNeverOverwritten)
{
    // Names already taken in another letter case still count as used, so the next report is
    // Err_0003.Log. The lowercase file keeps its content.
    touch(dir.file("err_0001.log"));
    touch(dir.file("ERR_0002.LOG"));
    EXPECT_EQ(writeErrorReport(dir.path(), "x"), QStringLiteral("Err_0003.Log"));
    EXPECT_EQ(readAll(dir.file("err_0001.log")), QByteArray("old"));
    // When the folder does not exist, no report is written and the name returned is empty.
    EXPECT_TRUE(writeErrorReport(dir.path() + "/missing-folder", "x").isEmpty());
}

TEST_F(ErrorSysTest, OtherExceptionsAndProgramExitInRunProtected)
{
    // A ProgramExit passes its own code through and writes no report. A normal return gives 0.
    EXPECT_EQ(runProtected([] { throw ProgramExit{7}; }), 7);
    EXPECT_TRUE(reportsIn(dir.path()).isEmpty());
    EXPECT_EQ(runProtected([] {}), 0);
    // One release for each of the two runs above, including the one that ended with ProgramExit.
    EXPECT_EQ(released, 2);

    EXPECT_EQ(runProtected([] { throw std::out_of_range("index 9"); }), 1);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].description, QStringLiteral("Erro C++/???  index 9: std::out_of_range"));
    EXPECT_EQ(reportsIn(dir.path()), QStringList({"Err_0001.Log"}));
}

TEST_F(ErrorSysTest, ReportSectionsInOrderWithCrLfAndNoSecrets)
{
    App::get().CPASSWORD = QStringLiteral("s3cr3t-ftp");
    App::get().USUARIO = QStringLiteral("operador-x");
    errorHooks().openTables = [] {
        OpenTableReport t;
        t.area = 1;
        t.alias = QStringLiteral("SEMPRE09");
        t.current = true;
        t.recNo = 3;
        t.recCount = 12;
        t.orders = {{QStringLiteral("CODEMP"), QStringLiteral("EMP1"), false},
                    {QStringLiteral("UPPER(RAZAO)"), QStringLiteral("EMP2"), true}};
        return std::vector<OpenTableReport>{t};
    };
    EXPECT_EQ(runProtected(failingRoutineForTheStack), 1);
    const QByteArray raw = readAll(dir.file("Err_0001.Log"));
    ASSERT_FALSE(raw.isEmpty());
    // Every line feed in the report must be preceded by a carriage return, including the last
    // line's.
    EXPECT_TRUE(raw.endsWith("\r\n"));
    EXPECT_EQ(raw.count('\n'), raw.count("\r\n"));
    // Neither the password, the user name nor the support contact may appear in the report.
    EXPECT_FALSE(raw.contains("s3cr3t-ftp"));
    EXPECT_FALSE(raw.contains("operador-x"));
    EXPECT_FALSE(raw.contains("suporte@"));

    const QStringList lines = QString::fromUtf8(raw).split(QStringLiteral("\r\n"));
    // Heading lines, each followed by its underline, in this order.
    const std::pair<const char*, const char*> headings[] = {
        {"Aplicacao", "=========="},
        {"Chamadas ao Stack ", "================= "},
        {"Sistema", "======="},
        {"Variaveis em uso", "================"},
        {"RDDs", "===="},
        {"Bases em uso", "============="},
        {"Classes em uso:", "==============="},
        {"Analises de Memoria", "==================="},
    };
    // Each heading is searched for after the previous one, so they must appear in this order. Each
    // must be followed by its underline and, except at the very top, preceded by an empty line.
    qsizetype at = -1;
    for (const auto& [h, u] : headings) {
        qsizetype i = lines.indexOf(QString::fromLatin1(h), at + 1);
        ASSERT_GT(i, at) << h;
        EXPECT_EQ(lines.value(i + 1), QString::fromLatin1(u)) << h;
        if (i > 0) {
            EXPECT_TRUE(lines[i - 1].isEmpty()) << h;
        }
        at = i;
    }
    EXPECT_EQ(lines[0], QStringLiteral("Aplicacao"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("   Nome e Caminho: /")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("   Tamanho: ")) && lines[3].endsWith(QStringLiteral(" bytes")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("   Maximo de arquivos abertos: ( SetHandleCount() ) ")));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("   Ocorreu erro em: ")));
    EXPECT_EQ(lines[6], QStringLiteral("   Descricao: Erro BASE/1081  Argument error: +"));
    EXPECT_EQ(lines[7], QStringLiteral("   Args:"));
    // The argument index is right-aligned in four places, followed by the type letter and the
    // value.
    EXPECT_EQ(lines[8], QStringLiteral("     [   1] = N   12"));
    EXPECT_EQ(lines[9], QStringLiteral("     [   2] = C   ABC"));
    EXPECT_TRUE(lines.contains(QStringLiteral("   CHAMADA DE failingRoutineForTheStack(0)")));

    // The variables section holds its headings and nothing else.
    const qsizetype vars = lines.indexOf(QStringLiteral("Variaveis em uso"));
    // The variables section has only its column heading and underline, then an empty line.
    EXPECT_EQ(lines.mid(vars + 2, 3),
              QStringList({"   Funcao        Tipo   Valor", "   ==========================", ""}));
    EXPECT_TRUE(lines.contains(QStringLiteral("   DBFCDX")));

    const qsizetype bases = lines.indexOf(QStringLiteral("Bases em uso"));
    // Area 1 is the current one, so it is marked with "=>". So is the active order EMP2. BOF and
    // EOF print as .F.
    const QStringList expectedTable = {
        "",
        "  1: => SEMPRE09                           RddName: DBFCDX",
        "     ==============================",
        "     RecNo    RecCount    BOF   EOF",
        "         3          12    .F.   .F.",
        "     Indices em uso                        TagName",
        "           CODEMP                             EMP1",
        "        => UPPER(RAZAO)                       EMP2",
        "",
        "     Relacoes",
        "",
        "Classes em uso:",
    };
    EXPECT_EQ(lines.mid(bases + 2, expectedTable.size()), expectedTable);

    const qsizetype mem = lines.indexOf(QStringLiteral("Analises de Memoria"));
    EXPECT_TRUE(lines.value(mem + 2).startsWith(QStringLiteral("   Memoria estatica: ")));
    EXPECT_EQ(lines.value(mem + 3), QStringLiteral("   Consumo de memoria dinamica:"));
    EXPECT_TRUE(lines.value(mem + 4).startsWith(QStringLiteral("      Valor Actual: ")));
    EXPECT_TRUE(lines.value(mem + 5).startsWith(QStringLiteral("      Valor Maximo: ")));
}

// Second processes: the handlers that end the process itself.
TEST(ErrorSysProcess, FatalPathsEndWithOneAndWriteOneReport)
{
    struct Case {
        const char* mode;
        bool dialog;
    };
    const Case cases[] = {
        {"uncaught", true},   // an exception nobody catches
        {"segv", false},      // a fatal signal: report only
        {"abort", false},
        {"reenter", true},    // an error inside the error dialog: no second report
        {"forced", true},     // our error through ERRORDIALOG, ended in main
    };
    // Each mode runs in a fresh process. It must exit with 1 and leave exactly one report that is
    // complete down to the memory section. A dialog line appears only in the modes marked to show
    // one, and the helper's AFTER line never appears.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        QByteArray out;
        const int rc = pemk::test::runProgram(pemk::test::helperProgram("core_crash"),
                                              {QString::fromLatin1(c.mode), dir.path()}, &out);
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(reportsIn(dir.path()), QStringList({"Err_0001.Log"}));
        EXPECT_EQ(out.contains("DIALOG Arquivo Gerado Err_0001.Log"), c.dialog) << out.constData();
        const QByteArray report = readAll(dir.file("Err_0001.Log"));
        EXPECT_TRUE(report.contains("\r\nAnalises de Memoria\r\n")) << report.constData();
        EXPECT_FALSE(out.contains("AFTER")) << out.constData();
    }
}

TEST_F(ErrorSysTest, DefaultDialogIsBuiltWithTheKit)
{
    // Puts back the real dialog, so that it is drawn through the script backend installed below.
    errorHooks().showDialog = saved.showDialog;
    pemk::kit::ScriptBackend script;
    QStringList texts;
    int selected = -1;
    // Runs when the dialog opens. It collects every text line and the stack list's current row.
    script.call([&](pemk::kit::Dialog& d) {
        for (const auto& c : d.controls()) {
            if (auto* say = dynamic_cast<pemk::kit::Say*>(c.get()))
                texts << say->text();
            if (auto* list = dynamic_cast<pemk::kit::Browse*>(c.get()))
                selected = list->currentRow();
        }
    });
    // Closes the dialog. If it were not pressed, the run would have no step left to end it.
    script.press(QStringLiteral("&Sair"));
    pemk::kit::ScopedBackend use(script);
    EXPECT_EQ(runProtected(failingRoutineForTheStack), 1);

    bool titled = false;
    for (const auto& r : script.records())
        titled = titled || (r.kind == QLatin1String("dialog") && r.title == QLatin1String("Ocorreu um Erro no Aplicativo"));
    EXPECT_TRUE(titled);
    EXPECT_EQ(texts, QStringList({"Erro BASE/1081  Argument error: +", "Arquivo Gerado Err_0001.Log",
                                  "Email:   suporte@exemplo.com.br", "Telefone:(11) 5555-0000",
                                  "Favor contacte a Corvalentia e Informe o Erro !! ",
                                  "Ou nos Envie por E-Mail o arquivo Gerado !! "}));
    // The stack list opens on its first row.
    EXPECT_EQ(selected, 0);
    // Each scripted step was used, so the dialog did not close before the button.
    EXPECT_EQ(script.pendingSteps(), 0u);
}

TEST_F(ErrorSysTest, RefusedSharedOpenIsSilentAMissingTableIsReported)
{
    const std::string path = dir.file("SEMPRE09.DBF").toStdString();
    pemk::xbase::Table::create(path, {{"CODIGO", 'C', 4}});
    if (!QFileInfo::exists(pemk::test::helperProgram("xbase_locker")))
        GTEST_SKIP() << "the table engine's lock holder is not built";
    QProcess holder;
    holder.start(pemk::test::helperProgram("xbase_locker"), {QString::fromStdString(path), "exclusive"});
    ASSERT_TRUE(holder.waitForStarted(30000));
    // The holder prints "ready" once it holds the exclusive lock. Only then does the open below
    // meet a refusal.
    ASSERT_TRUE(holder.waitForReadyRead(60000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("ready"));

    bool refused = false;
    // The refused open comes back as a null table inside runProtected, with exit 0, no dialog and
    // no report.
    EXPECT_EQ(runProtected([&] { refused = USE(path, false) == nullptr; }), 0);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(reportsIn(dir.path()).isEmpty());
    // A line on its input lets the holder release the lock and exit.
    holder.write("\n");
    holder.closeWriteChannel();
    EXPECT_TRUE(holder.waitForFinished(30000));

    // A table that does not exist goes through the full error path: exit 1, one dialog and the
    // first report.
    EXPECT_EQ(runProtected([&] { USE(dir.file("NAOEXISTE.DBF").toStdString(), false); }), 1);
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(reportsIn(dir.path()), QStringList({"Err_0001.Log"}));
}

TEST_F(ErrorSysTest, OpenTablesDescribedFromTheEngine)
{
    const std::string path = dir.file("Plano.dbf").toStdString();
    pemk::xbase::Table::create(path, {{"CONTA", 'C', 6}, {"NOME", 'C', 10}});
    auto r = pemk::xbase::Table::open(path, pemk::xbase::OpenMode::Exclusive);
    ASSERT_TRUE(r);
    pemk::xbase::Table& t = *r.table;
    for (const char* c : {"300", "100", "200"}) {
        ASSERT_TRUE(t.append());
        t.setStr("CONTA", c);
    }
    t.commit();
    t.createTag("PLA1", "CONTA");
    t.createTag("PLA2", "UPPER(NOME)");
    // Order 1 is PLA1 on CONTA, so the top record is "100". That is the second record appended,
    // which is why recNo is 2.
    ASSERT_TRUE(t.setOrder(1));
    t.goTop();

    // Areas are numbered from 1 by position in the list, and the null entry is skipped. So the
    // table in the second slot is area 2, and it is the only one described.
    const auto d = describeOpenTables({nullptr, &t}, &t);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].area, 2);
    // The alias is the file name without its extension, in capitals: Plano.dbf gives PLANO.
    EXPECT_EQ(d[0].alias, QStringLiteral("PLANO"));
    EXPECT_TRUE(d[0].current);
    EXPECT_EQ(d[0].recNo, 2);
    EXPECT_EQ(d[0].recCount, 3);
    EXPECT_FALSE(d[0].eof);
    ASSERT_EQ(d[0].orders.size(), 2u);
    EXPECT_EQ(d[0].orders[0].tag, QStringLiteral("PLA1"));
    EXPECT_EQ(d[0].orders[0].key, QStringLiteral("CONTA"));
    EXPECT_TRUE(d[0].orders[0].active);
    EXPECT_EQ(d[0].orders[1].key, QStringLiteral("UPPER(NOME)"));
    EXPECT_FALSE(d[0].orders[1].active);
}
