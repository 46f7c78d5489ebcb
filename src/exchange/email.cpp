/*
 * Sends mail through SMTP from a dialog and keeps an address book of contacts and groups. Provider
 * rows combine a domain and host from the settings with fixed port and TLS tables. The user,
 * sender, chosen row and auto-save flag persist in a CP1252 text file read before and written
 * after the MAINEMAIL window. ContactBook holds four tables of one folder: Codigos keeps the last
 * contact and group codes in its single record, CabGrupo the groups, Contatos the addresses and
 * EGrupos the memberships. DESTINATARIOS expands "<<group>>" items and saves new addresses at send
 * time.
 */
#include "exchange/email.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "base/settings.h"
#include "core/app.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <algorithm>

namespace pemk::exchange {

namespace {

const QString kAtencao = QStringLiteral("Atenção");

// Ports and TLS of the provider rows, 1..11.
constexpr int kPorts[kMailProviders] = {25, 25, 465, 25, 25, 25, 465, 465, 25, 25, 25};
// Indexed by row - 1, like kPorts. mailServer asks for implicit TLS only where a row has this set
// and its port is 465.
constexpr bool kSsl[kMailProviders] = {true, false, true, false, false, false, true, true, false, false, false};

// The settings key of one provider row: row 3 and "host" give "mail/provider3/host".
QString settingKey(int row, const char* what)
{
    return QStringLiteral("mail/provider%1/%2").arg(row).arg(QLatin1String(what));
}

std::string rootPath(const QString& folder, const char* file)
{
    return core::tablePath(folder, QString::fromLatin1(file));
}

// A table of the book: created with its tags when missing; its index built when the
// table is there without one. Opened shared; null when another station holds it.
core::TablePtr openBookTable(const QString& folder, const char* file, const xbase::FieldList& fields,
                             const std::vector<std::pair<std::string, std::string>>& tags)
{
    const std::string path = rootPath(folder, file);
    const bool missing = !xbase::Table::exists(path);
    if (missing)
        xbase::Table::create(path, fields);
    // The index is built with the table held exclusively, so a station holding it open makes the
    // book fail to open. A table given no tags never gets an index; a table with tags gets one
    // when it is new or its index file is gone.
    if (!tags.empty() && (missing || !xbase::Table::exists(xbase::Table::indexPath(path)))) {
        auto r = xbase::Table::open(path, xbase::OpenMode::Exclusive);
        if (r.inUse())
            return nullptr;
        r.table->createTags(tags);
    }
    // The shared open the book keeps; null when it is refused.
    return core::USE(path, false);
}

// A ten-digit integer field holding a code.
xbase::FieldDef numberField(const char* name) { return {name, 'N', 10, 0, 0}; }

} // namespace

// ---- provider rows and the settings file ----

MailProvider mailProvider(int row)
{
    // A row outside 1..kMailProviders falls back to row 1 rather than reading past the port and
    // TLS tables.
    if (row < 1 || row > kMailProviders)
        row = 1;
    const base::Settings settings;
    MailProvider p;
    p.domain = settings.value(settingKey(row, "domain"));
    p.host = settings.value(settingKey(row, "host"));
    p.port = kPorts[row - 1];
    p.ssl = kSsl[row - 1];
    return p;
}

core::SmtpServer mailServer(const MailProvider& provider)
{
    core::SmtpServer s;
    s.host = provider.host.trimmed();
    s.port = provider.port;
    // A "host:port" setting overrides the row's port: "smtp.x:587" gives host "smtp.x" and port
    // 587. A colon at position 0, or a non-number after the last colon, leaves host and port as
    // the row gives them.
    const int colon = s.host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        bool ok = false;
        const int port = s.host.mid(colon + 1).toInt(&ok);
        if (ok) {
            s.port = port;
            s.host = s.host.left(colon);
        }
    }
    // Uses the row's port, not the one taken from the host, so a host override to 465 on a row of
    // port 25 gets no implicit TLS.
    s.implicitTls = provider.ssl && provider.port == 465;
    // The CA file is read from the settings on every call.
    s.caFile = base::Settings().value(QStringLiteral("mail/caFile"));
    return s;
}

