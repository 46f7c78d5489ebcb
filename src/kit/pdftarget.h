#pragma once
// The PDF file the print dialog chose ("Print to File (PDF)"). The report
// then takes the graphic road, and the next graphic job that would open its
// page preview writes its pages to that file instead.
#include <QString>

namespace pemk::kit {

void setPdfTarget(const QString& file);  // empty: none
QString pdfTarget();

} // namespace pemk::kit
