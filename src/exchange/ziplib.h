#pragma once
// A second way to zip and unzip files, through the outside ZIP library "BSZIP.DLL" in
// the program's library folder. Each wrapper loads the library, looks its function up,
// calls it and releases it; when the library cannot be loaded it shows "Error code: ...
// loading BSZIP.DLL" and gives nothing. The backups do not use it.
#include <QString>
#include <QStringList>

#include <optional>

namespace pemk::exchange {

inline const QString kZipLibrary = QStringLiteral("BSZIP.DLL");

std::optional<QString> ZCREATENEWZIP(const QString& archive);
std::optional<QString> ZORDERFILE(const QString& file, const QString& storedName, int flag);
std::optional<QString> ZCOMPRESSFILES(const QString& a, const QString& b, int level, bool c, int d, const QString& e,
                                      int f);
std::optional<int> ZOPENZIPFILE(const QString& archive);
std::optional<int> ZEXTRACTALL(const QString& folder, const QString& a, bool b, bool c, bool d, bool e, int f);
std::optional<int> ZCLOSEZIPFILE();
std::optional<int> ZGETTOTALFILES();
std::optional<QString> ZGETFILENAME(int index);
std::optional<int> ZGETFILESIZE(int index);
std::optional<QString> ZGETLASTERRORASTEXT();
std::optional<QString> ZGETLASTOPERRESULT(int code);

// Makes `archive` (erased first when present) from the files, each stored under its
// name after the last separator. False when the library could not be loaded.
bool ZIPA(const QString& archive, const QStringList& files);

// Extracts `archive` into `folder` (made when missing). An archive holding a name that
// would land outside the folder (absolute, a drive letter, "..") is refused whole and
// nothing is extracted. False when the library could not be loaded or the archive was
// refused.
bool DESZIPA(const QString& archive, const QString& folder);

// Whether an entry name stays inside the folder it is extracted to.
bool safeEntryName(const QString& name);

} // namespace pemk::exchange

namespace pemk::exchange {

// Test driver operations: ZIPA ARCHIVE FILE..., DESZIPA ARCHIVE FOLDER (the library
// is looked for in the data root's "DLL" folder).
void registerZipLibraryOperations();

} // namespace pemk::exchange