MailSettings readMailSettings(const QString& path, const QString& firstDomain)
{
    MailSettings s;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return s;
    const QByteArray bytes = f.readAll();
    // The file is decoded from CP1252 as a whole before it is split into lines.
    QString text = base::fromCp1252(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    // Every occurrence of row 1's domain is cut from the text, so a user or sender saved with that
    // domain attached reads back as the bare name.
    if (!firstDomain.isEmpty())
        text.remove(firstDomain);
    QStringList lines;
    // Lines end in CR LF and each is cut to 250 characters. A file with fewer lines keeps
    // MailSettings' defaults for the missing ones, and an unreadable file returns the defaults
    // whole.
    for (const QString& l : text.split(QStringLiteral("\r\n")))
        lines << l.left(250);
    s.user = lines.value(0).trimmed();
    s.sender = lines.value(1).trimmed();
    if (lines.size() > 2) {
        // A row out of range, or text that is no number (toInt gives 0), becomes row 1.
        const int row = lines[2].trimmed().toInt();
        s.row = row >= 1 && row <= kMailProviders ? row : 1;
    }
    // Only a fourth line that is present and not empty decides auto-save; any trimmed text other
    // than "0" turns it on.
    if (lines.size() > 3 && !lines[3].isEmpty())
        s.autoSave = lines[3].trimmed() != QStringLiteral("0");
    return s;
}

bool writeMailSettings(const QString& path, const MailSettings& s)
{
    // QSaveFile writes aside and replaces the file only on commit, so a failed write leaves the
    // previous settings intact.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QString text = s.user + QStringLiteral("\r\n") + s.sender + QStringLiteral("\r\n") +
                         QString::number(s.row).rightJustified(10, QLatin1Char(' ')) + QStringLiteral("\r\n") +
                         (s.autoSave ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral("\r\n");
    f.write(QByteArray::fromStdString(base::toCp1252(text)));
    return f.commit();
}

// ---- the contact book ----

struct ContactBook::Tables {
    // Opened in this order by open(); each table is opened only when the one before it was.
    core::TablePtr codigos, cabGrupo, eGrupos, contatos;
};

ContactBook::ContactBook() = default;
ContactBook::~ContactBook() { close(); }

bool ContactBook::open(const QString& folder)
{
    // Reopening drops the previous tables first, so a failed open leaves the book closed and every
    // method then returns its empty result.
    close();
    auto t = std::make_unique<Tables>();
    t->codigos = openBookTable(folder, "Codigos.dbf", {numberField("CODG"), numberField("CODC")}, {});
    if (t->codigos) {
        t->codigos->setOrder(0);
        t->codigos->goTop();
        // An empty Codigos gets its single record with both counters at 0, from which nextCode
        // counts up.
        if (t->codigos->eof()) {
            if (!core::appendRecord(*t->codigos))
                return false;
            t->codigos->setNumber("CODG", 0);
            t->codigos->setNumber("CODC", 0);
            t->codigos->commit();
            t->codigos->unlock();
        }
    }
    t->cabGrupo = t->codigos ? openBookTable(folder, "CabGrupo.dbf", {numberField("CODG"), {"GRUPO", 'C', 20, 0, 0}},
                                             {{"GCabGru", "GRUPO"}})
                             : nullptr;
    t->eGrupos = t->cabGrupo ? openBookTable(folder, "EGrupos.dbf", {numberField("CODG"), numberField("CODC")}, {})
                             : nullptr;
    t->contatos = t->eGrupos ? openBookTable(folder, "Contatos.dbf", {numberField("CODC"), {"CONTATO", 'C', 100, 0, 0}},
                                             {{"CodCont", "CODC"}, {"cCont", "CONTATO"}})
                             : nullptr;
    if (!t->contatos)
        return false;
    // The default orders list groups and contacts alphabetically; code lookups switch Contatos to
    // CodCont and back.
    t->cabGrupo->setOrder(std::string_view("GCabGru"));
    t->contatos->setOrder(std::string_view("cCont"));
    t_ = std::move(t);
    return true;
}

void ContactBook::close() { t_.reset(); }

namespace {

// Lists in the table's current order, so contacts and groups come sorted by their text tags.
std::vector<ContactBook::Entry> listed(xbase::Table& t, const char* codeField, const char* textField)
{
    std::vector<ContactBook::Entry> out;
    for (t.goTop(); !t.eof(); t.skip())
        out.push_back({static_cast<long>(t.number(codeField)), core::fieldText(t, textField)});
    return out;
}

// The record whose text field is exactly `text`, on the table's text tag.
bool seekExact(xbase::Table& t, const char* field, const QString& text)
{
    // Keys are CP1252, like the stored fields, and an empty text finds nothing. The seek lands on
    // the first key starting with the text; the walk goes on while the stored text still starts
    // with it and succeeds only on an exact match, so seeking "ana" passes over "ana.b" and stops
    // at "anb".
    const std::string key = base::toCp1252(text);
    if (key.empty() || !t.seek(key))
        return false;
    for (; !t.eof(); t.skip()) {
        const std::string v = t.str(field);
        if (v == key)
            return true;
        if (v.compare(0, key.size(), key) != 0)
            break;
    }
    return false;
}

// Seeks on the table's current order, so the caller must have set the code tag first.
bool seekCode(xbase::Table& t, long code) { return t.seekNumber(static_cast<double>(code)); }

// Changes the current record after one lock attempt.
template <class F> bool changeLocked(xbase::Table& t, F&& change)
{
    // A single try: a record held by another station makes the change fail at once, without
    // waiting.
    if (!t.lockRecord())
        return false;
    change();
    t.commit();
    t.unlock();
    return true;
}

} // namespace

std::vector<ContactBook::Entry> ContactBook::contacts()
{
    return t_ ? listed(*t_->contatos, "CODC", "CONTATO") : std::vector<Entry>{};
}

std::vector<ContactBook::Entry> ContactBook::groups()
{
    return t_ ? listed(*t_->cabGrupo, "CODG", "GRUPO") : std::vector<Entry>{};
}

std::vector<ContactBook::Entry> ContactBook::members(long group)
{
    std::vector<Entry> out;
    if (!t_)
        return out;
    // Memberships are read by a full scan; each code is then looked up in Contatos, and codes
    // whose contact is gone are left out.
    xbase::Table& e = *t_->eGrupos;
    std::vector<long> codes;
    for (e.goTop(); !e.eof(); e.skip())
        if (static_cast<long>(e.number("CODG")) == group)
            codes.push_back(static_cast<long>(e.number("CODC")));
    for (long c : codes) {
        const QString address = NOMECONT(c);
        if (!address.isEmpty())
            out.push_back({c, address});
    }
    return out;
}

QString ContactBook::NOMECONT(long code)
{
    if (!t_)
        return {};
    xbase::Table& c = *t_->contatos;
    // Switches to the code tag for the seek, then restores the text tag that contacts() and
    // findContact rely on.
    c.setOrder(std::string_view("CodCont"));
    const QString out = seekCode(c, code) ? core::fieldText(c, "CONTATO") : QString();
    c.setOrder(std::string_view("cCont"));
    return out;
}

std::optional<long> ContactBook::findContact(const QString& address)
{
    // Addresses are stored trimmed and lower-case, so the lookup normalises its text the same way.
    if (t_ && seekExact(*t_->contatos, "CONTATO", address.trimmed().toLower()))
        return static_cast<long>(t_->contatos->number("CODC"));
    return std::nullopt;
}

std::optional<long> ContactBook::findGroup(const QString& name)
{
    if (t_ && seekExact(*t_->cabGrupo, "GRUPO", name.trimmed().toLower()))
        return static_cast<long>(t_->cabGrupo->number("CODG"));
    return std::nullopt;
}

// Dereferences t_ without a check, so callers test that the book is open first. The single Codigos
// record holds the last code given out for each field.
long ContactBook::nextCode(const char* field)
{
    xbase::Table& k = *t_->codigos;
    k.goTop();
    if (k.eof())
        return 0;
    // Another station takes its code in a moment: a few tries before giving up.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (k.lockRecord()) {
            // Re-reads the record under the lock, so a code another station wrote in the meantime
            // is counted: a stored 42 gives 43 even if 41 was read before.
            k.goTo(k.recNo());  // the record as it stands under the lock
            const long code = static_cast<long>(k.number(field)) + 1;
            k.setNumber(field, static_cast<double>(code));
            k.commit();
            k.unlock();
            return code;
        }
        QThread::msleep(100);
    }
    kit::MsgStop(QStringLiteral("Registro em Uso Na Rede"), kAtencao);
    // 0 means no code; the add methods treat it as failure.
    return 0;
}

