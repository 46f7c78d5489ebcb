#pragma once
// The e-mail composer "Envio de eMail" with its contact book.
//
// The composer sends one message with attachments through a webmail provider's SMTP
// server (core/smtp.h: TLS always, certificates verified). The eleven provider
// rows keep their ports and TLS kinds here; their mail domains and SMTP hosts are
// settings ("mail/providerN/domain", "mail/providerN/host", N = 1..11; a host may end
// in ":port" to reach the server on another port), and "mail/caFile" may name the
// certificates a server is checked against instead of the system's.
//
// The settings file "dadosmail.dat" (user, sender, provider row, automatic saving of
// contacts; never the password) and the contact book's tables ("Codigos", "CabGrupo",
// "EGrupos", "Contatos") lie in the data root. New contact and group codes are taken
// under the lock of the "Codigos" record.
#include "core/smtp.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::exchange {

inline constexpr int kMailProviders = 11;

// One provider row (1..11).
struct MailProvider {
    QString domain;   // "@..." appended to the typed user and sender names
    QString host;
    int port = 25;
    bool ssl = false;
};
MailProvider mailProvider(int row);
// The server to send through for a row: implicit TLS on port 465, STARTTLS otherwise.
core::SmtpServer mailServer(const MailProvider& provider);

// "dadosmail.dat".
struct MailSettings {
    QString user, sender;
    int row = 1;            // a stored row outside 1..11 gives 1
    bool autoSave = true;
};
// Reads the file, first removing every occurrence of firstDomain (row 1's domain).
MailSettings readMailSettings(const QString& path, const QString& firstDomain);
bool writeMailSettings(const QString& path, const MailSettings& s);

// The contact book's four tables, opened shared.
class ContactBook {
public:
    struct Entry {
        long code = 0;
        QString text;   // the address or the group name
        bool operator==(const Entry&) const = default;
    };

    ContactBook();
    ~ContactBook();
    // Creates the missing tables (and index files) in folder and opens them; false
    // (nothing open) when another station holds one of them exclusively.
    bool open(const QString& folder);
    void close();

    std::vector<Entry> contacts();            // in address order
    std::vector<Entry> groups();              // in name order
    std::vector<Entry> members(long group);   // member addresses; unknown contacts skipped
    std::optional<long> findContact(const QString& address);
    std::optional<long> findGroup(const QString& name);
    QString NOMECONT(long code);               // empty when no such contact

    // Each returns the new code, 0 when the text is empty or the code could not be taken.
    long addContact(const QString& address);
    long addGroup(const QString& name);
    bool changeContact(long code, const QString& address);
    bool changeGroup(long code, const QString& name);
    // A deleted contact leaves every group it belonged to.
    bool deleteContact(long code);
    bool deleteGroup(long code);
    bool addMember(long group, long contact);
    bool removeMember(long group, long contact);

private:
    long nextCode(const char* field);
    struct Tables;
    std::unique_ptr<Tables> t_;
};

// The recipients of one address field: items split at ",", "/", "\" and ";", empty
// ones ignored; "<<name>>" gives the group's members (an unknown group says so and
// adds nothing); other items are addresses, stored as new contacts when autoSave.
// The result begins with ";" before each address.
QString DESTINATARIOS(const QString& text, ContactBook& book, bool autoSave);

// The contact manager "Gerenciar Contatos".
void CONTATOS(ContactBook& book);
// The recipient picker for one field: contacts or a group appended to its text.
void INCLUI(QString& field, ContactBook& book);

// The composer window.
void MAINEMAIL();

// The 8 x 8 picture of the recipient buttons ("_loc"), written when missing.
QByteArray recipientButtonPicture();

// Driver operation MAINEMAIL, with the data root as TMAE.
void registerEmailOperations();

} // namespace pemk::exchange
