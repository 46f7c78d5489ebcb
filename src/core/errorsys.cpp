/*
 * Turns every unexpected failure into one path through fatal(): an ErrorInfo passed to
 * ERRORDIALOG, a RuntimeError or other exception caught by runProtected or by the terminate
 * handler, or a fatal signal. fatal() resolves the captured return addresses into function names
 * and builds the report from the error, the stack, the machine, the open tables and memory
 * figures. It writes the report to the first free numbered file, may show the dialog, and then
 * ends the run. The shared g_reporting flag turns a failure during reporting into an immediate
 * _exit(1). The services come from errorHooks(), and ERRORSYS must run first to install the
 * terminate and signal handlers.
 */
#include "core/errorsys.h"

#include "base/settings.h"
#include "kit/dialog.h"
#include "xbase/table.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cxxabi.h>
#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

// Ends of the program's data segments, set by the linker.
extern "C" char __data_start[];
// The distance from __data_start to end is the report's "Memoria estatica" figure.
extern "C" char end[];

namespace pemk::core {

namespace {

// Caps the lines stackLines returns; the capture buffer holds 16 more addresses so the handler's
// own frames can be dropped without losing levels.
constexpr int kMaxLevels = 72;  // call levels 2 to 73

// True while a report is being written or its dialog is shown.
volatile sig_atomic_t g_reporting = 0;

// Every line, the last one included, gets a CR LF ending; an empty list gives an empty string.
QString crlfJoin(const QStringList& lines)
{
    QString out;
    for (const QString& l : lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out;
}

// A number right-aligned in at least `width` places (never cut).
QString num(long long n, int width)
{
    // For example, num(7, 3) gives "  7" and num(12345, 3) gives "12345".
    return QString::number(n).rightJustified(width, QLatin1Char(' '));
}

// "9,999,999": thousands separated by ",", right-aligned in nine places.
QString grouped(long long n)
{
    // The digits are grouped without the sign: for 1234567 (seven digits), commas go before index
    // 1 and index 4, giving "1,234,567". The sign is prepended afterwards, and a result longer
    // than nine places is left whole.
    QString digits = QString::number(n < 0 ? -n : n);
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    if (n < 0)
        out.prepend(QLatin1Char('-'));
    return out.rightJustified(9, QLatin1Char(' '));
}

QString flag(bool b) { return b ? QStringLiteral(".T.") : QStringLiteral(".F."); }

// Any exception from the hook is swallowed so every end path still reaches its exit call; with no
// hook set, nothing is released.
void release()
{
    auto& h = errorHooks();
    if (!h.releaseResources)
        return;
    try {
        h.releaseResources();
    } catch (...) {
    }
}

// "pemk::core::f(int) const" -> "pemk::core::f".
QString stripParameters(const QString& name)
{
    // Scans backwards from the last ')' and counts parentheses so that nested ones inside the
    // parameters are passed over. In "f(int (*)(int)) const" the cut falls at the first '('. A
    // name with no ')', unbalanced parentheses, or a matching '(' at index 0 is returned whole.
    int close = name.lastIndexOf(QLatin1Char(')'));
    if (close < 0)
        return name;
    int depth = 0;
    for (int i = close; i >= 0; --i) {
        if (name[i] == QLatin1Char(')'))
            ++depth;
        else if (name[i] == QLatin1Char('(') && --depth == 0)
            return i > 0 ? name.left(i) : name;
    }
    return name;
}

QString programPath()
{
    // The link target of /proc/self/exe comes first; Qt's path is used only when an application
    // object exists, so the result may be empty.
    QString p = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (p.isEmpty() && QCoreApplication::instance())
        p = QCoreApplication::applicationFilePath();
    return p;
}

// Takes the value of the first "model name" line; when there is none, it falls back to the uname
// machine field, and then to empty.
QString cpuName()
{
    // Files of /proc report no size: read them whole, not up to a known end.
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("model name")) {
                int colon = line.indexOf(':');
                if (colon >= 0)
                    return QString::fromUtf8(line.mid(colon + 1)).trimmed();
            }
        }
    }
    struct utsname u {};
    if (uname(&u) == 0)
        return QString::fromUtf8(u.machine);
    return {};
}