long ContactBook::addContact(const QString& address)
{
    const QString text = address.trimmed().toLower();
    if (!t_ || text.isEmpty())
        return 0;
    const long code = nextCode("CODC");
    // A code already counted in Codigos whose append then fails is not given out again.
    if (code == 0 || !core::appendRecord(*t_->contatos))
        return 0;
    t_->contatos->setNumber("CODC", static_cast<double>(code));
    core::setFieldText(*t_->contatos, "CONTATO", text);
    t_->contatos->commit();
    t_->contatos->unlock();
    return code;
}

long ContactBook::addGroup(const QString& name)
{
    const QString text = name.trimmed().toLower();
    if (!t_ || text.isEmpty())
        return 0;
    const long code = nextCode("CODG");
    if (code == 0 || !core::appendRecord(*t_->cabGrupo))
        return 0;
    t_->cabGrupo->setNumber("CODG", static_cast<double>(code));
    core::setFieldText(*t_->cabGrupo, "GRUPO", text);
    t_->cabGrupo->commit();
    t_->cabGrupo->unlock();
    return code;
}

bool ContactBook::changeContact(long code, const QString& address)
{
    const QString text = address.trimmed().toLower();
    if (!t_ || text.isEmpty())
        return false;
    xbase::Table& c = *t_->contatos;
    c.setOrder(std::string_view("CodCont"));
    const bool ok = seekCode(c, code) && changeLocked(c, [&] { core::setFieldText(c, "CONTATO", text); });
    c.setOrder(std::string_view("cCont"));
    return ok;
}

bool ContactBook::changeGroup(long code, const QString& name)
{
    const QString text = name.trimmed().toLower();
    if (!t_ || text.isEmpty())
        return false;
    xbase::Table& g = *t_->cabGrupo;
    // Groups are found by a scan in GRUPO order, since CabGrupo has no code tag; the first record
    // with the code is the one changed.
    for (g.goTop(); !g.eof(); g.skip())
        if (static_cast<long>(g.number("CODG")) == code)
            return changeLocked(g, [&] { core::setFieldText(g, "GRUPO", text); });
    return false;
}

bool ContactBook::deleteContact(long code)
{
    if (!t_)
        return false;
    xbase::Table& c = *t_->contatos;
    c.setOrder(std::string_view("CodCont"));
    // Memberships are removed only once the contact itself is gone. A membership whose lock is
    // refused stays, and the result is still true.
    const bool ok = seekCode(c, code) && changeLocked(c, [&] { c.deleteRecord(); });
    c.setOrder(std::string_view("cCont"));
    if (!ok)
        return false;
    // Its memberships go with it.
    xbase::Table& e = *t_->eGrupos;
    for (e.goTop(); !e.eof(); e.skip())
        if (static_cast<long>(e.number("CODC")) == code)
            changeLocked(e, [&] { e.deleteRecord(); });
    return true;
}

