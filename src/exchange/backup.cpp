#include "exchange/backup.h"

#include "base/paths.h"
#include "base/settings.h"
#include "core/app.h"
#include "core/opening.h"
#include "core/enginescreen.h"
#include "engine/filehandover.h"
#include "engine/recovery.h"
#include "engine/runguard.h"
#include "core/schema.h"
#include "core/entryroutines.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/field.h"
#include "xbase/lock.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace pemk::exchange {

namespace {

const QString kInfo = QStringLiteral("Informação");
const QString kWarning = QStringLiteral(
    "Atenção \r\nVerifique se Existe Alguma Estação em Uso Com o Modulo Contabil \r\n, Será Necessario "
    "Encerrar a Aplicação.\r\nEste Processo pode Demorar Alguns Minutos.");

MediaLister& mediaLister()
{
    static MediaLister lister;
    return lister;
}

QStringList defaultRemovableMedia()
{
    QStringList out;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString root = v.rootPath();
        if (v.isValid() && v.isReady() && !v.isReadOnly()
            && (root.startsWith(QStringLiteral("/media/")) || root.startsWith(QStringLiteral("/run/media/"))))
            out << root;
    }
    out.sort();
    return out;
}

bool isDriveItem(const QString& item)
{
    return item.size() == 2 && item[0].isLetter() && item[1] == QLatin1Char(':');
}

// The place dialog: a folder (removable media) or a drive letter with a root in the
// settings. Returns the written form of the chosen place; nullopt on cancel.
std::optional<QString> choosePlace(const QString& title, const QString& text)
{
    QStringList items = removableMedia();
    const base::Settings settings;
    for (char c = 'A'; c <= 'Z'; ++c) {
        const QChar letter = QLatin1Char(c);
        if (!base::driveRoot(letter, settings).isEmpty())
            items << QString(letter) + QLatin1Char(':');
    }
    int current = items.isEmpty() ? -1 : 0;

    kit::Dialog dlg(title, 210, 120);
    kit::Say& line = dlg.say(8, 10, text, 190, 14);
    line.font.bold = true;
    dlg.say(32, 10, QStringLiteral("Unidade"), 50, 14);
    kit::Combo& combo = dlg.combo(30, 62, items, &current, 100, 14);
    dlg.button(30, 166, QStringLiteral("..."), 24, 14, [&] {
        const auto folder = kit::chooseFolder(title);
        if (!folder || folder->isEmpty())
            return;
        QStringList now = combo.items();
        int at = int(now.indexOf(*folder));
        if (at < 0) {
            now << *folder;
            at = int(now.size()) - 1;
        }
        combo.setItems(now, at);
        current = at;
        dlg.refresh();
    });
    dlg.okButton(70, 50, [&] {
        // Ok with no place chosen keeps the dialog open.
        if (combo.currentText().isEmpty()) {
            kit::toneOk();
            return;
        }
        dlg.end(kit::IdOk);
    }, 40, 17);
    dlg.cancelButton(70, 110, {}, 40, 17);
    if (dlg.exec() != kit::IdOk)
        return std::nullopt;
    return combo.currentText();
}

// place + name in written form: "D:\contab" for a drive, "<folder>/contab" for a folder.
QString placeFile(const QString& place, const QString& name)
{
    if (isDriveItem(place))
        return place + QLatin1Char('\\') + name;
    if (place.endsWith(QLatin1Char('/')))
        return place + name;
    return place + QLatin1Char('/') + name;
}

// A written path made a file-system path: a drive letter maps to its root.
QString mapWritten(const QString& written)
{
    if (written.size() >= 2 && isDriveItem(written.left(2)))
        return base::resolveDrivePath(written, base::Settings());
    return base::resolveCase(written);
}

// The file a message names: where it really is, as written when it cannot be mapped.
QString shownFile(const QString& written)
{
    const QString path = mapWritten(written);
    return QDir::toNativeSeparators(path.isEmpty() ? written : path);
}

// The "*.dbf" files of a folder (case ignored), sorted by name.
QStringList dbfFiles(const QString& folder)
{
    QDir dir(folder);
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    QStringList out;
    for (const QString& n : names)
        if (n.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive) && n.size() > 4)
            out << n;
    return out;
}

// A dialog with a text line and a meter (total 100) that runs the action when shown
// and closes itself.
void runMeterDialog(const QString& title, const std::function<void(kit::Meter&, kit::Say&)>& action)
{
    kit::Dialog dlg(title, 300, 80);
    kit::Say& line = dlg.say(8, 10, QString(), 280, 28);
    kit::Meter& meter = dlg.meter(42, 10, 280, 14, 100);
    bool busy = false;
    dlg.canClose = [&] { return !busy; };
    dlg.onInit = [&] {
        busy = true;
        action(meter, line);
        busy = false;
        dlg.end(kit::IdOk);
    };
    dlg.exec();
}

int meterPosition(qsizetype pos, qsizetype count)
{
    return count > 0 ? int(pos * 100 / count) : 0;
}

QString systemReason(int error);

std::chrono::milliseconds& tableLockWait()
{
    static std::chrono::milliseconds wait{10000};
    return wait;
}

