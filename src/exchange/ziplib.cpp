/*
 * Calls functions of an outside ZIP library by name, loading it for each call, and builds zipping
 * and unzipping on top of those calls. Each wrapper gives nullopt when the library or the function
 * is missing, and otherwise converts its arguments to local 8-bit strings and its text results
 * back to QString. ZIPA and DESZIPA hold their own library handle across the create, add, compress
 * and close calls (or open, list, extract and close calls). DESZIPA checks every entry name before
 * extracting anything. A driver registers both as operations that report their result in a message
 * box.
 */
#include "exchange/ziplib.h"

#include "core/app.h"
#include "core/outsidelib.h"
#include "core/startup.h"
#include "kit/messages.h"
#include "kit/operations.h"

#include <QDir>
#include <QFile>

namespace pemk::exchange {

namespace {

// Paths go through QFile::encodeName, so they reach the library in the file system's local 8-bit
// encoding.
QByteArray arg(const QString& s) { return QFile::encodeName(s); }
// A null pointer from the library becomes an empty string rather than a crash.
QString text(const char* s) { return s ? QString::fromLocal8Bit(s) : QString(); }

// Loads the library, runs `call` with the function (null when missing) and releases it.
template <class F, class Call>
auto withFunction(const char* name, Call call) -> std::optional<decltype(call(F{}))>
{
    core::OutsideLibrary lib(kZipLibrary);
    if (!lib.loaded()) {
        // Only a failed load shows a message; a function missing from a loaded library returns
        // nullopt silently.
        core::showLoadFailure(lib);
        return std::nullopt;
    }
    const F fn = lib.function<F>(name);
    if (!fn)
        return std::nullopt;
    return call(fn);
}

using TextOfText = const char* (*)(const char*);
using TextOfTextTextInt = const char* (*)(const char*, const char*, int);
using TextOfCompress = const char* (*)(const char*, const char*, int, int, int, const char*, int);
using IntOfText = int (*)(const char*);
using IntOfExtract = int (*)(const char*, const char*, int, int, int, int, int);
using IntOfNone = int (*)();
using TextOfInt = const char* (*)(int);
using IntOfInt = int (*)(int);
using TextOfNone = const char* (*)();

} // namespace

std::optional<QString> ZCREATENEWZIP(const QString& archive)
{
    return withFunction<TextOfText>("zCreateNewZip", [&](TextOfText f) { return text(f(arg(archive).constData())); });
}

std::optional<QString> ZORDERFILE(const QString& file, const QString& storedName, int flag)
{
    return withFunction<TextOfTextTextInt>("zOrderFile", [&](TextOfTextTextInt f) {
        return text(f(arg(file).constData(), arg(storedName).constData(), flag));
    });
}

std::optional<QString> ZCOMPRESSFILES(const QString& a, const QString& b, int level, bool c, int d, const QString& e,
                                      int g)
{
    return withFunction<TextOfCompress>("zCompressFiles", [&](TextOfCompress f) {
        return text(f(arg(a).constData(), arg(b).constData(), level, c ? 1 : 0, d, arg(e).constData(), g));
    });
}

std::optional<int> ZOPENZIPFILE(const QString& archive)
{
    return withFunction<IntOfText>("zOpenZipFile", [&](IntOfText f) { return f(arg(archive).constData()); });
}

std::optional<int> ZEXTRACTALL(const QString& folder, const QString& a, bool b, bool c, bool d, bool e, int g)
{
    return withFunction<IntOfExtract>("zExtractAll", [&](IntOfExtract f) {
        return f(arg(folder).constData(), arg(a).constData(), b ? 1 : 0, c ? 1 : 0, d ? 1 : 0, e ? 1 : 0, g);
    });
}

std::optional<int> ZCLOSEZIPFILE()
{
    return withFunction<IntOfNone>("zCloseZipFile", [](IntOfNone f) { return f(); });
}

std::optional<int> ZGETTOTALFILES()
{
    return withFunction<IntOfNone>("zGetTotalFiles", [](IntOfNone f) { return f(); });
}

std::optional<QString> ZGETFILENAME(int index)
{
    return withFunction<TextOfInt>("zGetFileName", [&](TextOfInt f) { return text(f(index)); });
}

std::optional<int> ZGETFILESIZE(int index)
{
    return withFunction<IntOfInt>("zGetFileSize", [&](IntOfInt f) { return f(index); });
}

std::optional<QString> ZGETLASTERRORASTEXT()
{
    return withFunction<TextOfNone>("zGetLastErrorAsText", [](TextOfNone f) { return text(f()); });
}

std::optional<QString> ZGETLASTOPERRESULT(int code)
{
    return withFunction<TextOfInt>("zGetLastOperResult", [&](TextOfInt f) { return text(f(code)); });
}

// Examples: "a\\b.txt" passes; "/x", "C:x" and "docs/../x" fail; "..." passes because only a whole
// ".." part is refused.
bool safeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.startsWith(u'\\'))
        return false;
    if (name.size() >= 2 && name.at(1) == u':')
        return false;
    // Backslashes are turned into slashes first, so "a\\..\\b" is split into "a", ".." and "b" and
    // refused.
    for (const QString& part : QString(name).replace(u'\\', u'/').split(u'/'))
        if (part == QStringLiteral(".."))
            return false;
    return true;
}