bool ContactBook::deleteGroup(long code)
{
    if (!t_)
        return false;
    xbase::Table& g = *t_->cabGrupo;
    for (g.goTop(); !g.eof(); g.skip())
        if (static_cast<long>(g.number("CODG")) == code)
            return changeLocked(g, [&] { g.deleteRecord(); });
    return false;
}

bool ContactBook::addMember(long group, long contact)
{
    if (!t_ || group == 0 || contact == 0)
        return false;
    // A contact already listed in the group counts as done and is not added twice; code 0 for
    // either side is refused.
    for (const Entry& m : members(group))
        if (m.code == contact)
            return true;
    xbase::Table& e = *t_->eGrupos;
    if (!core::appendRecord(e))
        return false;
    e.setNumber("CODG", static_cast<double>(group));
    e.setNumber("CODC", static_cast<double>(contact));
    e.commit();
    e.unlock();
    return true;
}

bool ContactBook::removeMember(long group, long contact)
{
    if (!t_)
        return false;
    xbase::Table& e = *t_->eGrupos;
    bool removed = false;
    for (e.goTop(); !e.eof(); e.skip())
        if (static_cast<long>(e.number("CODG")) == group && static_cast<long>(e.number("CODC")) == contact)
            removed = changeLocked(e, [&] { e.deleteRecord(); }) || removed;
    return removed;
}

// ---- recipients ----

QString DESTINATARIOS(const QString& text, ContactBook& book, bool autoSave)
{
    QString t = text;
    // Commas, slashes, backslashes and semicolons all separate items, as do line breaks.
    for (QChar sep : {QLatin1Char(','), QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(';')})
        t.replace(sep, QLatin1Char('\n'));
    QString out;
    for (const QString& line : t.split(QLatin1Char('\n'))) {
        const QString item = line.trimmed();
        if (item.isEmpty())
            continue;
        // An item in "<<...>>" names a group: "<<sales>>" expands to each member's address. An
        // unknown name is reported and dropped, and "<<>>" gives an empty name that findGroup
        // never finds.
        if (item.startsWith(QStringLiteral("<<")) && item.endsWith(QStringLiteral(">>")) && item.size() >= 4) {
            const QString name = item.mid(2, item.size() - 4);
            const auto group = book.findGroup(name);
            if (!group) {
                kit::MsgInfo(QStringLiteral("Grupo \"") + name + QStringLiteral("\" não encontrado"), kAtencao);
                continue;
            }
            for (const ContactBook::Entry& m : book.members(*group))
                out += QLatin1Char(';') + m.text;
            continue;
        }
        out += QLatin1Char(';') + item;
        // Only plain addresses are saved, and only when not yet in the book; addContact stores
        // them lower-cased.
        if (autoSave && !book.findContact(item))
            book.addContact(item);
    }
    // Each item is preceded by ';', so a non-empty result starts with one; callers split with
    // empty parts skipped.
    return out;
}

// ---- screens ----

namespace {

// A list of the book's entries for a browse, keeping each row's code.
struct EntryList {
    kit::ListSource source;
    std::vector<long> codes;
    void fill(const std::vector<ContactBook::Entry>& entries)
    {
        source.rows().clear();
        codes.clear();
        for (const auto& e : entries) {
            source.rows().push_back({e.text});
            codes.push_back(e.code);
        }
        // Keeps the selection on the same row number, pulled back to the last row when the list
        // shrank: row 4 of five stays row 3 after a delete. An empty list gives -1.
        source.goTo(std::min(source.currentRow(), static_cast<int>(codes.size()) - 1));
    }
    long current() const
    {
        const int r = source.currentRow();
        // 0 stands for no selection; book codes start at 1 because nextCode counts up from 0.
        return r >= 0 && r < static_cast<int>(codes.size()) ? codes[r] : 0;
    }
    QString currentText() const { return current() ? source.cell(source.currentRow(), 0) : QString(); }
};

void styleList(kit::Browse& b)
{
    b.back = QColor(211, 211, 211);
    b.fore = QColor(0, 0, 0);
}

// "Novo Contato" / "Alterando ..." and "Novo Grupo" / "Alterando ...": the text typed.
std::optional<QString> askText(const QString& title, const QString& caption, const QString& initial, int width)
{
    // The edit field is padded to its width; the result is trimmed and lower-cased as the book
    // stores it, so an all-blank entry comes back empty.
    QString value = initial.leftJustified(width, QLatin1Char(' '));
    kit::Dialog dlg(title, 420, 110);
    dlg.say(15, 10, caption, 80, 14);
    dlg.get(15, 95, kit::bind(value, width), QString(), 300, 18);
    dlg.button(60, 120, QStringLiteral("&Salvar"), 70, 22, [&] { dlg.end(kit::IdOk); });
    kit::Button& quit = dlg.button(60, 200, QStringLiteral("&Desistir"), 70, 22, [&] { dlg.end(kit::IdCancel); });
    quit.cancel = true;
    if (dlg.exec() != kit::IdOk)
        return std::nullopt;
    return value.trimmed().toLower();
}

QString quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

} // namespace