// Processes of this user: their names from /proc.
QStringList userTasks()
{
    // Only all-digit entries of /proc are processes. A process counts as ours when /proc/<pid> is
    // owned by the effective uid, and this process is listed too. If /proc cannot be opened, the
    // list is empty.
    QStringList names;
    DIR* d = opendir("/proc");
    if (!d)
        return names;
    const uid_t me = geteuid();
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (!*n || std::strspn(n, "0123456789") != std::strlen(n))
            continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s", n);
        struct stat st {};
        if (stat(path, &st) != 0 || st.st_uid != me)
            continue;
        // Kernel threads have no command line: they are not applications.
        std::snprintf(path, sizeof path, "/proc/%s/cmdline", n);
        QFile cmdline(QString::fromLatin1(path));
        if (!cmdline.open(QIODevice::ReadOnly) || cmdline.read(1).isEmpty())
            continue;
        std::snprintf(path, sizeof path, "/proc/%s/comm", n);
        QFile comm(QString::fromLatin1(path));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    closedir(d);
    return names;
}

// A figure of /proc/self/status in bytes ("VmRSS:  1234 kB").
long long statusBytes(const char* key)
{
    // For example, "VmRSS:  1234 kB" gives 1234 * 1024 = 1263616. The figure is always taken as
    // kB. A missing key or an unreadable file gives 0.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray k = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(k)) {
            const QList<QByteArray> parts = line.mid(k.size()).simplified().split(' ');
            return parts.isEmpty() ? 0 : parts[0].toLongLong() * 1024;
        }
    }
    return 0;
}

// A fixed list printed under "Classes em uso"; it does not reflect which objects exist at run
// time.
const char* const kClasses[] = {
    "pemk::core::App",           "pemk::core::ErrorInfo",  "pemk::core::RuntimeError",
    "pemk::core::ProgramExit",   "pemk::xbase::Table",     "pemk::kit::Dialog",
    "pemk::kit::Browse",         "pemk::kit::MainWindow",  "pemk::base::Settings",
    "pemk::base::Money",
};

ErrorInfo fromStdException(const std::exception& e)
{
    ErrorInfo info;
    info.subSystem = QStringLiteral("C++");
    int status = 0;
    char* dem = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    info.operation = QString::fromUtf8(status == 0 && dem ? dem : typeid(e).name());
    std::free(dem);
    info.description = QString::fromUtf8(e.what());
    return info;
}

// Kept out of line: `skip` counts this frame and its caller.
__attribute__((noinline)) StackFrames captureFrom(int skip)
{
    // Holds at most 88 addresses. When skip is at least the number captured, the result is empty.
    std::array<void*, kMaxLevels + 16> buf{};
    int n = backtrace(buf.data(), static_cast<int>(buf.size()));
    StackFrames out;
    for (int i = skip; i < n; ++i)
        out.push_back(buf[i]);
    return out;
}

// Writes the report, shows the dialog and ends the run. With mayThrow the end is
// ProgramExit{1} (main closes the tables); otherwise the tables are released here and
// the process ends with _exit(1).
[[noreturn]] void fatal(const ErrorInfo& error, const StackFrames& frames, bool mayThrow, bool dialog)
{
    // A failure raised while a report is already in progress, for example by a hook or by the
    // dialog, ends the process here without a second report.
    if (g_reporting) {
        release();
        _exit(1);
    }
    g_reporting = 1;
    try {
        // The report file is written before the dialog is shown, so it exists even if the dialog
        // fails. When no file could be created, the name is empty and fileLine holds only its
        // prefix.
        const QStringList stack = stackLines(frames);
        const QString name = writeErrorReport(errorReportFolder(), buildErrorReport(error, stack));
        if (dialog) {
            auto& h = errorHooks();
            QString contact = h.setting ? h.setting(QString::fromLatin1(base::keys::SupportContact)) : QString();
            // The support contact setting holds "e-mail;telephone".
            const QStringList parts = contact.split(QLatin1Char(';'));
            ErrorDialogTexts t;
            t.title = QStringLiteral("Ocorreu um Erro no Aplicativo");
            t.description = ERRORMESSAGE(error);
            t.fileLine = QStringLiteral("Arquivo Gerado ") + name;
            for (const QString& s : stack)
                t.stack << QStringLiteral("CHAMADA DE ") + s;
            t.email = QStringLiteral("Email:   ") + parts.value(0).trimmed();
            t.phone = QStringLiteral("Telefone:") + parts.value(1).trimmed();
            t.notice1 = QStringLiteral("Favor contacte a Corvalentia e Informe o Erro !! ");
            t.notice2 = QStringLiteral("Ou nos Envie por E-Mail o arquivo Gerado !! ");
            t.button = QStringLiteral("&Sair");
            BARRA_STATUS(QStringLiteral("ERRSYSW.PRG"));
            if (h.showDialog)
                h.showDialog(t);
            BARRA_STATUS();
        }
    } catch (...) {
        // A failure inside the handler: end at once.
        release();
        _exit(1);
    }
    // Cleared before throwing, so a failure while main() closes the tables after ProgramExit is
    // reported normally rather than ended at once.
    g_reporting = 0;
    if (mayThrow)
        throw ProgramExit{1};
    release();
    _exit(1);
}