bool ZIPA(const QString& archive, const QStringList& files)
{
    // Removing an existing file means the archive starts from nothing instead of keeping earlier
    // entries.
    if (QFile::exists(archive))
        QFile::remove(archive);
    // Keeps the library loaded over the whole sequence.
    core::OutsideLibrary lib(kZipLibrary);
    if (!lib.loaded()) {
        core::showLoadFailure(lib);
        return false;
    }
    if (!ZCREATENEWZIP(archive))
        return false;
    for (const QString& f : files) {
        QString stored = f;
        // The larger of the two last-separator positions is taken. For example, "C:\\dados\\a.txt"
        // gives 8 + 1 and stores "a.txt", and a bare "a.txt" gives -1 + 1 = 0 and keeps the whole
        // name.
        stored = stored.mid(std::max(stored.lastIndexOf(u'\\'), stored.lastIndexOf(u'/')) + 1);
        ZORDERFILE(f, stored, 0);
    }
    ZCOMPRESSFILES(QString(), QString(), 2, false, 0, QString(), 0);
    ZCLOSEZIPFILE();
    return true;
}

bool DESZIPA(const QString& archive, const QString& folder)
{
    QDir().mkpath(folder);
    core::OutsideLibrary lib(kZipLibrary);
    if (!lib.loaded()) {
        core::showLoadFailure(lib);
        return false;
    }
    ZOPENZIPFILE(archive);
    // Every name must stay inside the folder before anything is extracted.
    const int total = ZGETTOTALFILES().value_or(0);
    for (int i = 0; i < total; ++i)
        if (!safeEntryName(ZGETFILENAME(i).value_or(QString()))) {
            ZCLOSEZIPFILE();
            return false;
        }
    ZEXTRACTALL(folder, QString(), true, false, false, false, 0);
    ZCLOSEZIPFILE();
    return true;
}

} // namespace pemk::exchange

// ---- test driver ----


namespace pemk::exchange {

void registerZipLibraryOperations()
{
    // The outcome is shown as "true" or "false" in a message box, and the operation's exit code
    // stays 0 either way.
    const auto result = [](bool ok) {
        kit::MsgInfo(ok ? QStringLiteral("true") : QStringLiteral("false"), QStringLiteral("Resultado"));
    };
    kit::registerOperation(QStringLiteral("ZIPA"), [result](const kit::OperationContext& ctx) {
        // Fresh application values and the start-up settings are loaded before each run, so the
        // library is looked up in the folder those settings give.
        core::App::reset();
        core::setStartupValues();
        result(ZIPA(ctx.args.value(0), ctx.args.mid(1)));
        return 0;
    });
    kit::registerOperation(QStringLiteral("DESZIPA"), [result](const kit::OperationContext& ctx) {
        core::App::reset();
        core::setStartupValues();
        result(DESZIPA(ctx.args.value(0), ctx.args.value(1)));
        return 0;
    });
}

} // namespace pemk::exchange