void CONTATOS(ContactBook& book)
{
    EntryList contacts, groups, members;
    // The member list follows the group selected in the groups browse.
    const auto reloadMembers = [&] { members.fill(book.members(groups.current())); };
    contacts.fill(book.contacts());
    groups.fill(book.groups());
    reloadMembers();

    kit::Dialog dlg(QStringLiteral("Gerenciar Contatos"), 791, 484);
    dlg.background = QColor(211, 211, 211);
    kit::Browse& cb = dlg.browse(10, 10, 360, 400, contacts.source);
    cb.setName(QStringLiteral("CONTATOS"));
    cb.addColumn(QStringLiteral("CONTATOS"), 340);
    kit::Browse& gb = dlg.browse(10, 400, 370, 180, groups.source);
    gb.setName(QStringLiteral("GRUPOS"));
    gb.addColumn(QStringLiteral("GRUPOS"), 350);
    kit::Browse& mb = dlg.browse(230, 430, 340, 180, members.source);
    mb.setName(QStringLiteral("INTEGRANTES DO GRUPO"));
    mb.addColumn(QStringLiteral("INTEGRANTES DO GRUPO"), 320);
    for (kit::Browse* b : {&cb, &gb, &mb})
        styleList(*b);
    // After every action all three lists are reloaded from the tables, so changes made by other
    // stations show as well.
    const auto refresh = [&] {
        contacts.fill(book.contacts());
        groups.fill(book.groups());
        reloadMembers();
        for (kit::Browse* b : {&cb, &gb, &mb})
            b->refreshRows();
        dlg.refresh();
    };
    // Changing the selected group reloads only the members list.
    gb.onChange = [&] {
        reloadMembers();
        mb.refreshRows();
    };

    dlg.button(420, 10, QStringLiteral("&Novo"), 80, 24, [&] {
        if (const auto a = askText(QStringLiteral("Novo Contato"), QStringLiteral("Contato"), {}, 100); a && !a->isEmpty())
            book.addContact(*a);
        refresh();
    });
    dlg.button(420, 100, QStringLiteral("&Alterar"), 80, 24, [&] {
        const long code = contacts.current();
        if (!code)
            return;
        const auto a = askText(QStringLiteral("Alterando ") + quoted(contacts.currentText()), QStringLiteral("Contato"),
                               contacts.currentText(), 100);
        if (a && !a->isEmpty())
            book.changeContact(code, *a);
        refresh();
    });
    dlg.button(420, 190, QStringLiteral("&Excluir"), 80, 24, [&] {
        const long code = contacts.current();
        if (code && kit::MsgYesNo(QStringLiteral("Excluir o contato ") + quoted(contacts.currentText()) + QStringLiteral("?"),
                                  kAtencao))
            book.deleteContact(code);
        refresh();
    });
    dlg.button(195, 400, QStringLiteral("New"), 60, 24, [&] {
        if (const auto g = askText(QStringLiteral("Novo Grupo"), QStringLiteral("GRUPO"), {}, 20); g && !g->isEmpty())
            book.addGroup(*g);
        refresh();
    });
    dlg.button(195, 470, QStringLiteral("Alt"), 60, 24, [&] {
        const long code = groups.current();
        if (!code)
            return;
        const auto g = askText(QStringLiteral("Alterando ") + quoted(groups.currentText()), QStringLiteral("GRUPO"),
                               groups.currentText(), 20);
        if (g && !g->isEmpty())
            book.changeGroup(code, *g);
        refresh();
    });
    dlg.button(195, 540, QStringLiteral("Del"), 60, 24, [&] {
        const long code = groups.current();
        if (code && kit::MsgYesNo(QStringLiteral("Excluir o grupo ") + quoted(groups.currentText()) + QStringLiteral("?"),
                                  kAtencao))
            book.deleteGroup(code);
        refresh();
    });
    // Adds the selected contact to the selected group; both must be selected.
    dlg.button(280, 385, QStringLiteral(">"), 30, 24, [&] {
        if (!groups.current()) {
            kit::MsgInfo(QStringLiteral("Selecione um GRUPO"), kAtencao);
            return;
        }
        if (!contacts.current()) {
            kit::MsgInfo(QStringLiteral("Selecione um contato"), kAtencao);
            return;
        }
        book.addMember(groups.current(), contacts.current());
        refresh();
    });
    // Removes the selected member from the selected group, after a confirmation.
    dlg.button(320, 385, QStringLiteral("<"), 30, 24, [&] {
        if (!groups.current() || !members.current())
            return;
        if (kit::MsgYesNo(QStringLiteral("Remover o contato selecionado?"), kAtencao))
            book.removeMember(groups.current(), members.current());
        refresh();
    });
    kit::Button& quit = dlg.button(450, 690, QStringLiteral("Sai&r"), 80, 24, [&] { dlg.end(kit::IdCancel); });
    quit.cancel = true;
    dlg.exec();
}