// Copies a table into `copy` as it stands between two changes: opened shared and locked
// whole (its appends and every record), so that no append or change of another station
// lands while its bytes are read, and let go at once. The copy is opened in its turn: a
// table whose header counts more records than its file holds goes into no archive. Empty
// when the copy is whole, else why not.
QString copyWhole(const QString& source, const QString& copy)
{
    const std::string from = QFile::encodeName(source).toStdString();
    const QString shown = QDir::toNativeSeparators(source);
    const QString damaged = QStringLiteral("O arquivo %1 está danificado.").arg(shown);
    const auto notCopied = [&shown](int error) {
        return QStringLiteral("Não foi possível copiar o arquivo %1 (%2).").arg(shown, systemReason(error));
    };
    std::unique_ptr<xbase::Table> table;
    try {
        // A station holds a lock for a moment while it writes; a run holds its tables for
        // its span. The backup waits for the one, not forever for the other.
        const auto deadline = std::chrono::steady_clock::now() + tableLockWait();
        for (;;) {
            if (!table)
                table = xbase::Table::open(from, xbase::OpenMode::Shared).table;
            if (table && table->lockFile())
                break;
            if (!table && !xbase::os::pathExists(from))
                return notCopied(ENOENT);
            if (std::chrono::steady_clock::now() >= deadline)
                return QStringLiteral("O arquivo %1 está em uso em outra estação.").arg(shown);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    } catch (const xbase::IoError& e) {
        return notCopied(e.error());
    } catch (const xbase::XbaseError&) {
        return damaged;
    }
    const int in = xbase::os::openReadOnly(from);
    const int out = in >= 0 ? xbase::os::openFile(QFile::encodeName(copy).toStdString(), xbase::os::Create::Truncate) : -1;
    uint64_t size = 0;
    const bool copied = out >= 0 && xbase::os::fileSize(in, size) && xbase::os::copyData(in, out, size);
    const int error = copied ? 0 : xbase::os::lastError();
    if (in >= 0)
        xbase::os::closeFile(in);
    if (out >= 0)
        xbase::os::closeFile(out);
    table.reset();
    if (!copied)
        return notCopied(error);
    try {
        if (!xbase::Table::open(QFile::encodeName(copy).toStdString(), xbase::OpenMode::Exclusive).table)
            return damaged;
    } catch (const xbase::IoError& e) {
        return notCopied(e.error());
    } catch (const xbase::XbaseError&) {
        return damaged;
    }
    return {};
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

// What a restore does with an archive entry.
enum class EntryUse { Take, Skip, Unsafe };

// Tables the program uses that its schema does not make: the e-mail contact book in the data
// root, and the tables of other programs it reads and writes where those made them (the
// user table and access log and the cash book's standard texts in the data root, the cash
// book and its backup in a company folder). The backups carry them like any table.
const QStringList kRootTablesBeside{QStringLiteral("CODIGOS"),  QStringLiteral("CABGRUPO"), QStringLiteral("EGRUPOS"),
                                    QStringLiteral("CONTATOS"), QStringLiteral("USUARIOS"), QStringLiteral("ACEMOD"),
                                    QStringLiteral("HISTORIC")};
const QStringList kCompanyTablesBeside{QStringLiteral("LIVCAIXA"), QStringLiteral("BKPCAIXA")};

// Whether a file name ("PLANO.DBF", "Lote0324.dbf") is one of the program's tables in a folder
// of that kind: the tables of the schema, the months' entry files and journals (months 01 to
// 12) and the years' archives, and the tables above. A restore writes no other file: a
// table of another program that happens to lie in the archive stays out of the books.
bool isSystemTable(const QString& name, engine::TableFolder folder)
{
    if (name.size() <= 4 || !name.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive))
        return false;
    const QString base = name.chopped(4).toUpper();
    const QStringList& beside = folder == engine::TableFolder::DataRoot ? kRootTablesBeside : kCompanyTablesBeside;
    if (beside.contains(base))
        return true;
    const auto def = core::tableDefOfFile(QFile::encodeName(name).toStdString());
    if (!def || def->folder != folder)
        return false;
    // A month's file names a month of the year.
    if (base.startsWith(QStringLiteral("LOTE")) || base.startsWith(QStringLiteral("DIAR"))) {
        const int month = base.mid(4, 2).toInt();
        return month >= 1 && month <= 12;
    }
    return true;
}

// The program's own tables of a folder of that kind, sorted by name: what a backup takes.
// The working files of runs ("~DIAR0324.DBF") and the tables of other programs stay out.
QStringList programTables(const QString& folder, engine::TableFolder kind)
{
    QStringList out;
    for (const QString& n : dbfFiles(folder))
        if (isSystemTable(n, kind))
            out << n;
    return out;
}

// Splits an entry name into its components and judges it.
EntryUse judgeEntry(const QString& name, const QString& onlyFolder, QStringList& parts)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/')) || (n.size() >= 2 && n[1] == QLatin1Char(':')))
        return EntryUse::Unsafe;
    parts = n.split(QLatin1Char('/'));
    for (const QString& p : parts)
        if (p == QStringLiteral("..") || p.contains(QLatin1Char(':')) || p.contains(QChar(0)))
            return EntryUse::Unsafe;
    if (parts.size() == 1)
        return onlyFolder.isEmpty() && isSystemTable(parts[0], engine::TableFolder::DataRoot) ? EntryUse::Take
                                                                                                : EntryUse::Skip;
    if (parts.size() == 2) {
        const QString& folder = parts[0];
        const bool company = folder.size() == 5 && folder.startsWith(QStringLiteral("EMP"), Qt::CaseInsensitive)
                             && base::isCompanyNumber(QStringView(folder).mid(3));
        if (!company || !isSystemTable(parts[1], engine::TableFolder::Company))
            return EntryUse::Skip;
        if (!onlyFolder.isEmpty() && folder.compare(onlyFolder, Qt::CaseInsensitive) != 0)
            return EntryUse::Skip;
        return EntryUse::Take;
    }
    return EntryUse::Skip;
}

struct Extracted {
    QString temp;    // the extracted copy beside its target
    QString target;  // the table it replaces
};

// The restore's temporaries (with their index files): erased when the restore ends,
// whichever way it ends, except those that took their table's name.
struct Temps {
    std::vector<Extracted> list;
    ~Temps()
    {
        for (const Extracted& e : list)
            if (!e.temp.isEmpty()) {
                xbase::Table::eraseIndex(QFile::encodeName(e.temp).toStdString());
                xbase::os::removeFile(QFile::encodeName(e.temp).toStdString());
            }
    }
};

// The folders a restore made, taken away (when empty) unless the restore completed.
struct MadeFolders {
    QStringList list;
    bool keep = false;
    ~MadeFolders()
    {
        if (!keep)
            for (auto f = list.crbegin(); f != list.crend(); ++f)
                QDir().rmdir(*f);
    }
};

// The refusal of a restore whose recovery record could not be written: nothing changed.
QString notRecorded(const engine::Recovery& recovery)
{
    return engine::unrecordedText(recovery.error(), QStringLiteral("nenhum arquivo foi alterado."));
}

const QString kTempPrefix = QStringLiteral(".pemk-restore-");

// The refusal of a restore whose files could not be written (a full disk, an I/O error):
// the tables were put back as they were.
QString notWritten(int error) { return engine::notWrittenText(error, engine::kNothingChanged); }

// The largest table a restore takes: the backups hold the books' tables, far below this;
// an entry that unpacks to more is no backup of ours.
constexpr zip_uint64_t kMaxEntryBytes = zip_uint64_t(1) << 30;

// Erases the temporaries an earlier restore left behind when it was stopped (the folder
// and its company folders). Those of a restore going on at another station (its record
// lists them) stay.
void dropLeftoverTemps(const QString& root)
{
    QStringList folders{root};
    for (const QString& sub : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (sub.size() == 5 && sub.startsWith(QStringLiteral("EMP"), Qt::CaseInsensitive))
            folders << root + QLatin1Char('/') + sub;
    for (const QString& f : folders)
        for (const QString& n : QDir(f).entryList({kTempPrefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System))
            if (!engine::runGoingLists(QFile::encodeName(f + QLatin1Char('/') + n).toStdString()))
                xbase::os::removeFile(QFile::encodeName(f + QLatin1Char('/') + n).toStdString());
}

// The system's own words for an error number.
QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error ? error : EIO)); }

// The tables a restore replaces or sets aside, each held from the test that no other
// station has it open until the restore is over, and the restored tables, each held from
// before it takes its place: the lock an exclusive open takes (the
// test of the index rebuilds), without reading the file, so that a damaged table or index
// the archive replaces is tested too and nothing is touched. A station that tries to open
// one meanwhile is told it is in use, and none goes on writing into a file the restore
// took away. Declared after the restore's recovery record, so that they are let go before
// a put-back.
class ExclusiveHolds {
public:
    ExclusiveHolds() = default;
    ExclusiveHolds(const ExclusiveHolds&) = delete;
    ExclusiveHolds& operator=(const ExclusiveHolds&) = delete;
    ~ExclusiveHolds() { release(); }

