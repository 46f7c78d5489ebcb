#pragma once
// ZIP backups of the tables and their restore.
//
// The backup menu copies the table files (".dbf" only, never the index files) into
// ZIP archives (deflate, level 9) in a folder the user picks, and restores them:
//   COPIASEG1  all companies into "contab.zip": the data root's tables under their bare
//              names, then each registered company's tables as "EMPnn/<file>";
//   COPIASEG2  the open company into "EMPnn.zip" with entries "EMPnn/<file>";
//   COPIARES1  restores "contab.zip" into the data root;
//   COPIARES2  restores "EMPnn.zip" of the open company into its folder.
//
// Where the program once offered a drive, the place dialog offers folders: mounted
// removable media first, then every drive letter that has a root in the settings
// ("drives/D" = folder). A drive letter is shown and written as "D:", so the archive
// reads "D:\contab"; a media folder is written as its own path ("/media/u/PEN/contab").
//
// A backup takes the program's own tables of each folder (those of the schema, the months'
// entry files and journals, the years' archives, and the few tables of other programs the
// program uses); a working file of a run going on ("~DIAR0324.DBF") or a table of another
// program is left out.
//
// Archives are written under a temporary name of their folder ("EMP07.zip.pemk-<hex>",
// locked while the backup lives), flushed to the disk and only then renamed into place, the
// folder flushed after: a backup that fails leaves the previous archive as it was. The next
// backup removes what killed backups left: their temporary archives in the folder it writes
// to and their tables' copies in the temporary folder, never those of a backup going on.
// A refusal names the file and the system's reason. Each table is copied whole
// first, under its lock (no append or change of another station lands while it is read),
// and the copy is checked before it goes into the archive: a table in use for longer than
// the backup waits, or whose header counts more records than its file holds, refuses the
// backup with its name, and no archive is told done with a torn table in it. Entries are stored with "/"
// between folder and file, as the ZIP format asks; restores accept "\" as well.
//
// A restore takes only the expected entries: the program's tables of the data root or of a
// company folder "EMPnn/" (of the open company only, for COPIARES2), each in the folder its
// kind belongs to; any other file of the archive (a table of another program among them) is
// left out. An archive holding none of them is refused, since it would restore nothing. An archive holding an
// absolute path, a drive letter or a ".." component is refused as a whole and nothing is
// written. A table the restore would replace that another station has open refuses the
// restore with its name, before anything is written; the tables are held exclusively
// from that test until they are replaced. The month and year files of a restored company
// folder (entry files, journals, closed years' charts and control records) that the
// archive does not hold are moved, with their index files, into a new subfolder
// "ANTES_RESTAURACAO_<date>_<time>" of that folder, which the finished message names:
// the company is then what the backup held, and nothing of it is lost. Every entry is first extracted beside its target under a temporary name; the
// tables are replaced only when every entry came out whole, and the index file of each
// replaced table is erased (the index checks rebuild it). A restore refused says why on the
// lines after "Não Foi Possivel Descompactar os Dados" and the archive's name: a file that
// is no ZIP, empty or cut short, an entry damaged or that the library cannot extract (its
// error in the program's words), or the system's reason for a file it could not write.
#include "engine/session.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace pemk::exchange {

// What a copy takes from the program: the open company (its data root among them) and
// the version the finished message's title shows.
struct CopyValues {
    engine::Session session;
    QString version;
};

// Writes the archive named archive + ".zip" (a written path: a drive letter maps to its
// root) from the listed files. Relative names are taken from the data root of `values`
// and are stored as listed ("\" turned into "/"). Shows the wait dialog and, with
// showMessage, the result. An empty list is refused (the previous archive stays). A table
// (".dbf") goes in from a copy taken whole under its lock; a refusal names the table and why.
bool COMPRIME(const CopyValues& values, const QString& archive, const QStringList& files, bool showMessage = true);

// Extracts the expected entries of an archive (written path with extension) into the
// target folder (default: the data root of `open`, the open company, whose interrupted
// run is put back first). With onlyFolder set ("EMP07"), only that company folder's tables
// are taken. True when the restore completed.
bool DESCOMPRIME(const engine::Session& open, const QString& archive, const QString& target = {},
                 const QString& onlyFolder = {});

void COPIASEG1();
void COPIASEG2();
void COPIARES1();
void COPIARES2();

// The folders of mounted removable media the place dialog offers first. The default
// lists the mount points under /media and /run/media; tests install their own list.
using MediaLister = std::function<QStringList()>;
void setRemovableMediaLister(MediaLister lister);  // empty: back to the default

// How long a backup waits for a table another station keeps locked or open exclusively
// before it refuses (default 10 s); tests shorten it.
void setTableLockWait(std::chrono::milliseconds wait);
QStringList removableMedia();

} // namespace pemk::exchange