namespace {

// The picked text appended to a recipient field, as the pickers write it.
void appendToField(QString& field, const QString& added)
{
    const QString t = field.trimmed();
    // The new text is joined to what the field holds with ';' and the result is padded with 100
    // spaces.
    field = t + (t.isEmpty() ? QString() : QStringLiteral(";")) + added + QString(100, QLatin1Char(' '));
}

bool BUSCACONT(QString& field, ContactBook& book)
{
    EntryList contacts;
    contacts.fill(book.contacts());
    kit::ListSource picks;
    kit::Dialog dlg(QStringLiteral("Contatos"), 620, 360);
    kit::Browse& cb = dlg.browse(10, 10, 270, 290, contacts.source);
    cb.setName(QStringLiteral("CONTATOS"));
    cb.addColumn(QStringLiteral("CONTATOS"), 250);
    kit::Browse& pb = dlg.browse(10, 340, 270, 290, picks);
    pb.setName(QStringLiteral("SELECIONADOS"));
    pb.addColumn(QStringLiteral("SELECIONADOS"), 250);
    styleList(cb);
    styleList(pb);
    // Each press adds the current contact as one row, so the same address may be picked more than
    // once.
    dlg.button(120, 290, QStringLiteral(">"), 40, 24, [&] {
        if (!contacts.current())
            return;
        picks.rows().push_back({contacts.currentText()});
        pb.refreshRows();
    });
    dlg.button(160, 290, QStringLiteral("<"), 40, 24, [&] {
        const int r = picks.currentRow();
        if (r < 0 || r >= picks.rowCount())
            return;
        // The selection stays on the same row number after the removal.
        picks.rows().erase(picks.rows().begin() + r);
        picks.goTo(r);
        pb.refreshRows();
    });
    dlg.button(315, 400, QStringLiteral("&OK"), 90, 24, [&] { dlg.end(kit::IdOk); });
    kit::Button& quit = dlg.button(315, 500, QStringLiteral("&Desistir"), 90, 24, [&] { dlg.end(kit::IdCancel); });
    quit.cancel = true;
    if (dlg.exec() != kit::IdOk)
        return false;
    QStringList addresses;
    for (const QStringList& row : picks.rows())
        addresses << row.value(0);
    appendToField(field, addresses.join(QLatin1Char(';')));
    return true;
}

bool BUSCAGRU(QString& field, ContactBook& book)
{
    EntryList groups;
    groups.fill(book.groups());
    kit::Dialog dlg(QStringLiteral("Grupos"), 320, 360);
    kit::Browse& gb = dlg.browse(10, 10, 290, 290, groups.source);
    gb.setName(QStringLiteral("GRUPOS"));
    gb.addColumn(QStringLiteral("GRUPOS"), 270);
    styleList(gb);
    dlg.button(315, 60, QStringLiteral("&OK"), 90, 24, [&] { dlg.end(kit::IdOk); });
    kit::Button& quit = dlg.button(315, 160, QStringLiteral("&Desistir"), 90, 24, [&] { dlg.end(kit::IdCancel); });
    quit.cancel = true;
    // OK with no group selected counts as a cancel and leaves the field unchanged.
    if (dlg.exec() != kit::IdOk || !groups.current())
        return false;
    // Written as "<<name>>", which DESTINATARIOS expands to the members' addresses when the
    // message is sent.
    appendToField(field, QStringLiteral("<<") + groups.currentText() + QStringLiteral(">>"));
    return true;
}

} // namespace

void INCLUI(QString& field, ContactBook& book)
{
    kit::Dialog dlg(QStringLiteral("Incluir contato"), 260, 130);
    kit::Radio& choice =
        dlg.radio(10, 20, {QStringLiteral("Inluir Contato"), QStringLiteral("Incluir Grupo")}, 0, 200, 50);
    // A cancelled picker leaves this dialog open, so the other choice can still be made.
    dlg.okButton(80, 40, [&] {
        const bool picked = choice.current() == 0 ? BUSCACONT(field, book) : BUSCAGRU(field, book);
        if (picked)
            dlg.end(kit::IdOk);
    });
    kit::Button& quit = dlg.button(80, 140, QStringLiteral("&Desistir"), 60, 20, [&] { dlg.end(kit::IdCancel); });
    quit.cancel = true;
    dlg.exec();
}