// ---- fatal signals ----

const char* signalText(int sig)
{
    switch (sig) {
    case SIGSEGV: return "Acesso invalido a memoria (SIGSEGV)";
    case SIGBUS: return "Erro de barramento (SIGBUS)";
    case SIGILL: return "Instrucao ilegal (SIGILL)";
    case SIGFPE: return "Erro aritmetico (SIGFPE)";
    case SIGABRT: return "Programa abortado (SIGABRT)";
    default: return "Sinal fatal";
    }
}

void onAlarm(int) { _exit(1); }

// Because the handler is installed with SA_NODEFER, a fault inside it re-enters here and finds
// entered set.
void onFatalSignal(int sig)
{
    static volatile sig_atomic_t entered = 0;
    if (entered || g_reporting)
        _exit(1);
    entered = 1;
    // The report is written on a best-effort basis (the process may be damaged):
    // a watchdog ends the process when writing it hangs.
    signal(SIGALRM, onAlarm);
    // The five-second alarm runs onAlarm, which ends the process with 1 if writing the report
    // hangs.
    alarm(5);
    ErrorInfo info;
    info.subSystem = QStringLiteral("SINAL");
    info.subCode = sig;
    info.description = QString::fromLatin1(signalText(sig));
    try {
        // No dialog from a signal handler, and no throw. Skip 2 drops the frames of captureFrom
        // and onFatalSignal.
        fatal(info, captureFrom(2), false, false);
    } catch (...) {
    }
    _exit(1);
}

// Rethrows the pending exception to classify it. ProgramExit ends with its own code and no report.
// A RuntimeError keeps the stack of its throw site. Anything else gets the stack as it stands
// here, and with no pending exception the run is reported as an abnormal end. fatal() is called
// without mayThrow, so this handler always ends with _exit.
[[noreturn]] void onTerminate()
{
    ErrorInfo info;
    StackFrames frames;
    if (std::exception_ptr ep = std::current_exception()) {
        try {
            std::rethrow_exception(ep);
        } catch (const ProgramExit& e) {
            release();
            _exit(e.code);
        } catch (const RuntimeError& e) {
            info = e.info();
            frames = e.frames();
        } catch (const std::exception& e) {
            info = fromStdException(e);
            frames = captureFrom(2);
        } catch (...) {
            info.subSystem = QStringLiteral("C++");
            info.description = QStringLiteral("Exceção desconhecida");
            frames = captureFrom(2);
        }
    } else {
        info.subSystem = QStringLiteral("C++");
        info.description = QStringLiteral("Término anormal do programa");
        frames = captureFrom(2);
    }
    fatal(info, frames, false, true);
}

