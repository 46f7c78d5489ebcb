#pragma once
// The PDF file the print dialog chose ("Print to File (PDF)"). The report
// then takes the graphic road, and the next graphic job that would open its
// page preview writes its pages to that file instead.
//
// A scripted print dialog's file sets both: the next text-road report copies
// its finished file there in place of its text preview (and a graphic job its
// pages as PDF); whichever writes the file clears both.
#include <QString>

namespace pemk::kit {

void setPdfTarget(const QString& file);  // empty: none
QString pdfTarget();

void setTextTarget(const QString& file);  // empty: none
QString textTarget();

} // namespace pemk::kit