QByteArray recipientButtonPicture()
{
    // An 8 x 8, 24-bit picture: a dark outline of an envelope on white.
    QByteArray bmp;
    const auto le = [&](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    bmp.append("BM");
    // File size: 54 header bytes plus 192 pixel bytes (8 rows of 8 pixels at 3 bytes each; a row
    // of 24 bytes needs no padding to a multiple of 4).
    le(246, 4);
    le(0, 4);
    le(54, 4);
    le(40, 4);
    le(8, 4);
    le(8, 4);
    le(1, 2);
    le(24, 2);
    le(0, 4);
    // Image size in bytes, the same 192.
    le(192, 4);
    le(2835, 4);
    le(2835, 4);
    le(0, 4);
    le(0, 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int r = 7 - y;  // rows are stored bottom-up
            // Edge pixels are the top and bottom lines (r 1 and 6), the side columns, and two
            // diagonals over r 1..4 that meet in the middle as the flap; rows 0 and 7 stay white.
            const bool edge = r == 1 || r == 6 || x == 0 || x == 7 || (r >= 1 && r <= 4 && (x == r || x == 7 - r));
            const bool inside = r >= 1 && r <= 6;
            const char v = static_cast<char>(inside && edge ? 0x40 : 0xFF);
            bmp.append(v);
            bmp.append(v);
            bmp.append(v);
        }
    return bmp;
}

void MAINEMAIL()
{
    // The same folder holds the mail settings file, the contact book's tables and the button
    // picture.
    const QString root = core::App::get().TMAE;
    std::vector<MailProvider> providers;
    QStringList domains;
    for (int r = 1; r <= kMailProviders; ++r) {
        providers.push_back(mailProvider(r));
        domains << providers.back().domain;
    }
    const QString settingsPath = base::resolveCase(root + QStringLiteral("/dadosmail.dat"));
    // Row 1's domain is passed so it is stripped from the stored names.
    const MailSettings stored = readMailSettings(settingsPath, providers[0].domain);

    ContactBook book;
    // A book that cannot be opened ends the command before the window appears.
    if (!book.open(root)) {
        kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), QStringLiteral("Informação"));
        return;
    }
    const QString picture = base::resolveCase(root + QStringLiteral("/_loc"));
    // The button picture is written only when absent; a failed write just leaves the buttons
    // without it.
    if (!QFileInfo::exists(picture)) {
        QSaveFile f(picture);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(recipientButtonPicture());
            f.commit();
        }
    }

    // Fields are fixed-width strings padded with spaces to the width their Get binds; the stored
    // names are cut to 50.
    QString user = stored.user.leftJustified(50, QLatin1Char(' '), true);
    // The password is never saved and starts blank each time.
    QString password(64, QLatin1Char(' '));
    QString sender = stored.sender.leftJustified(50, QLatin1Char(' '), true);
    QString to(250, QLatin1Char(' ')), cc(250, QLatin1Char(' ')), bcc(250, QLatin1Char(' '));
    QString subject(100, QLatin1Char(' '));
    QString body(2000, QLatin1Char(' '));
    QString status;
    // The combo index is 0-based, while stored rows are 1-based.
    int row = stored.row - 1;
    bool autoSaveChoice = stored.autoSave;
    // The menu toggle changes only what is saved at close; recipients in this session follow the
    // value read at open.
    const bool autoSave = stored.autoSave;  // what the recipients follow while the window is open
    kit::ListSource attachments;

    kit::Dialog dlg(QStringLiteral("Envio de eMail"), 600, 630);
    kit::MenuItem& sistema = dlg.menu().submenu(QStringLiteral("&Sistema"));
    sistema.add(QStringLiteral("&Gerenciar Contatos"), [&] { CONTATOS(book); });
    sistema.add(QStringLiteral("&Salvar contatos automaticamente"), [&] { autoSaveChoice = !autoSaveChoice; });
    sistema.addSeparator();
    sistema.add(QStringLiteral("Sai&r"), [&] { dlg.end(kit::IdCancel); });

    dlg.say(10, 10, QStringLiteral("Usuário - Somente o Nome"), 200, 14);
    kit::Get& userGet = dlg.get(26, 10, kit::bind(user, 50), QString(), 330, 20);
    dlg.combo(26, 350, domains, &row, 230);
    dlg.say(52, 10, QStringLiteral("Senha"), 200, 14);
    dlg.password(68, 10, kit::bind(password, 64), QString(), 200, 20);
    dlg.say(94, 10, QStringLiteral("Remetente - Somente o Nome"), 200, 14);
    kit::Get& senderGet = dlg.get(110, 10, kit::bind(sender, 50), QString(), 330, 20);
    dlg.say(110, 350, [&] { return domains.value(row); }, 230, 20);
    // Leaving the user field copies a non-empty user into the sender field and reloads it,
    // overwriting whatever sender was there.
    userGet.valid = [&] {
        if (!user.trimmed().isEmpty()) {
            sender = user;
            senderGet.load();
        }
        return true;
    };

    struct Recipient {
        const char* caption;
        const char* name;
        QString* field;
    };
    const Recipient recipients[] = {{"Para", "PARA_ENDERECOS", &to}, {"CC", "CC_ENDERECOS", &cc}, {"CCO", "CCO_ENDERECOS", &bcc}};
    int top = 140;
    for (const Recipient& r : recipients) {
        kit::Get& g = dlg.get(top, 80, kit::bind(*r.field, 250), QString(), 500, 20);
        g.setName(QString::fromLatin1(r.name));
        // Captures this row's Get and field; after INCLUI writes the picks into the field, the Get
        // reloads it.
        kit::Button& b = dlg.button(top, 10, QString::fromLatin1(r.caption), 60, 22, [&dlg, &book, &g, field = r.field] {
            INCLUI(*field, book);
            g.load();
            dlg.refresh();
        });
        b.bitmap = picture;
        top += 28;
    }
    dlg.say(top + 4, 10, QStringLiteral("Assunto"), 70, 14);
    dlg.get(top, 80, kit::bind(subject, 100), QString(), 500, 20);
    top += 30;
    dlg.say(top, 10, QStringLiteral("Mensagem"), 70, 14);
    dlg.get(top + 16, 10, kit::bind(body, 2000), QString(), 570, 140);
    top += 166;
    dlg.say(top, 10, QStringLiteral("Anexos"), 70, 14);
    kit::Browse& files = dlg.browse(top + 16, 10, 490, 90, attachments);
    files.setName(QStringLiteral("ANEXOS"));
    files.addColumn(QStringLiteral("Anexos"), 470);
    dlg.button(top + 16, 510, QStringLiteral("ADD"), 70, 22, [&] {
        const auto chosen = kit::chooseFile(QStringLiteral("ADD Anexo"), QStringLiteral("*.*"));
        // Only an existing regular file is added, its path stored trimmed.
        if (chosen && !chosen->trimmed().isEmpty() && QFileInfo(chosen->trimmed()).isFile()) {
            attachments.rows().push_back({chosen->trimmed()});
            files.refreshRows();
        }
    });
    dlg.button(top + 44, 510, QStringLiteral("DEL"), 70, 22, [&] {
        const int r = attachments.currentRow();
        if (r >= 0 && r < attachments.rowCount()) {
            attachments.rows().erase(attachments.rows().begin() + r);
            attachments.goTo(r);
            files.refreshRows();
        }
    });
    top += 112;
    kit::Say& statusLine = dlg.say(top, 10, [&] { return status; }, 570, 16);
    statusLine.setName(QStringLiteral("STATUS"));

    const auto send = [&] {
        status = QStringLiteral("Aguarde...");
        dlg.refresh();
        const auto done = [&] {
            status.clear();
            dlg.refresh();
        };
        // Names and recipient lists are trimmed and lower-cased; the password is only trimmed.
        const QString u = user.trimmed().toLower(), s = sender.trimmed().toLower();
        const QString t = to.trimmed().toLower(), c = cc.trimmed().toLower(), b = bcc.trimmed().toLower();
        const QString pw = password.trimmed();
        // Password, sender and at least one of To, CC and BCC are required; the user is required
        // through the Confirma button's when.
        if (pw.isEmpty() || s.isEmpty() || (t.isEmpty() && c.isEmpty() && b.isEmpty())) {
            kit::MsgInfo(QStringLiteral("Preencha todos Campos"), kAtencao);
            return done();
        }
        // The combo index is clamped to 0..kMailProviders-1 before indexing providers.
        const MailProvider& p = providers[static_cast<size_t>(std::clamp(row, 0, kMailProviders - 1))];
        const core::SmtpServer server = mailServer(p);
        // A row with no domain or no host stops before any connection, with a message in the same
        // error layout and code -1.
        if (p.domain.isEmpty() || server.host.isEmpty()) {
            kit::MsgInfo(QStringLiteral("Não Foi possível Enviar o e-Mail!\r\nError: -1;\r\nSubC: 0;\r\nOSCode: 0;\r\n"
                                        "SubSystem: SMTP;\r\nMensaje: provedor sem servidor configurado"),
                         kAtencao);
            return done();
        }
        core::SmtpMessage m;
        // The sender is the typed name followed directly by the row's domain text, with nothing
        // put between them.
        m.from = s + p.domain;
        const auto split = [](const QString& list) { return list.split(QLatin1Char(';'), Qt::SkipEmptyParts); };
        // Group expansion and the saving of new addresses happen here, at send time, so a group
        // edited in this session goes out with its current members.
        m.to = split(DESTINATARIOS(t, book, autoSave));
        m.cc = split(DESTINATARIOS(c, book, autoSave));
        m.bcc = split(DESTINATARIOS(b, book, autoSave));
        m.subject = subject.trimmed();
        m.body = body.trimmed();
        for (const QStringList& r : attachments.rows())
            if (!r.value(0).trimmed().isEmpty())
                m.attachments << r.value(0).trimmed();
        // The login is the user name plus the row's domain. Only ok is tested, and the failure
        // message shows none of the result's detail.
        const core::SmtpResult result = core::sendMail(server, u + p.domain, pw, m);
        if (!result.ok) {
            kit::MsgInfo(QStringLiteral("Não Foi Possível enviar a mensagem"), kAtencao);
            return done();
        }
        kit::MsgInfo(QStringLiteral("Mensagem Enviada com Sucesso!"), QStringLiteral("Atençao"));
        done();
    };
    kit::Button& confirm = dlg.button(top + 24, 380, QStringLiteral("Confirma"), 95, 26, send);
    confirm.when = [&] { return !user.trimmed().isEmpty(); };
    kit::Button& quit = dlg.button(top + 24, 485, QStringLiteral("Sair"), 95, 26, [&] { dlg.end(kit::IdCancel); });
    quit.cancel = true;
    dlg.exec();

    // Written on close whether or not anything was sent: user and sender trimmed, the row 1-based,
    // and the menu's auto-save choice.
    writeMailSettings(settingsPath, {user.trimmed(), sender.trimmed(), row + 1, autoSaveChoice});
    book.close();
}

void registerEmailOperations()
{
    // Resets the App and sets the data root from the context before the window opens, closes all
    // tables after it, and always returns 0.
    kit::registerOperation(QStringLiteral("MAINEMAIL"), [](const kit::OperationContext& ctx) {
        core::App::reset();
        core::setDataRoot(ctx.root);
        MAINEMAIL();
        core::CLOSEALL();
        return 0;
    });
}

} // namespace pemk::exchange