// The error dialog, built with the kit.
void showErrorDialog(const ErrorDialogTexts& t)
{
    // The coordinates place the texts top to bottom as ErrorDialogTexts lists them. Each stack
    // line becomes one row of a single column, and the first row is selected when there is one.
    const QColor darkBlue(0, 0, 128), darkRed(128, 0, 0);
    kit::Dialog dlg(t.title, 302, 240);
    dlg.bitmap = QStringLiteral("WINXP");
    dlg.group(4, 6, 290, 30);
    dlg.say(12, 12, t.description, 278, 18).setName(QStringLiteral("descricao"));
    dlg.say(40, 8, t.fileLine, 286, 14);
    std::vector<QStringList> rows;
    for (const QString& line : t.stack)
        rows.push_back({line});
    kit::ListSource source(std::move(rows));
    if (source.rowCount() > 0)
        source.goTo(0);
    dlg.browse(56, 8, 286, 90, source).addColumn(QStringLiteral("Chamadas"), 270);
    dlg.say(150, 8, t.email, 286, 12).fore = darkBlue;
    dlg.say(163, 8, t.phone, 286, 12).fore = darkBlue;
    dlg.say(180, 8, t.notice1, 286, 12).fore = darkRed;
    dlg.say(193, 8, t.notice2, 286, 12).fore = darkRed;
    dlg.button(210, 121, t.button, 60, 22, [&dlg] { dlg.end(kit::IdOk); });
    dlg.exec();
}

// openTables passes no current table, so no area in the report is ever marked "=>".
ErrorHooks defaultHooks()
{
    ErrorHooks h;
    h.showDialog = showErrorDialog;
    h.setting = [](const QString& key) { return base::Settings().value(key); };
    h.releaseResources = [] { xbase::Table::closeAll(); };
    h.openTables = [] { return describeOpenTables(xbase::Table::openTables()); };
    return h;
}

} // namespace

ErrorHooks& errorHooks()
{
    // Built on the first call; hooks replaced by tests or start-up stay in place for the rest of
    // the run.
    static ErrorHooks hooks = defaultHooks();
    return hooks;
}

// Skip 2 drops captureFrom and captureStack itself; stackLines also drops a leading captureStack
// name in case it remains.
__attribute__((noinline)) StackFrames captureStack() { return captureFrom(2); }

// The base class is initialised before info_, so the what() text is built from info before the
// move. Skip 2 drops captureFrom and this constructor.
RuntimeError::RuntimeError(ErrorInfo info)
    : std::runtime_error(ERRORMESSAGE(info).toStdString()), info_(std::move(info)), frames_(captureFrom(2))
{
}

void ERRORSYS()
{
    // Loads the unwinder now, so that a later stack capture does not allocate.
    void* warm[2];
    backtrace(warm, 2);

    std::set_terminate(onTerminate);

    // An alternate stack, so that a stack overflow can still be reported.
    static std::array<char, 256 * 1024> altStack;
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    // Not deferred: a second fault while the report is written comes back here and
    // ends the process with 1 at once.
    sa.sa_flags = SA_ONSTACK | SA_NODEFER;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(sig, &sa, nullptr);
}

void ERRORLINK() {}

bool BARRA_STATUS(const QString&) { return true; }

// For example, severity 2, subsystem "BASE", subCode 1003, description "x" and operation "op" give
// "Erro BASE/1003  x: op". A non-zero osCode replaces the "Erro"/"Aviso" word, whatever the
// severity, and fileName takes precedence over operation.
QString ERRORMESSAGE(const ErrorInfo& e)
{
    QString m;
    if (e.osCode == 0)
        m = e.severity > 1 ? QStringLiteral("Erro ") : QStringLiteral("Aviso ");
    else
        m = QStringLiteral("(Erro do DOS ") + QString::number(e.osCode) + QStringLiteral(") ");
    m += e.subSystem.isEmpty() ? QStringLiteral("???") : e.subSystem;
    m += e.subCode ? QStringLiteral("/") + QString::number(*e.subCode) : QStringLiteral("/???");
    if (!e.description.isEmpty())
        m += QStringLiteral("  ") + e.description;
    if (!e.fileName.isEmpty())
        m += QStringLiteral(": ") + e.fileName;
    else if (!e.operation.isEmpty())
        m += QStringLiteral(": ") + e.operation;
    return m;
}

