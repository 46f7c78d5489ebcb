#pragma once
// Small utility routines of the application core that no menu reaches: text
// extraction, the CPF and EAN check digits, truncation, accent removal, an amount
// in words, the range check of an interval's end, the earlier password scrambling
// and the machine's network address.
#include "base/money.h"

#include <QDate>
#include <QString>

namespace pemk::kit { class Control; }

namespace pemk::core {

// The text after the first `start` up to (not including) the next `end`; the rest of
// the text when `end` does not follow. Empty when `start` does not occur.
QString STREXTRACT(const QString& text, const QString& start, const QString& end);

// The CPF check digits (modulus 11, "." "/" "-" skipped). A wrong number shows
// "Cpf Inválido" (title "Validação").
bool CPF(const QString& text);

// False, with "Este campo não aceita quantidade negativa" (title "Erro"), for a
// negative number.
bool NEGATIV(double value);

// The number with the digits after the second decimal dropped (read from its text
// with four decimals).
double TRUNCAR(double value);

// The EAN check digit of a row of digits (weights 1 and 3 from the left).
QChar DIGEAN(const QString& digits);

// Accented letters (upper and lower case), "ª", "º", "°", the apostrophe, the grave
// and the acute accent replaced by plain letters or blanks.
QString TIRAACENTOS(const QString& text);
// The number of characters TIRAACENTOS replaces.
int accentReplacementCount();

// An amount in Portuguese words ("CENTO E DEZ REAIS E CINCO CENTAVOS"), in up to three
// lines of at most 78 characters broken at blanks.
struct AmountInWords {
    QString LINHA1, LINHA2, LINHA3;
};
// The lines of the last EXT call.
AmountInWords& extLines();
void EXT(base::Money amount);
// The whole text of EXT before it is broken into lines.
QString amountInWords(base::Money amount);

// Range checks of an interval's end. Dates: an empty end takes the start; both empty
// take today. Numbers: an end of 0 takes the start, or, with the start 0 too, the
// largest number of `width` digits. A start after the end shows "Chave final nao pode
// ser menor que chave inicial" (title "Atenção"), clears the end and gives false;
// otherwise the control's dialog is redrawn and the result is true.
bool C_CHFIM(QDate& start, QDate& end, kit::Control* control = nullptr);
bool C_CHFIM(double& start, double& end, int width, kit::Control* control = nullptr);

// "Atenção , Arquivo:" + alias + " Está Aberto em modo exclusivo , Aguarde !!"
// (title "Atenção usuário"). Always true.
bool MENDISP(const QString& alias);

// This machine's address on the network: its first IPv4 address that is not the
// loopback, else "127.0.0.1".
QString VERIP();

// The earlier stored form of user passwords: each output character comes from the
// input character and the running sum of the output so far (printable ASCII).
QString CRYPT(const QString& text);

} // namespace pemk::core