    // False when another open has the file.
    bool take(const QString& path)
    {
        const int fd = xbase::os::openFile(QFile::encodeName(path).toStdString());
        if (fd < 0)
            return true;  // nothing to hold: the restore's own write of it says what is wrong
        if (!xbase::tryLockRange(fd, xbase::lockbytes::kOpen, 1, xbase::LockKind::Write)) {
            xbase::os::closeFile(fd);
            return false;
        }
        fds_.emplace_back(path, fd);
        return true;
    }

    // The descriptor holding `path`; -1 when it is not held.
    int heldBy(const QString& path) const
    {
        for (const auto& [p, fd] : fds_)
            if (p == path)
                return fd;
        return -1;
    }

    // Lets `path` go (a file that is to be renamed: no open file is renamed).
    void letGo(const QString& path)
    {
        for (auto it = fds_.begin(); it != fds_.end(); ++it)
            if (it->first == path) {
                xbase::os::closeFile(it->second);
                fds_.erase(it);
                return;
            }
    }

    void release()
    {
        for (const auto& [p, fd] : fds_)
            xbase::os::closeFile(fd);
        fds_.clear();
    }

private:
    std::vector<std::pair<QString, int>> fds_;
};

// The refusal of a restore over a table another station has open: nothing changed.
QString inUseRefusal(const QString& path)
{
    return QStringLiteral("O arquivo %1 está em uso em outra estação; nenhum arquivo foi alterado.")
        .arg(QDir::toNativeSeparators(path));
}

// Whether a company folder's file is one of its months or years: an entry file or a
// journal of a month, or a closed year's chart or control record.
bool isPeriodFile(const QString& name)
{
    if (!isSystemTable(name, engine::TableFolder::Company))
        return false;
    const QString base = name.chopped(4).toUpper();
    for (const char* prefix : {"LOTE", "DIAR", "PLANO", "CONTRO"})
        if (base.size() > int(std::strlen(prefix)) && base.startsWith(QLatin1String(prefix))
            && base.mid(int(std::strlen(prefix))).front().isDigit())
            return true;
    return false;
}

// The company folder's month and year files that a restore sets aside: those the archive
// does not hold (`restored`, upper-case names). They go into a new subfolder of the
// company folder, so that the company is what the backup held and nothing is lost.
struct SetAside {
    QString folder;      // the company folder
    QString subfolder;   // where its files go (made by the restore)
    QStringList files;   // file names in the company folder
};

// A name for the subfolder that nothing in the folder has yet.
QString setAsideFolder(const QString& folder)
{
    const QString base = folder + QStringLiteral("/ANTES_RESTAURACAO_")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(base::resolveCase(name)); ++n)
        name = base + QLatin1Char('_') + QString::number(n);
    return name;
}

// Whether a file begins as a ZIP archive does (with an entry's local header).
bool beginsAsZip(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(4) == QByteArrayLiteral("PK\x03\x04");
}

// Why the ZIP library could not read the archive as a whole (its list of entries).
QString archiveFailure(const QString& path, zip_error_t* error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
        // Without the directory at its end: a ZIP cut short, or no ZIP at all.
        if (beginsAsZip(path))
            return QStringLiteral("A cópia está incompleta (o arquivo ZIP termina antes do fim).");
        return QStringLiteral("O arquivo não está no formato ZIP.");
    case ZIP_ER_INCONS:
        return QStringLiteral("A cópia está danificada (a estrutura do ZIP não confere).");
    default:
        break;
    }
    if (zip_error_system_type(error) == ZIP_ET_SYS)
        return QStringLiteral("Não foi possível ler a cópia (%1).").arg(systemReason(zip_error_code_system(error)));
    return QStringLiteral("Não foi possível ler a cópia (erro da biblioteca ZIP: %1).")
        .arg(QString::fromUtf8(zip_error_strerror(error)));
}

// Why the ZIP library could not give an entry's data back whole.
QString entryFailure(const QString& entry, zip_error_t* error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_CRC:
        return QStringLiteral("O arquivo %1 da cópia está danificado (CRC não confere).").arg(entry);
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return QStringLiteral("O arquivo %1 da cópia está danificado (dados compactados inválidos).").arg(entry);
    case ZIP_ER_INCONS:
        return QStringLiteral("O arquivo %1 da cópia está danificado (a estrutura do ZIP não confere).").arg(entry);
    case ZIP_ER_EOF:
        return QStringLiteral("O arquivo %1 da cópia está incompleto (a cópia termina antes do fim dos seus dados).")
            .arg(entry);
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("O arquivo %1 da cópia usa um método de compactação não suportado.").arg(entry);
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("O arquivo %1 da cópia está protegido por senha.").arg(entry);
    default:
        break;
    }
    if (zip_error_system_type(error) == ZIP_ET_SYS)
        return QStringLiteral("Não foi possível ler o arquivo %1 da cópia (%2).")
            .arg(entry, systemReason(zip_error_code_system(error)));
    return QStringLiteral("Não foi possível descompactar o arquivo %1 da cópia (erro da biblioteca ZIP: %2).")
        .arg(entry, QString::fromUtf8(zip_error_strerror(error)));
}

// Copies one entry into a new temporary file in the target's folder; empty, with *why
// saying why, on failure. The temporary is listed in the restore's recovery record before
// it is made, so that a restore stopped from then on takes it away. An entry that unpacks
// to more than it declares (or than the cap) fails.
QString extractEntry(zip_t* za, zip_uint64_t index, const QString& entry, const QString& target,
                     zip_uint64_t declared, engine::Recovery& recovery, QString* why)
{
    const QString folder = QFileInfo(target).absolutePath() + QLatin1Char('/');
    QString name;
    do {
        name = folder + kTempPrefix
               + QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".DBF");
    } while (QFileInfo::exists(name));
    if (!recovery.willCreate(QFile::encodeName(name).toStdString())) {
        *why = notRecorded(recovery);
        return {};
    }
    QFile tmp(name);
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        *why = notWritten(errno);
        return {};
    }
    const auto fail = [&tmp, why](const QString& reason) {
        *why = reason;
        tmp.remove();
        return QString();
    };
    std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> zf(zip_fopen_index(za, index, 0), zip_fclose);
    if (!zf)
        return fail(entryFailure(entry, zip_get_error(za)));
    char buf[65536];
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(zf.get(), buf, sizeof buf);
        if (n < 0)
            return fail(entryFailure(entry, zip_file_get_error(zf.get())));
        if (n == 0)
            break;
        if (total + zip_uint64_t(n) > declared || total + zip_uint64_t(n) > kMaxEntryBytes)
            return fail(QStringLiteral("O arquivo %1 da cópia passa do tamanho permitido.").arg(entry));
        for (zip_int64_t put = 0; put < n;) {
            const int64_t w = xbase::os::writeAt(tmp.handle(), buf + put, size_t(n - put), total + zip_uint64_t(put));
            if (w <= 0)
                return fail(notWritten(w < 0 ? xbase::os::lastError() : EIO));
            put += w;
        }
        total += zip_uint64_t(n);
    }
    return name;
}