QVariant ERRORDIALOG(const ErrorInfo& error, const StackFrames* frames)
{
    // A division by zero yields 0 even when canDefault is false; the open and the append-lock
    // cases need canDefault.
    if (error.genCode == errcode::ZeroDivision)
        return QVariant(0);
    if (error.genCode == errcode::Open && error.canDefault
        && (error.osCode == oscode::SharingViolation || error.osCode == oscode::AccessDenied))
        return QVariant(false);
    if (error.genCode == errcode::AppendLock && error.canDefault)
        return QVariant(false);
    // fatal() throws ProgramExit{1} to the caller. When no frames are given, skip 2 drops
    // captureFrom and ERRORDIALOG.
    if (frames)
        fatal(error, *frames, true, true);
    fatal(error, captureFrom(2), true, true);
}

// fatal() never returns, so report() gets its result only from the ProgramExit it catches, which
// is normally 1. The stacks captured in the catch blocks start at runProtected, because the throw
// site has already been unwound.
int runProtected(const std::function<void()>& body)
{
    auto report = [](const ErrorInfo& info, const StackFrames& frames) {
        try {
            fatal(info, frames, true, true);
        } catch (const ProgramExit& x) {
            release();
            return x.code;
        }
    };
    try {
        body();
        release();
        return 0;
    } catch (const ProgramExit& e) {
        release();
        return e.code;
    } catch (const RuntimeError& e) {
        return report(e.info(), e.frames());
    } catch (const std::exception& e) {
        return report(fromStdException(e), captureFrom(1));
    } catch (...) {
        ErrorInfo info;
        info.subSystem = QStringLiteral("C++");
        info.description = QStringLiteral("Exceção desconhecida");
        return report(info, captureFrom(1));
    }
}

QString CGETINFO(const QVariant& value)
{
    // For example, "abc" gives "\"abc\"", a three-item list gives "Tam:    3", a null QObject*
    // gives "Classe: NIL" and an invalid value gives "NIL".
    switch (value.typeId()) {
    case QMetaType::QString:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QStringLiteral("Tam: ") + num(value.toList().size(), 4);
    case QMetaType::QObjectStar: {
        const QObject* o = value.value<QObject*>();
        return QStringLiteral("Classe: ") + QString::fromLatin1(o ? o->metaObject()->className() : "NIL");
    }
    default:
        return value.isValid() ? value.toString() : QStringLiteral("NIL");
    }
}

// backtrace_symbols returns one allocated block, which is freed at the end. Entries with no '(' or
// an empty symbol, such as "module(+0x1f)", are skipped and do not count toward the 72 levels. The
// line number is always 0.
QStringList stackLines(const StackFrames& frames)
{
    QStringList out;
    if (frames.empty())
        return out;
    char** syms = backtrace_symbols(frames.data(), static_cast<int>(frames.size()));
    if (!syms)
        return out;
    for (size_t i = 0; i < frames.size() && out.size() < kMaxLevels; ++i) {
        // "module(mangled+0x1f) [0x...]"
        const char* s = syms[i];
        const char* open = std::strchr(s, '(');
        if (!open)
            continue;
        const char* stop = open + 1;
        while (*stop && *stop != '+' && *stop != ')')
            ++stop;
        std::string mangled(open + 1, stop);
        if (mangled.empty())
            continue;
        int status = 0;
        char* dem = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        QString name = QString::fromUtf8(status == 0 && dem ? dem : mangled.c_str());
        std::free(dem);
        name = stripParameters(name);
        // The handler's own frames before the failing routine are not part of the report.
        if (out.isEmpty()
            && (name == QLatin1String("pemk::core::RuntimeError::RuntimeError")
                || name == QLatin1String("pemk::core::captureStack")
                || name == QLatin1String("pemk::core::ERRORDIALOG")))
            continue;
        out << name + QStringLiteral("(0)");
    }
    std::free(syms);
    return out;
}

