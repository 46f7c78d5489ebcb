#pragma once
// The start-up's network routines: the connectivity test, the published version and
// the version check that offers the update.
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace pemk::core {

// The services the routines use. Each has a working default; tests replace them.
struct NetHooks {
    // A setting's value (addresses); empty when unset.
    std::function<QString(const QString& key)> setting;
    // A written path with a drive letter ("C:\FTP.sys") as a local path.
    std::function<QString(const QString& path)> mapPath;
    // The connectivity test's pauses (0.5 s each).
    std::function<void(int ms)> pause;
    // The yes/no question; true for Yes.
    std::function<bool(const QString& title, const QString& text)> askYesNo;
    // Opens an address in the desktop's browser.
    std::function<bool(const QUrl& url)> openUrl;
    // Longest wait for the version document.
    int requestTimeoutMs = 10000;
};
NetHooks& netHooks();

// True when the host name resolves to at least one address. An empty name means the
// configured web host; with none configured, false. Takes about 1.5 s (three pauses).
bool ISCONNECTED(const QString& host = {});

// The published version: TVER when "C:\desenv.sys" exists; nothing when not
// connected, when no version address is configured (no request is made), when the
// request fails or the document holds no version.
std::optional<QString> VERSAOSITE();

// The value of the document's attribute con: the text after the first `con="` up to
// the next `" ger=`, or to the end when that does not follow. Nothing without `con="`.
std::optional<QString> publishedVersion(const QByteArray& document);

// The start-up's version check. Skipped when "C:\FTP.sys" exists. When a published
// version differs from TVER, asks whether to download the new one; Yes opens the
// updater address and ends the program (throws ProgramExit{0}).
void VERSIONCHECK();

} // namespace pemk::core