// Makes the index of a restored table of the program's own (the other tables of the archive
// have none), named `fileName` in the data folder. A table that cannot be read keeps its
// index missing: the index checks and the opens make it, or refuse, when it is next used.
// The system's error when the index could not be written, else 0.
int rebuildRestoredIndex(const std::string& path, const QString& fileName)
{
    const auto def = core::tableDefOfFile(QFile::encodeName(fileName).toStdString());
    if (!def || def->tags.empty())
        return 0;
    try {
        core::rebuildIndex(path, *def);
    } catch (const xbase::IoError& e) {
        return e.error() ? e.error() : EIO;
    } catch (const xbase::XbaseError&) {
    }
    return 0;
}

// Whether a restored table has the structure the program gives its name: its fields are
// the program's, in order, with their types and widths; a register of an earlier version
// may lack fields the program added at its end (the structure repair adds them).
bool expectedStructure(const xbase::FieldList& have, const xbase::FieldList& want)
{
    if (have.empty() || have.size() > want.size())
        return false;
    for (size_t i = 0; i < have.size(); ++i)
        if (have[i].name != want[i].name || have[i].type != want[i].type || have[i].length != want[i].length
            || have[i].decimals != want[i].decimals)
            return false;
    return true;
}

// Why an extracted table may not replace the one on disk; empty when it may.
QString judgeTable(const QString& temp, const QString& entry, const QString& fileName)
{
    try {
        auto opened = xbase::Table::open(QFile::encodeName(temp).toStdString(), xbase::OpenMode::Exclusive);
        if (!opened)
            return QStringLiteral("O arquivo %1 da cópia está danificado.").arg(entry);
        const auto def = core::tableDefOfFile(QFile::encodeName(fileName).toStdString());
        if (def && !expectedStructure(opened.table->fields(), def->fields))
            return QStringLiteral("O arquivo %1 da cópia não tem a estrutura esperada.").arg(entry);
    } catch (const xbase::XbaseError&) {
        return QStringLiteral("O arquivo %1 da cópia está danificado.").arg(entry);
    }
    return {};
}

bool isSymlinkEntry(zip_t* za, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) < 0)
        return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Writes the restored table `temp` over the table `fd` holds, in place, and flushes it: the
// system's error when it could not, else 0.
int writeInPlace(const std::string& temp, int fd)
{
    const int from = xbase::os::openReadOnly(temp);
    if (from < 0)
        return xbase::os::lastError();
    uint64_t size = 0;
    int error = 0;
    if (!xbase::os::fileSize(from, size))
        error = errno ? errno : EIO;
    else if (!xbase::os::copyData(from, fd, size) || !xbase::os::truncateFile(fd, size) || !xbase::os::syncFile(fd))
        error = xbase::os::lastError();
    xbase::os::closeFile(from);
    return error;
}

