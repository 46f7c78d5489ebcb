#pragma once
// The opening and closing terms of a year's journal book: the opening term on
// page 000001 and the closing term on the book's last page, the control
// record's DIAPAGFN, which is also the book's page count (in figures and in
// words), on either output road.
#include <QString>
#include <QStringList>

namespace pemk::reports {

// The whole operation (menu "&I. Termo&s", bar text "Termos").
void RTERMOS1();

// A number in Portuguese words, in up to three lines (the first of at most 67
// characters, the later ones no longer than the first; each cut after a blank);
// every word is followed by one blank and the first letter is upper case.
// Only the integer part below 10^9 and the cents are read; a number whose
// integer part is 0 with cents gives no line at all. Negative numbers are read
// by their magnitude.
QStringList EXTENSO(double number);

} // namespace pemk::reports