QByteArray buildErrorReport(const ErrorInfo& error, const QStringList& stack)
{
    QStringList l;
    const QString exe = programPath();
    const QDateTime now = QDateTime::currentDateTime();
    struct rlimit rl {};
    // The soft limit on open descriptors; 0 when it cannot be read.
    long long maxFiles = getrlimit(RLIMIT_NOFILE, &rl) == 0 ? static_cast<long long>(rl.rlim_cur) : 0;

    l << QStringLiteral("Aplicacao") << QStringLiteral("==========");
    l << QStringLiteral("   Nome e Caminho: ") + exe;
    // A missing executable gives size 0.
    l << QStringLiteral("   Tamanho: ") + grouped(QFileInfo(exe).size()) + QStringLiteral(" bytes");
    l << QStringLiteral("   Maximo de arquivos abertos: ( SetHandleCount() ) ") + num(maxFiles, 3);
    l << QStringLiteral("   Ocorreu erro em: ") + now.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(", ")
             + now.toString(QStringLiteral("HH:mm:ss"));
    l << QStringLiteral("   Descricao: ") + ERRORMESSAGE(error);
    if (!error.args.empty()) {
        l << QStringLiteral("   Args:");
        int i = 0;
        for (const ErrorArg& a : error.args)
            l << QStringLiteral("     [") + num(++i, 4) + QStringLiteral("] = ") + a.type + QStringLiteral("   ")
                     + a.value;
    }

    l << QString() << QStringLiteral("Chamadas ao Stack ") << QStringLiteral("================= ");
    for (const QString& s : stack)
        l << QStringLiteral("   CHAMADA DE ") + s;

    l << QString() << QStringLiteral("Sistema") << QStringLiteral("=======");
    l << QStringLiteral("   CPU : ") + cpuName();
    struct sysinfo si {};
    if (sysinfo(&si) == 0) {
        // A zero mem_unit is treated as 1. The free share is repeated on all three lines: for
        // example, 2 GiB free of 8 GiB prints 25.
        const long long unit = si.mem_unit ? si.mem_unit : 1;
        const long long freeBytes = static_cast<long long>(si.freeram) * unit;
        const long long total = static_cast<long long>(si.totalram) * unit;
        l << QStringLiteral("   Memoria: ") + QString::number(freeBytes) + QStringLiteral(" (")
                 + QString::number(freeBytes / (1024 * 1024)) + QStringLiteral(" megas)");
        const QString freePercent = QString::number(total ? freeBytes * 100 / total : 0);
        l << QStringLiteral("   Recursos do  sistema: % ") + freePercent;
        l << QStringLiteral("        GDI            : % ") + freePercent;
        l << QStringLiteral("        Utilizador     : % ") + freePercent;
    }
    struct utsname u {};
    if (uname(&u) == 0)
        l << QStringLiteral("   Versao de Windows e MSDOS: ") + QString::fromUtf8(u.sysname) + QLatin1Char(' ')
                 + QString::fromUtf8(u.release) + QLatin1Char(' ') + QString::fromUtf8(u.version);
    const QStringList tasks = userTasks();
    l << QStringLiteral("   Aplicacoes em Execucao : ") + num(tasks.size(), 3);
    for (int i = 0; i < tasks.size(); ++i)
        l << QStringLiteral("   ") + num(i + 1, 3) + QLatin1Char(' ') + tasks[i];

    // Functions and their variables: headings only, no value ever reaches the report.
    l << QString() << QStringLiteral("Variaveis em uso") << QStringLiteral("================");
    l << QStringLiteral("   Funcao        Tipo   Valor") << QStringLiteral("   ==========================");

    l << QString() << QStringLiteral("RDDs") << QStringLiteral("====") << QStringLiteral("   DBFCDX");

    l << QString() << QStringLiteral("Bases em uso") << QStringLiteral("=============");
    std::vector<OpenTableReport> tables;
    // A throwing hook is ignored and the section then lists no tables.
    if (errorHooks().openTables) {
        try {
            tables = errorHooks().openTables();
        } catch (...) {
        }
    }
    for (const OpenTableReport& t : tables) {
        l << QString();
        l << num(t.area, 3) + QStringLiteral(": ") + (t.current ? QStringLiteral("=> ") : QStringLiteral("   "))
                 + t.alias.leftJustified(15) + QString(20, QLatin1Char(' ')) + QStringLiteral("RddName: ") + t.driver;
        l << QStringLiteral("     ==============================");
        l << QStringLiteral("     RecNo    RecCount    BOF   EOF");
        l << QStringLiteral("     ") + num(t.recNo, 5) + QString(7, QLatin1Char(' ')) + num(t.recCount, 5)
                 + QStringLiteral("    ") + flag(t.bof) + QStringLiteral("   ") + flag(t.eof);
        l << QStringLiteral("     Indices em uso ") + QString(23, QLatin1Char(' ')) + QStringLiteral("TagName");
        // Orders with an empty key are skipped, and at most 15 are printed per table.
        int shown = 0;
        for (const auto& o : t.orders) {
            if (o.key.isEmpty())
                continue;
            if (++shown > 15)
                break;
            l << QString(8, QLatin1Char(' ')) + (o.active ? QStringLiteral("=> ") : QStringLiteral("   "))
                     + o.key.leftJustified(35) + o.tag;
        }
        l << QString() << QStringLiteral("     Relacoes");
    }

    l << QString() << QStringLiteral("Classes em uso:") << QStringLiteral("===============");
    int n = 0;
    for (const char* c : kClasses)
        l << QStringLiteral("   ") + num(++n, 3) + QLatin1Char(' ') + QString::fromLatin1(c);

    l << QString() << QStringLiteral("Analises de Memoria") << QStringLiteral("===================");
    l << QStringLiteral("   Memoria estatica: ") + QString::number(static_cast<long long>(end - __data_start))
             + QStringLiteral(" bytes");
    l << QStringLiteral("   Consumo de memoria dinamica:");
    l << QStringLiteral("      Valor Actual: ") + QString::number(statusBytes("VmRSS")) + QStringLiteral(" bytes");
    l << QStringLiteral("      Valor Maximo: ") + QString::number(statusBytes("VmHWM")) + QStringLiteral(" bytes");

    return crlfJoin(l).toUtf8();
}