// Restores the archive's tables. False, with *reason saying why, when anything refused it:
// then no table was replaced. *asideFolders names the subfolders that took the month and
// year files the archive does not hold.
bool restoreArchive(const QString& path, const QString& root, const QString& onlyFolder, QString* reason,
                    QStringList* asideFolders)
{
    // An empty file is no backup, whatever the library makes of it.
    if (QFileInfo(path).size() == 0) {
        *reason = QStringLiteral("O arquivo está vazio.");
        return false;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(QFile::encodeName(path).constData(), 0, -1, &error);
    std::unique_ptr<zip_t, ZipCloser> za(source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr);
    if (!za) {
        if (source)
            zip_source_free(source);
        *reason = archiveFailure(path, &error);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    if (count < 0) {
        *reason = archiveFailure(path, zip_get_error(za.get()));
        return false;
    }
    QStringList names;
    std::vector<zip_uint64_t> sizes;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* n = zip_get_name(za.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        zip_stat_t st;
        zip_stat_init(&st);
        if (!n || zip_stat_index(za.get(), zip_uint64_t(i), 0, &st) < 0) {
            *reason = archiveFailure(path, zip_get_error(za.get()));
            return false;
        }
        if (!(st.valid & ZIP_STAT_SIZE)) {
            *reason = QStringLiteral("A cópia está danificada (a estrutura do ZIP não confere).");
            return false;
        }
        names << QString::fromUtf8(n);
        sizes.push_back(st.size);
    }
    // A crafted path anywhere refuses the whole archive before anything is written.
    QStringList parts;
    bool anyTaken = false;
    for (const QString& n : names) {
        const EntryUse use = judgeEntry(n, onlyFolder, parts);
        if (use == EntryUse::Unsafe) {
            *reason = QStringLiteral("A cópia contém o nome %1, que aponta para fora da pasta de dados.").arg(n);
            return false;
        }
        anyTaken = anyTaken || use == EntryUse::Take;
    }
    // An archive without one table the restore takes (another company's, or no backup of
    // ours at all) would restore nothing.
    if (!anyTaken) {
        *reason = onlyFolder.isEmpty() ? QStringLiteral("O arquivo não contém dados do sistema")
                                       : QStringLiteral("O arquivo não contém dados da empresa ") + onlyFolder.mid(3);
        return false;
    }
    // So do a link, a name held twice (whatever its case or separator), a table larger
    // than any of ours, or tables that do not fit in the free space.
    QSet<QString> seen;
    zip_uint64_t needed = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (isSymlinkEntry(za.get(), zip_uint64_t(i))) {
            *reason = QStringLiteral("A cópia contém um vínculo simbólico: %1.").arg(names[i]);
            return false;
        }
        QString key = names[i].toUpper();
        key.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (seen.contains(key)) {
            *reason = QStringLiteral("A cópia contém o arquivo %1 mais de uma vez.").arg(names[i]);
            return false;
        }
        seen.insert(key);
        if (judgeEntry(names[i], onlyFolder, parts) != EntryUse::Take)
            continue;
        if (sizes[size_t(i)] > kMaxEntryBytes) {
            *reason = QStringLiteral("O arquivo %1 da cópia passa do tamanho permitido.").arg(names[i]);
            return false;
        }
        needed += sizes[size_t(i)];
    }
    const QStorageInfo volume(root);
    if (volume.isValid() && volume.bytesAvailable() >= 0 && needed > zip_uint64_t(volume.bytesAvailable())) {
        *reason = QStringLiteral("Não há espaço livre em disco para restaurar a cópia.");
        return false;
    }
    dropLeftoverTemps(root);

    // The company folders the restore makes go again when it fails, once the recovery
    // record has taken away what was put in them.
    MadeFolders madeFolders;
    // The record of the restore lives in the data root from its first temporary on: a
    // restore stopped at any point is put back whole by the next opening or run. Declared
    // before the temporaries, which a refusal erases first.
    engine::Recovery recovery(QFile::encodeName(root).toStdString());
    // Before anything is written: no table the restore replaces, and no month or year file
    // it sets aside, is open at another station. Each is held exclusively from here on, so
    // that none is opened before the restore is over.
    ExclusiveHolds holds;
    std::vector<SetAside> asides;
    {
        std::map<QString, QSet<QString>> restoredIn;  // company folder -> its tables in the archive
        for (const QString& n : names) {
            if (judgeEntry(n, onlyFolder, parts) != EntryUse::Take)
                continue;
            QString folder = root;
            if (parts.size() == 2) {
                folder = base::resolveCase(root + QLatin1Char('/') + parts[0]);
                restoredIn[folder].insert(parts.last().toUpper());
            }
            const QString target = base::resolveCase(folder + QLatin1Char('/') + parts.last());
            if (QFileInfo(target).isFile() && !holds.take(target)) {
                *reason = inUseRefusal(target);
                return false;
            }
        }
        for (const auto& [folder, restored] : restoredIn) {
            if (!QFileInfo(folder).isDir())
                continue;
            SetAside aside{folder, {}, {}};
            for (const QString& n : dbfFiles(folder)) {
                if (!isPeriodFile(n) || restored.contains(n.toUpper()))
                    continue;
                if (!holds.take(folder + QLatin1Char('/') + n)) {
                    *reason = inUseRefusal(folder + QLatin1Char('/') + n);
                    return false;
                }
                aside.files << n;
            }
            if (!aside.files.isEmpty())
                asides.push_back(std::move(aside));
        }
    }
    bool ok = true;
    Temps temps;
    std::vector<Extracted>& done = temps.list;
    runMeterDialog(QStringLiteral("Espere a Descompactação dos Dados..."), [&](kit::Meter& meter, kit::Say& line) {
        for (qsizetype i = 0; i < names.size() && ok; ++i) {
            line.setCaption(QStringLiteral("Descompactando\r\n") + names[i]);
            meter.set(meterPosition(i + 1, names.size()));
            kit::processEvents();
            if (judgeEntry(names[i], onlyFolder, parts) != EntryUse::Take)
                continue;
            QString folder = root;
            if (parts.size() == 2) {
                folder = base::resolveCase(root + QLatin1Char('/') + parts[0]);
                if (base::pathInside(root, QFileInfo(folder).fileName()).isEmpty()) {
                    *reason = QStringLiteral("A pasta %1 aponta para fora da pasta de dados.")
                                  .arg(QDir::toNativeSeparators(folder));
                    ok = false;
                    break;
                }
                if (!QFileInfo(folder).isDir()) {
                    std::error_code error;
                    const bool made =
                        std::filesystem::create_directory(QFile::encodeName(folder).toStdString(), error);
                    if (error) {
                        *reason = notWritten(error.value());
                        ok = false;
                        break;
                    }
                    if (made)
                        madeFolders.list << folder;
                }
            }
            const QString target = base::resolveCase(folder + QLatin1Char('/') + parts.last());
            if (base::pathInside(folder, QFileInfo(target).fileName()).isEmpty()) {
                *reason = QStringLiteral("O arquivo %1 aponta para fora da pasta de dados.")
                              .arg(QDir::toNativeSeparators(target));
                ok = false;
                break;
            }
            if (QFileInfo(target).isDir()) {
                *reason = QStringLiteral("O arquivo %1 da cópia não pode ser restaurado: existe uma pasta com "
                                         "esse nome.")
                              .arg(names[i]);
                ok = false;
                break;
            }
            const QString temp =
                extractEntry(za.get(), zip_uint64_t(i), names[i], target, sizes[size_t(i)], recovery, reason);
            if (temp.isEmpty()) {
                ok = false;
                break;
            }
            done.push_back({temp, target});
            // Only a whole table of the structure its name asks for replaces one of ours.
            const QString refusal = judgeTable(temp, names[i], parts.last());
            if (!refusal.isEmpty()) {
                *reason = refusal;
                ok = false;
                break;
            }
            // Its index is made here, before it is held, so that it is usable at once when it
            // takes its place (the record lists the temporary's index with it).
            if (const int error = rebuildRestoredIndex(QFile::encodeName(temp).toStdString(), parts.last())) {
                *reason = notWritten(error);
                ok = false;
                break;
            }
        }
    });
    if (!ok)
        return false;
    // Every entry came out whole. The tables it replaces (with their index files) are
    // copied into the recovery record first: a restore stopped half-way is put back whole.
    for (const Extracted& e : done)
        if (!recovery.willChange(QFile::encodeName(e.target).toStdString())) {
            *reason = notRecorded(recovery);
            return false;
        }
    // So are the month and year files it sets aside, and their places in the subfolder.
    for (SetAside& a : asides) {
        a.subfolder = setAsideFolder(a.folder);
        std::error_code error;
        std::filesystem::create_directory(QFile::encodeName(a.subfolder).toStdString(), error);
        if (error) {
            *reason = notWritten(error.value());
            return false;
        }
        madeFolders.list << a.subfolder;
        for (const QString& n : a.files)
            if (!recovery.willChange(QFile::encodeName(a.folder + QLatin1Char('/') + n).toStdString())
                || !recovery.willCreate(QFile::encodeName(a.subfolder + QLatin1Char('/') + n).toStdString())) {
                *reason = notRecorded(recovery);
                return false;
            }
    }
    // Replace the tables and their index files. Each table is held from the test before the
    // first write to the end of the restore, so that no station opens it before the restore is
    // over, nor has it open when a failed restore puts the old one back. No file is renamed
    // while it is open (a share's server refuses it): a replaced table takes the restored
    // one's contents in place, through its hold, and the copy in the record puts it back
    // whole if the restore stops; a table new to the folder takes its name from the
    // temporary, which no one opens, and is held from then on.
    for (Extracted& e : done) {
        const std::string temp = QFile::encodeName(e.temp).toStdString();
        const std::string table = QFile::encodeName(e.target).toStdString();
        const int held = holds.heldBy(e.target);
        if (held < 0) {
            // A new table is readable and writable by the group, as the shared data folder
            // needs.
            QFile::setPermissions(e.temp, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                              | QFile::WriteGroup | QFile::ReadOther);
        } else if (const int error = writeInPlace(temp, held)) {
            *reason = notWritten(error);
            return false;
        }
        if (!xbase::Table::eraseIndex(table) && xbase::fileExists(xbase::Table::indexPath(table))) {
            *reason = notWritten(xbase::os::lastError());
            return false;
        }
        // The index put in place may take a name of another case than the one erased: the
        // record knows it as made, so that a put-back leaves one index file.
        if (!recovery.willCreate(xbase::Table::indexPath(table))) {
            *reason = notRecorded(recovery);
            return false;
        }
        // The index takes its place before a new table takes its name: a station that opens
        // the table at once finds it whole.
        const std::string tempIndex = xbase::Table::indexPath(temp);
        if (xbase::fileExists(tempIndex) && !xbase::os::renameFile(tempIndex, xbase::Table::indexPath(table))) {
            *reason = notWritten(xbase::os::lastError());
            return false;
        }
        if (held < 0) {
            if (!xbase::os::renameFile(temp, table)) {
                *reason = notWritten(xbase::os::lastError());
                return false;
            }
            e.temp.clear();
            // Held from here on. A station that opened it in the instant since it took its
            // name has the restored table, whole with its index; any change it tries is
            // refused while the restore's record lives.
            holds.take(e.target);
        } else {
            // Its contents are in place: a temporary that cannot be erased (the disk failing)
            // fails the restore, which is put back, rather than stay behind it.
            if (!xbase::os::removeFile(temp)) {
                *reason = notWritten(xbase::os::lastError());
                return false;
            }
            e.temp.clear();
        }
        engine::Recovery::at("replaced");
    }
    // The month and year files the archive does not hold go into the subfolder with their
    // index files: no month of them looks keyed or posted beside the restored chart. Each is
    // let go just before it moves (an open file is not renamed), and held again at its new
    // place: a station that opened it in between keeps the move from being done where the
    // server refuses to rename an open file, and is found by the hold elsewhere; either way
    // the restore stops and is put back whole.
    for (const SetAside& a : asides)
        for (const QString& n : a.files) {
            const QString fromPath = a.folder + QLatin1Char('/') + n, toPath = a.subfolder + QLatin1Char('/') + n;
            const std::string from = QFile::encodeName(fromPath).toStdString();
            const std::string to = QFile::encodeName(toPath).toStdString();
            const std::string fromIndex = xbase::Table::indexPath(from);
            holds.letGo(fromPath);
            if ((xbase::fileExists(fromIndex) && !xbase::os::renameFile(fromIndex, xbase::Table::indexPath(to)))
                || !xbase::os::renameFile(from, to)) {
                const int error = xbase::os::lastError();
                *reason = error == EBUSY || error == EACCES ? inUseRefusal(fromPath) : notWritten(error);
                return false;
            }
            if (!holds.take(toPath)) {
                *reason = inUseRefusal(fromPath);
                return false;
            }
            engine::Recovery::at("set aside");
        }
    // An index left marked is the trace of a last write that failed; the restore is over
    // once every file is flushed. Until then a failure puts the tables back.
    if (!recovery.indexesClear()) {
        *reason = notWritten(xbase::os::lastError());
        return false;
    }
    if (!recovery.commit()) {
        *reason = notWritten(recovery.error());
        return false;
    }
    // The restore is over: what another station opens from here is the restored table.
    holds.release();
    madeFolders.keep = true;
    for (const SetAside& a : asides)
        *asideFolders << a.subfolder;
    return true;
}

// The open company's folder name ("EMPnn"); empty when no company is open.
QString currentCompanyFolder(const engine::Session& session)
{
    const QString& temp = session.company;
    if (temp.size() != 5 || !temp.startsWith(QStringLiteral("EMP"), Qt::CaseInsensitive)
        || !base::isCompanyNumber(QStringView(temp).mid(3)))
        return {};
    return temp;
}

// The tables of a backup are copied into a folder of the temporary folder
// ("pemk-backup-<16 hex digits>"), held while the backup lives by a lock file beside it
// (the same name with ".lock"), made before the folder and erased after it: a later backup
// erases the folders of backups that were killed, and only those.
const QString kCopiesPrefix = QStringLiteral("pemk-backup-");

class CopiesFolder {
public:
    CopiesFolder() = default;
    CopiesFolder(const CopiesFolder&) = delete;
    CopiesFolder& operator=(const CopiesFolder&) = delete;
    ~CopiesFolder()
    {
        if (lock_ < 0)
            return;
        QDir(path_).removeRecursively();
        engine::letGo(QFile::encodeName(path_ + QStringLiteral(".lock")).toStdString(), lock_);
    }

    // Empty when made, else why not.
    QString make()
    {
        const QString temp = QDir::tempPath();
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = temp + QLatin1Char('/') + kCopiesPrefix
                    + QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
            const int fd = engine::makeHeldFile(QFile::encodeName(path_ + QStringLiteral(".lock")).toStdString());
            if (fd == -2 || (fd < 0 && xbase::os::lastError() == EEXIST))
                continue;
            if (fd < 0)
                break;
            lock_ = fd;
            std::error_code error;
            if (!std::filesystem::create_directory(QFile::encodeName(path_).toStdString(), error)) {
                engine::letGo(QFile::encodeName(path_ + QStringLiteral(".lock")).toStdString(), lock_);
                lock_ = -1;
                return QStringLiteral("Não foi possível criar a pasta temporária (%1).")
                    .arg(systemReason(error ? error.value() : EEXIST));
            }
            return {};
        }
        return QStringLiteral("Não foi possível criar a pasta temporária (%1).").arg(systemReason(xbase::os::lastError()));
    }

    QString filePath(const QString& name) const { return path_ + QLatin1Char('/') + name; }

    // Erases the copies of backups no live backup holds: a folder whose lock file nothing
    // holds, or that has none (left by a removal that stopped, or by an earlier version).
    static void removeDead()
    {
        static const QRegularExpression lockName(QStringLiteral("^pemk-backup-[0-9a-f]{16}\\.lock$"));
        const QDir temp(QDir::tempPath());
        for (const QString& name : temp.entryList({kCopiesPrefix + QLatin1Char('*')},
                                                  QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString path = temp.filePath(name);
            const bool lock = lockName.match(name).hasMatch();
            const QString folder = lock ? path.chopped(5) : path;
            const std::string lockPath = QFile::encodeName(folder + QStringLiteral(".lock")).toStdString();
            // A link is none of a backup's (its folder is made here): what it points to stays.
            if (QFileInfo(folder).isSymLink() || (!lock && !QFileInfo(path).isDir()))
                continue;
            if (!lock && !xbase::os::pathExists(lockPath)) {
                QDir(folder).removeRecursively();
                continue;
            }
            const int fd = engine::takeDeadFile(lockPath);
            if (fd < 0)
                continue;  // a backup going on
            QDir(folder).removeRecursively();
            engine::letGo(lockPath, fd);
        }
    }

private:
    QString path_;
    int lock_ = -1;
};

// The archive as the ZIP library writes it: into a held temporary of its folder, flushed
// to the disk before it takes the archive's name, the folder flushed after
// (engine::FileHandover). The library goes back to fill in each entry's header.
struct ArchiveSink {
    std::unique_ptr<engine::FileHandover> file;
    zip_error_t error{};
    zip_uint64_t at = 0;    // where the next write goes
    zip_uint64_t size = 0;  // bytes written
    int systemError = 0;    // why the archive could not be written

    static zip_int64_t call(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto& sink = *static_cast<ArchiveSink*>(state);
        const auto fail = [&sink](int systemError) -> zip_int64_t {
            sink.systemError = systemError ? systemError : EIO;
            zip_error_set(&sink.error, ZIP_ER_WRITE, sink.systemError);
            return -1;
        };
        switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        case ZIP_SOURCE_STAT:
            // A new archive: nothing of it is there to read.
            zip_error_set(&sink.error, ZIP_ER_READ, ENOENT);
            return -1;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&sink.error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_BEGIN_WRITE:
            sink.at = sink.size = 0;
            return 0;
        case ZIP_SOURCE_WRITE:
            if (!sink.file->writeAt(static_cast<const char*>(data), size_t(length), sink.at))
                return fail(sink.file->error());
            sink.at += length;
            sink.size = std::max(sink.size, sink.at);
            return zip_int64_t(length);
        case ZIP_SOURCE_SEEK_WRITE: {
            const zip_int64_t to = zip_source_seek_compute_offset(sink.at, sink.size, data, length, &sink.error);
            if (to < 0)
                return -1;
            sink.at = zip_uint64_t(to);
            return 0;
        }
        case ZIP_SOURCE_TELL_WRITE:
            return zip_int64_t(sink.at);
        case ZIP_SOURCE_COMMIT_WRITE:
            if (!sink.file->commit(nullptr))
                return fail(sink.file->error());
            return 0;
        case ZIP_SOURCE_ROLLBACK_WRITE:
        case ZIP_SOURCE_REMOVE:
            sink.file->abandon();
            return 0;
        default:
            zip_error_set(&sink.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

} // namespace

void setRemovableMediaLister(MediaLister lister) { mediaLister() = std::move(lister); }

void setTableLockWait(std::chrono::milliseconds wait) { tableLockWait() = wait; }

QStringList removableMedia() { return mediaLister() ? mediaLister()() : defaultRemovableMedia(); }

bool COMPRIME(const CopyValues& values, const QString& archive, const QStringList& files, bool showMessage)
{
    const QString& root = values.session.root;
    const QString path = mapWritten(archive + QStringLiteral(".zip"));
    bool ok = !path.isEmpty() && !files.isEmpty();
    QString reason;
    const QString shownArchive = QDir::toNativeSeparators(path);
    const QString folder = QFileInfo(path).absolutePath();
    // What killed backups left: their temporary archives in this folder (a pen drive, maybe)
    // and their tables' copies in the temporary folder. Those of a backup going on stay.
    if (ok) {
        engine::FileHandover::removeDeadHeld(folder);
        CopiesFolder::removeDead();
    }
    // Each table goes into the archive from a copy taken whole under its lock: the archive
    // is written from the copies, never from tables other stations are writing meanwhile.
    CopiesFolder copies;
    if (ok) {
        reason = copies.make();
        ok = reason.isEmpty();
    }
    // The archive is written under a temporary name of its folder and takes its name only
    // when complete and on the disk.
    ArchiveSink sink;
    if (ok) {
        if (!QFileInfo(folder).isDir()) {
            reason = QStringLiteral("Não foi possível gravar o arquivo %1 (%2).").arg(shownArchive, systemReason(ENOENT));
            ok = false;
        } else if (!(sink.file = engine::FileHandover::beginHeld(folder, QFileInfo(path).fileName(), nullptr))) {
            reason = QStringLiteral("Não foi possível gravar o arquivo %1 (%2).")
                         .arg(shownArchive, systemReason(xbase::os::lastError()));
            ok = false;
        }
    }
    if (ok) {
        runMeterDialog(QStringLiteral("Espere Zipando Arquivos..."), [&](kit::Meter& meter, kit::Say& line) {
            const auto refuse = [&](const QString& why) {
                reason = why;
                ok = false;
            };
            const auto libraryError = [](zip_error_t* error) { return QString::fromUtf8(zip_error_strerror(error)); };
            zip_error_t error;
            zip_error_init(&error);
            zip_source_t* out = zip_source_function_create(&ArchiveSink::call, &sink, &error);
            std::unique_ptr<zip_t, ZipCloser> za(out ? zip_open_from_source(out, ZIP_CREATE | ZIP_TRUNCATE, &error)
                                                     : nullptr);
            if (!za) {
                if (out)
                    zip_source_free(out);
                refuse(QStringLiteral("Não foi possível gravar o arquivo %1 (erro da biblioteca ZIP: %2).")
                           .arg(shownArchive, libraryError(&error)));
                zip_error_fini(&error);
                return;
            }
            zip_error_fini(&error);
            QStringList shown;
            for (qsizetype i = 0; i < files.size(); ++i) {
                QString stored = files[i];
                stored.replace(QLatin1Char('\\'), QLatin1Char('/'));
                const QString source =
                    QDir::isAbsolutePath(stored) ? stored : base::resolveCase(root + QLatin1Char('/') + stored);
                if (QDir::isAbsolutePath(stored))
                    stored = QFileInfo(stored).fileName();
                shown << QFileInfo(stored).fileName();
                const QString shownSource = QDir::toNativeSeparators(source);
                if (!QFileInfo(source).isFile())
                    return refuse(QStringLiteral("Não foi possível copiar o arquivo %1 (%2).")
                                      .arg(shownSource, systemReason(ENOENT)));
                // A table is taken from its copy; any other file (the error reports of the
                // support upload) as it is.
                QString taken = source;
                if (source.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive)) {
                    taken = copies.filePath(QString::number(i) + QStringLiteral(".DBF"));
                    const QString why = copyWhole(source, taken);
                    if (!why.isEmpty())
                        return refuse(why);
                }
                const auto notAdded = [&] {
                    refuse(QStringLiteral("Não foi possível copiar o arquivo %1 (erro da biblioteca ZIP: %2).")
                               .arg(shownSource, libraryError(zip_get_error(za.get()))));
                };
                zip_source_t* src = zip_source_file(za.get(), QFile::encodeName(taken).constData(), 0, 0);
                if (!src)
                    return notAdded();
                const zip_int64_t idx = zip_file_add(za.get(), stored.toUtf8().constData(), src,
                                                     ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
                if (idx < 0) {
                    zip_source_free(src);
                    return notAdded();
                }
                if (zip_set_file_compression(za.get(), zip_uint64_t(idx), ZIP_CM_DEFLATE, 9) < 0)
                    return notAdded();
            }
            // The files are read and compressed while the archive is written, one after
            // another in list order; the progress of that writing names the file at work.
            struct Progress {
                kit::Meter& meter;
                kit::Say& line;
                const QStringList& names;
                qsizetype at = -1;
                void to(qsizetype i)
                {
                    if (i <= at)
                        return;
                    at = i;
                    line.setCaption(QStringLiteral("Zipando ") + names[i]);
                    meter.set(meterPosition(i + 1, names.size()));
                    kit::processEvents();
                }
            } progress{meter, line, shown};
            progress.to(0);
            zip_register_progress_callback_with_state(
                za.get(), 0.001,
                [](zip_t*, double done, void* state) {
                    auto& p = *static_cast<Progress*>(state);
                    const qsizetype n = p.names.size();
                    p.to(std::clamp<qsizetype>(qsizetype(done * double(n)), 0, n - 1));
                },
                nullptr, &progress);
            if (zip_close(za.get()) < 0) {
                if (sink.systemError)
                    refuse(QStringLiteral("Não foi possível gravar o arquivo %1 (%2).")
                               .arg(shownArchive, systemReason(sink.systemError)));
                else
                    refuse(QStringLiteral("Não foi possível gravar o arquivo %1 (erro da biblioteca ZIP: %2).")
                               .arg(shownArchive, libraryError(zip_get_error(za.get()))));
                return;
            }
            za.release();
        });
    }
    zip_error_fini(&sink.error);
    if (ok) {
        if (showMessage)
            // The file as it was really written (a drive letter mapped to its folder).
            kit::MsgInfo(QStringLiteral("Processo Concluido com êxito\r\nArquivo Guardado ") + path,
                         QStringLiteral("Corvalentia Informatica ") + values.version);
    } else {
        kit::MsgInfo(QStringLiteral("Não Pode Zipa o Arquivo\r\n") + shownFile(archive + QStringLiteral(".zip"))
                     + (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason));
    }
    return ok;
}

bool DESCOMPRIME(const engine::Session& open, const QString& archive, const QString& target,
                 const QString& onlyFolder)
{
    const QString root = target.isEmpty() ? open.root : target;
    const QString path = mapWritten(archive);
    // A run of the books that was interrupted is put back first: its record must not later
    // put older copies over the restored tables.
    engine::Session session = open;
    session.root = root;
    core::ScreenNotices notices;
    if (!engine::putBackInterrupted(session, notices))
        return false;
    QString reason;
    QStringList asideFolders;
    const bool ok = !path.isEmpty() && restoreArchive(path, root, onlyFolder, &reason, &asideFolders);
    if (ok) {
        QString text = QStringLiteral("Restauração Completada Com Exito\r\n\r\n") + shownFile(archive);
        if (!asideFolders.isEmpty()) {
            for (QString& f : asideFolders)
                f = QDir::toNativeSeparators(f);
            text += QStringLiteral("\r\nOs arquivos de meses e anos que a cópia não contém foram movidos para:\r\n")
                    + asideFolders.join(QStringLiteral("\r\n"));
        }
        kit::MsgInfo(text, QStringLiteral("Corvalentia Informatica"));
    }
    else if (reason.isEmpty())
        kit::MsgInfo(QStringLiteral("Não Foi Possivel Descompactar os Dados\r\n") + shownFile(archive));
    else
        kit::MsgInfo(QStringLiteral("Não Foi Possivel Descompactar os Dados\r\n") + shownFile(archive) +
                     QStringLiteral("\r\n") + reason);
    return ok;
}

void COPIASEG1()
{
    const core::App& app = core::App::get();
    const CopyValues values{app.session(), app.TVER};
    core::CLOSEALL();
    const auto place = choosePlace(QStringLiteral("Copiar Todas as Empresas"), QStringLiteral("Indique a unidade de gravação"));
    if (!place) {
        core::CLOSEALL();
        return;
    }
    const QString archive = placeFile(*place, QStringLiteral("contab"));
    kit::MsgInfo(QStringLiteral("\r\n") + shownFile(archive + QStringLiteral(".zip")));
    kit::MsgInfo(kWarning, kInfo);

    const QString& root = values.session.root;
    QStringList files = programTables(root, engine::TableFolder::DataRoot);
    core::TablePtr emp;
    try {
        emp = core::USE(core::SEMPRE09(), true);
    } catch (const xbase::XbaseError&) {
        emp.reset();
    }
    if (!emp) {
        kit::MsgInfo(QStringLiteral("Arquivo Não Disponível no Momento"), QStringLiteral("Tente Novamente"));
        core::CLOSEALL();
        return;
    }
    for (emp->goTop(); !emp->eof(); emp->skip()) {
        const QString number = core::fieldText(*emp, engine::fieldName(engine::Company::NUMREMP));
        // The number becomes part of a path: digits only.
        if (!base::isCompanyNumber(number))
            continue;
        const QString folder = base::resolveCase(root + QStringLiteral("/EMP") + number);
        if (!QFileInfo(folder).isDir())
            continue;
        const QString folderName = QFileInfo(folder).fileName();
        for (const QString& f : programTables(folder, engine::TableFolder::Company))
            files << folderName + QLatin1Char('\\') + f;
    }
    emp.reset();
    COMPRIME(values, archive, files);
    core::CLOSEALL();
}

void COPIASEG2()
{
    const core::App& app = core::App::get();
    const CopyValues values{app.session(), app.TVER};
    core::CLOSEALL();
    const auto place = choosePlace(QStringLiteral("Copiar Empresa Atual "), QStringLiteral("Indique a unidade de gravação"));
    const QString temp = currentCompanyFolder(values.session);
    if (!place || temp.isEmpty()) {
        core::CLOSEALL();
        return;
    }
    const QString folder = base::resolveCase(values.session.root + QLatin1Char('/') + temp);
    const QString folderName = QFileInfo(folder).fileName();
    QStringList files;
    for (const QString& f : programTables(folder, engine::TableFolder::Company))
        files << folderName + QLatin1Char('\\') + f;
    COMPRIME(values, placeFile(*place, temp), files);
    core::CLOSEALL();
}

void COPIARES1()
{
    const engine::Session session = core::App::get().session();
    const auto place = choosePlace(QStringLiteral("Restaura Todas as Empresas"), QStringLiteral("Indique a unidade de leitura"));
    if (!place) {
        core::CLOSEALL();
        return;
    }
    const QString archive = placeFile(*place, QStringLiteral("contab.zip"));
    const QString path = mapWritten(archive);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        kit::MsgInfo(QStringLiteral("Não existe arquivo a ser restaurado em ") + shownFile(archive) + QStringLiteral("."), kInfo);
        core::CLOSEALL();
        return;
    }
    kit::MsgInfo(kWarning, kInfo);
    DESCOMPRIME(session, archive, session.root);
    kit::MsgInfo(QStringLiteral("Processo Finalizado ."), kInfo);
    core::CLOSEALL();
}

void COPIARES2()
{
    const engine::Session session = core::App::get().session();
    const auto place = choosePlace(QStringLiteral("Restaurar Empresa Atual"), QStringLiteral("Indique a unidade de Leitura"));
    core::CLOSEALL();
    const QString temp = currentCompanyFolder(session);
    if (!place || temp.isEmpty())
        return;
    const QString archive = placeFile(*place, temp + QStringLiteral(".zip"));
    const QString path = mapWritten(archive);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        kit::MsgInfo(QStringLiteral("Não existe Arquivo a ser restaurado em ") + shownFile(archive) + QStringLiteral("."), kInfo);
        return;
    }
    DESCOMPRIME(session, archive, session.root, temp);
    core::CLOSEALL();
}

} // namespace pemk::exchange
