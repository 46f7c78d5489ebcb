#pragma once
// The installation's settings: a small INI-like file in the user's configuration
// folder, readable by its owner only (mode 0600). No setting has a built-in value:
// an unset key reads as empty text. Values are never logged.
// File form: "[group]" lines, then "name = value" lines; blanks around the value
// are dropped, a value written between double quotes keeps them; "\\", "\n" and
// "\r" stand for a backslash and the line breaks.
#include <QMap>
#include <QString>

namespace pemk::base {

// Keys, named for what they hold.
namespace keys {
inline constexpr const char* SupportFtpHost = "support/ftpHost";
inline constexpr const char* SupportFtpUser = "support/ftpUser";
inline constexpr const char* SupportFtpPassword = "support/ftpPassword";
inline constexpr const char* SupportContact = "support/contact";
inline constexpr const char* WebConnectivityHost = "web/connectivityHost";
inline constexpr const char* WebVersionUrl = "web/versionUrl";
inline constexpr const char* WebUpdaterUrl = "web/updaterUrl";
inline constexpr const char* WebSocialUrl = "web/socialUrl";
inline constexpr const char* WebMessageBarUrl = "web/messageBarUrl";
inline constexpr const char* WebRemoteSupportUrl = "web/remoteSupportUrl";
inline constexpr const char* OfficeName = "office/name";
inline constexpr const char* TextPrinters = "printers/textPrinters"; // printer names, ";"-separated
inline constexpr const char* Calculator = "tools/calculator";
// "drives/C", "drives/D", ...: the folder that stands for the root of that drive.
QString drive(QChar letter);
} // namespace keys

class Settings {
public:
    // The file at defaultPath(), read now (missing means no settings).
    Settings();
    // A given file (tests, tools).
    explicit Settings(QString filePath);

    // $PEMK_CONFIG_DIR/pemk.conf when that variable is set, else
    // $XDG_CONFIG_HOME/pemk/pemk.conf, else ~/.config/pemk/pemk.conf.
    static QString defaultPath();

    QString filePath() const { return path_; }

    // Empty text when unset.
    QString value(const QString& key) const;
    bool contains(const QString& key) const;
    // Stores the value and writes the file at once (mode 0600, through a temporary
    // file renamed into place). False when the file could not be written.
    bool setValue(const QString& key, const QString& value);
    bool remove(const QString& key);
    QStringList keys() const;

    // Reads the file again.
    void reload();

private:
    bool save() const;

    QString path_;
    QMap<QString, QString> values_;
};

} // namespace pemk::base