// Names run from "Err_0001.Log" to "Err_9999.Log". A folder that cannot be listed gives an empty
// set, and the exclusive open then decides.
QString writeErrorReport(const QString& folder, const QByteArray& text)
{
    // Names present in any case, so that "err_0003.log" is not overwritten either.
    QSet<QString> present;
    for (const QString& e : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        present.insert(e.toLower());
    for (int i = 1; i <= 9999; ++i) {
        const QString name = QStringLiteral("Err_%1.Log").arg(i, 4, 10, QLatin1Char('0'));
        if (present.contains(name.toLower()))
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        // Created exclusively: two stations never write the same report.
        int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            continue;  // taken meanwhile, or refused: the next number
        const char* p = text.constData();
        qsizetype left = text.size();
        // Retries a write interrupted by a signal and stops at any other error or a zero write; a
        // short file still returns its name.
        while (left > 0) {
            ssize_t w = ::write(fd, p, static_cast<size_t>(left));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            p += w;
            left -= w;
        }
        ::close(fd);
        return name;
    }
    // Reached when every number is present or refused.
    return {};
}

// The area counts every slot, null or closed ones included, so the numbers match positions: for
// [open, null, open] the report shows areas 1 and 3. The alias is the completeBaseName in upper
// case, so "/d/a.b.dbf" gives "A.B". An order is active when t->order() equals its 1-based index,
// so an order of 0 marks none.
std::vector<OpenTableReport> describeOpenTables(const std::vector<xbase::Table*>& tables,
                                                const xbase::Table* current)
{
    std::vector<OpenTableReport> out;
    int area = 0;
    for (xbase::Table* t : tables) {
        ++area;
        if (!t || !t->isOpen())
            continue;
        OpenTableReport r;
        r.area = area;
        r.alias = QFileInfo(QString::fromStdString(t->path())).completeBaseName().toUpper();
        r.current = t == current;
        r.recNo = static_cast<long>(t->recNo());
        r.recCount = static_cast<long>(t->recCount());
        r.bof = t->bof();
        r.eof = t->eof();
        const std::vector<xbase::TagInfo> tags = t->tags();
        for (size_t i = 0; i < tags.size(); ++i)
            r.orders.push_back({QString::fromStdString(tags[i].expr), QString::fromStdString(tags[i].name),
                                t->order() == static_cast<int>(i) + 1});
        out.push_back(std::move(r));
    }
    return out;
}

QString errorReportFolder()
{
    // Read on every report, so a data root set after start-up is used.
    const QString root = App::get().TMAE;
    return root.isEmpty() ? QDir::currentPath() : root;
}

} // namespace pemk::core
