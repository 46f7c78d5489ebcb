#include "core/useraccess.h"

#include "base/codepage.h"
#include "core/app.h"
#include "core/tables.h"
#include "core/utilities.h"
#include "kit/backend.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "xbase/table.h"

#include <QDate>
#include <QTime>

#include <sodium.h>

#include <cstring>

namespace pemk::core {

namespace {

const QString kInfo = QStringLiteral("Informação");

TablePtr& userHandle()
{
    static TablePtr t;
    return t;
}
TablePtr& logHandle()
{
    static TablePtr t;
    return t;
}

xbase::Table* live(TablePtr& t)
{
    if (t && !t->isOpen())
        t.reset();
    return t.get();
}

// Opens a table of the data root shared; null when it is missing, unreadable or
// held exclusively by another process.
TablePtr openShared(const QString& file)
{
    const QString path = App::get().rootFile(file);
    if (!xbase::Table::exists(path.toStdString()))
        return nullptr;
    try {
        return USE(path.toStdString(), false);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void setIfPresent(xbase::Table& t, const char* field, const QString& value)
{
    if (t.fieldPos(field) > 0)
        setFieldText(t, field, value);
}

bool appendAccess(xbase::Table& ace, const QString& module, const QString& fontes, const QString& motivo)
{
    if (!appendRecord(ace))
        return false;
    setIfPresent(ace, "NOMUSU", App::get().USUARIO);
    if (ace.fieldPos("DATUSU") > 0)
        ace.setDate("DATUSU", QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString());
    setIfPresent(ace, "HORUSU", QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    setIfPresent(ace, "MODULO", module);
    if (!fontes.isEmpty())
        setIfPresent(ace, "FONTES", fontes);
    if (!motivo.isEmpty())
        setIfPresent(ace, "MOTIVO", motivo);
    ace.commit();
    ace.unlock();
    return true;
}

// Opens the log when needed, appends, closes it again when it opened it.
bool logAccess(const QString& module, const QString& fontes = {}, const QString& motivo = {})
{
    TablePtr& h = logHandle();
    const bool wasOpen = live(h) != nullptr;
    if (!wasOpen) {
        h = openShared(kAccessLog);
        if (!h)
            return false;
    }
    const bool ok = appendAccess(*h, module, fontes, motivo);
    if (!wasOpen)
        h.reset();
    return ok;
}

// The user table, opened when not open; null (with the message) when it cannot be.
xbase::Table* userTable(bool tell = true)
{
    TablePtr& h = userHandle();
    if (live(h))
        return h.get();
    h = openShared(kUserTable);
    if (!h && tell)
        kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInfo);
    return h.get();
}

// Finds a user by name on the table's first tag.
bool findUser(xbase::Table& usu, const QString& name)
{
    if (name.trimmed().isEmpty() || usu.tagCount() < 1)
        return false;
    usu.setOrder(1);
    QString key = name.trimmed();
    const auto tags = usu.tags();
    if (QString::fromStdString(tags.front().expr).contains(QStringLiteral("UPPER"), Qt::CaseInsensitive))
        key = key.toUpper();
    return usu.seek(base::toCp1252(key));
}

enum class Denial { Message, Quiet };

// The right check shared by PERMITIR, PERMITIR2 and PERMITIR3.
bool permit(const QString& field, Denial denial, bool blankUserMessage)
{
    xbase::Table* usu = userTable();
    if (!usu)
        return false;
    const QString user = App::get().USUARIO;
    if (blankUserMessage && user.trimmed().isEmpty()) {
        kit::MsgInfo(QStringLiteral("Usuário em branco"), kInfo);
        return false;
    }
    if (!findUser(*usu, user)) {
        kit::MsgInfo(QStringLiteral("Usuário não localizado:") + user, kInfo);
        return false;
    }
    const std::string f = field.trimmed().toUpper().toStdString();
    if (usu->fieldPos(f) > 0 && fieldText(*usu, f).trimmed().toUpper() == QStringLiteral("N")) {
        if (denial == Denial::Message) {
            kit::backend().tones({{100, 1}, {10, 1}});
            kit::MsgInfo(QStringLiteral("Acesso Negado"), kInfo);
        }
        return false;
    }
    return true;
}

} // namespace

xbase::Table* openUserTable() { return live(userHandle()); }
xbase::Table* openAccessLog() { return live(logHandle()); }

bool ACEMOD(const QString& module) { return logAccess(module); }

void ACEMOD2(const QString& module)
{
    if (xbase::Table* ace = live(logHandle()))
        appendAccess(*ace, module, {}, {});
}

bool ACEMOD3(const QString& module, const QString&, const QString&)
{
    QString reason;
    for (;;) {
        const std::optional<QString> typed = kit::MsgGet(QStringLiteral("Motivo da Exclusão"), QStringLiteral("Digite:"));
        reason = typed.value_or(QString()).trimmed();
        if (!reason.isEmpty())
            break;
        kit::MsgInfo(QStringLiteral("Motivo da Exclusão e necessário ser preenchido"), kInfo);
    }
    logAccess(module, QStringLiteral("EXCLUIR"), reason);
    return true;
}

bool ACEMOD4(const QString& module, const QString&, const QString&)
{
    logAccess(module, QStringLiteral("EXCLUIR"), QStringLiteral("Excluido Automatico"));
    return true;
}

bool PERMITIR(const QString& field)
{
    const bool ok = permit(field, Denial::Message, false);
    CLOSEALL();
    userHandle().reset();
    logHandle().reset();
    return ok;
}

bool PERMITIR2(const QString& field) { return permit(field, Denial::Message, true); }

bool PERMITIR3(const QString& field) { return permit(field, Denial::Quiet, true); }

QString PERMITIR5(const QString& field)
{
    xbase::Table* usu = userTable(false);
    if (!usu || !findUser(*usu, App::get().USUARIO))
        return QStringLiteral(" ");
    const std::string f = field.trimmed().toUpper().toStdString();
    if (usu->fieldPos(f) <= 0)
        return QStringLiteral(" ");
    const QString v = fieldText(*usu, f).trimmed().toUpper();
    if (v == QStringLiteral("N"))
        return QStringLiteral("1");
    if (v == QStringLiteral("S"))
        return QStringLiteral("2");
    if (v.isEmpty())
        return QStringLiteral("3");
    return QStringLiteral(" ");
}

bool userPasswordMatches(const QString& typed, const QString& stored)
{
    const QString s = stored.trimmed();
    if (s.startsWith(QStringLiteral("$argon2"))) {
        if (sodium_init() < 0)
            return false;
        const QByteArray record = s.toLatin1();
        const QByteArray pw = typed.trimmed().toUtf8();
        return crypto_pwhash_str_verify(record.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0;
    }
    const QByteArray a = CRYPT(typed.trimmed()).toUtf8();
    const QByteArray b = s.toUtf8();
    return !b.isEmpty() && a.size() == b.size() && sodium_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

bool AUTORIZAR(bool)
{
    int failures = 0;
    while (failures < 3) {
        QString name(20, u' '), password(20, u' ');
        kit::Dialog dlg(QStringLiteral("Nome e Senha do Usuário Para Autorizar"), 330, 130);
        dlg.say(15, 10, QStringLiteral("Usuário:"));
        dlg.get(15, 80, kit::bind(name), QStringLiteral("@!"), 150, 14).setName(QStringLiteral("usuario"));
        dlg.say(40, 10, QStringLiteral("Senha:"));
        dlg.password(40, 80, kit::bind(password), QString(), 150, 14).setName(QStringLiteral("senha"));
        dlg.okButton(80, 90);
        dlg.cancelButton(80, 170);
        if (dlg.exec() != kit::IdOk)
            return false;
        xbase::Table* usu = userTable();
        if (!usu)
            return false;
        bool known = findUser(*usu, name);
        if (known && usu->fieldPos("SENHA") > 0 && userPasswordMatches(password, fieldText(*usu, "SENHA"))) {
            const QString level = usu->fieldPos("NIVEL") > 0 ? fieldText(*usu, "NIVEL").trimmed() : QString();
            if (level > QStringLiteral("2")) {
                kit::MsgInfo(QStringLiteral("Usuário Não Pode Autorizar"), kInfo);
            } else {
                return true;
            }
        } else {
            kit::MsgInfo(name.trimmed() + QStringLiteral(", Identificação incorreta , tentar novamente."),
                         QStringLiteral("Informação de Erro"));
        }
        ++failures;
    }
    kit::MsgInfo(QStringLiteral("Número de Tentativas Excedidas"), kInfo);
    return false;
}

} // namespace pemk::core
