#pragma once
// The program's error handler and its error report ("Err_nnnn.Log").
//
// Every unexpected failure reaches ERRORDIALOG, either directly (a routine builds an
// ErrorInfo where the failure happens and calls it) or through an exception:
// RuntimeError (ours, which carries an ErrorInfo and the call stack where it was
// thrown), any other std::exception caught by runProtected(), an exception nobody
// catches (std::terminate) or a fatal signal.
//
// ERRORDIALOG settles three expected conditions silently (division by zero gives 0,
// a refused open and a refused append lock give false);
// anything else writes the report file into the data root, shows the error dialog and
// ends the program with exit code 1 (by throwing ProgramExit{1}, so main() closes the
// tables; from a terminate handler or a signal the process ends with _exit(1)).
//
// The report never holds the value of a variable: only the error's own description,
// its arguments (callers must never put a secret in ErrorInfo::args), the call stack,
// the machine, the open tables and memory figures.
#include "core/app.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace pemk::xbase {
class Table;
}

namespace pemk::core {

// General error codes the handler knows by number.
namespace errcode {
inline constexpr int ZeroDivision = 5;
inline constexpr int Open = 21;
inline constexpr int AppendLock = 40;
} // namespace errcode

// Operating-system codes of a refused open that count as "in use".
namespace oscode {
inline constexpr int AccessDenied = 5;
inline constexpr int SharingViolation = 32;
} // namespace oscode

struct ErrorArg {
    QChar type = QLatin1Char('C');  // C text, N number, D date, L logical, U unknown
    QString value;
};

struct ErrorInfo {
    int severity = 2;             // 0 or 1: warning; 2 and above: error
    int genCode = 0;              // general code (see errcode)
    QString subSystem;            // empty: unknown
    std::optional<int> subCode;   // absent: unknown
    int osCode = 0;               // 0: no operating-system code
    QString description;
    QString fileName;
    QString operation;
    std::vector<ErrorArg> args;   // operands of the failed operation; never a secret
    bool canDefault = false;      // the failed operation accepts a default result
};

// A raw call stack (return addresses), captured where an error happens.
using StackFrames = std::vector<void*>;
StackFrames captureStack();

// Our exception for unexpected failures: carries the error and the call stack of the
// throw.
class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(ErrorInfo info);
    const ErrorInfo& info() const { return info_; }
    const StackFrames& frames() const { return frames_; }

private:
    ErrorInfo info_;
    StackFrames frames_;
};

// What the error dialog shows, top to bottom.
struct ErrorDialogTexts {
    QString title;        // "Ocorreu um Erro no Aplicativo"
    QString description;  // the description line (bordered label)
    QString fileLine;     // "Arquivo Gerado " and the report's name
    QStringList stack;    // the call-stack lines; the first one is selected
    QString email;        // "Email:   " and the support e-mail address
    QString phone;        // "Telefone:" and the support telephone
    QString notice1;      // the two dark-red lines
    QString notice2;
    QString button;       // "&Sair"
};

// An open table as the report lists it.
struct OpenTableReport {
    int area = 0;
    QString alias;
    bool current = false;
    QString driver = QStringLiteral("DBFCDX");
    long recNo = 0;
    long recCount = 0;
    bool bof = false;
    bool eof = false;
    struct Order {
        QString key;
        QString tag;
        bool active = false;
    };
    std::vector<Order> orders;
};

// The report's description of open tables (areas numbered from 1 in the given order;
// the alias is the file's base name in upper case). Serves ErrorHooks::openTables.
std::vector<OpenTableReport> describeOpenTables(const std::vector<xbase::Table*>& tables,
                                                const xbase::Table* current = nullptr);

// The services the handler uses. Each has a working default; tests and the start-up
// replace them.
struct ErrorHooks {
    // Shows the error dialog (modal) and returns when "&Sair" closed it.
    std::function<void(const ErrorDialogTexts&)> showDialog;
    // A setting's value (support contact).
    std::function<QString(const QString& key)> setting;
    // The open tables for the report.
    std::function<std::vector<OpenTableReport>()> openTables;
    // Releases what the program holds (closes every table) before the end.
    std::function<void()> releaseResources;
};
ErrorHooks& errorHooks();

// Installs the handlers: std::terminate and the fatal signals (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT). Call once, before MAIN.
void ERRORSYS();
// Kept for callers that link the handler explicitly; does nothing.
void ERRORLINK();
// Does nothing; returns true.
bool BARRA_STATUS(const QString& text = {});

// The handler. Returns only in the silent cases: 0 for a division by zero, false for
// a refused open or append lock. Otherwise reports, shows the dialog and
// throws ProgramExit{1}. An error while an earlier one is being reported ends the
// process at once with exit code 1. frames: the stack of the failure (captured here
// when absent).
QVariant ERRORDIALOG(const ErrorInfo& error, const StackFrames* frames = nullptr);

// The description line.
QString ERRORMESSAGE(const ErrorInfo& error);

// A value as the report would show it: text in double quotes, a list as "Tam: " and
// its length in 4 places, an object as "Classe: " and its class name, anything else as
// text. The report itself never shows values of variables.
QString CGETINFO(const QVariant& value);

// Runs body as main() would: ProgramExit gives its code; RuntimeError and any other
// exception are reported (report, dialog) and give 1. The tables are released
// (closed) at the end of every path.
int runProtected(const std::function<void()>& body);

// ---- pieces, public for the start-up and for tests ----

// Function names of a stack, innermost first, as "name(line)" (line 0: unknown);
// frames without a function name are left out; at most 72 levels.
QStringList stackLines(const StackFrames& frames);
// The whole report text (CR LF lines, UTF-8).
QByteArray buildErrorReport(const ErrorInfo& error, const QStringList& stack);
// Creates "Err_nnnn.Log" with the first free number in folder (never overwriting an
// existing report, whatever the case of its name) and writes text into it. Returns
// the file name, or empty when no file could be created.
QString writeErrorReport(const QString& folder, const QByteArray& text);
// The folder of the reports: the data root (TMAE), or the working directory when the
// data root is not set.
QString errorReportFolder();

} // namespace pemk::core
