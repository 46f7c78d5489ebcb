#pragma once
// User rights, authorisation and the access log, on two tables another program of the
// office makes in the data root: the user table "usuarios" (alias "usu": the user's
// name on its first tag, a password field SENHA, a level field NIVEL and one field
// "S"/"N" per right) and the access log "acemod" (alias "ace": NOMUSU, DATUSU,
// HORUSU, MODULO, FONTES, MOTIVO). Where those tables are absent the routines fail
// with their messages; nothing here creates them.
#include <QString>

namespace pemk::xbase { class Table; }

namespace pemk::core {

// File names of the two tables in the data root.
inline const QString kUserTable = QStringLiteral("usuarios.dbf");
inline const QString kAccessLog = QStringLiteral("acemod.dbf");

// The tables as the routines left them open (null when closed).
xbase::Table* openUserTable();
xbase::Table* openAccessLog();

// Appends NOMUSU = USUARIO, DATUSU = today, HORUSU = the time, MODULO = module to the
// access log, opened shared when not open (and closed again afterwards); false when it
// cannot be opened or appended to.
bool ACEMOD(const QString& module);
// The same append on the log already open (nothing when it is not).
void ACEMOD2(const QString& module);
// Asks "Motivo da Exclusão" until a reason is typed, then appends with FONTES
// "EXCLUIR" and MOTIVO the reason. Always true.
bool ACEMOD3(const QString& module, const QString& = {}, const QString& = {});
// Appends with FONTES "EXCLUIR" and MOTIVO "Excluido Automatico". Always true.
bool ACEMOD4(const QString& module, const QString& = {}, const QString& = {});

// Whether USUARIO has the right `field`: opens "usuarios" when not open ("Arquivo está
// em uso em modo exclusivo" when it cannot), finds the user on its first tag ("Usuário
// não localizado:" and the name when absent); a right holding "N" sounds 100 Hz and
// 10 Hz, shows "Acesso Negado" and gives false. Closes every table.
bool PERMITIR(const QString& field);
// The same, keeping the table open; an empty user shows "Usuário em branco".
bool PERMITIR2(const QString& field);
// As PERMITIR2, without a message on a denial.
bool PERMITIR3(const QString& field);
// "1" for a right "N", "2" for "S", "3" for blank, " " when the user or the field is
// not found.
QString PERMITIR5(const QString& field);

// True when the typed password matches the stored one: an Argon2id hash record, or a
// value of the earlier scrambled form (CRYPT).
bool userPasswordMatches(const QString& typed, const QString& stored);

// "Nome e Senha do Usuário Para Autorizar": a user of level "2" or below with the right
// password authorises. Three failed tries show "Número de Tentativas Excedidas" and
// give false; Cancel gives false.
bool AUTORIZAR(bool flag = false);

} // namespace pemk::core
