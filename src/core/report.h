#pragma once
// The routines every report goes through: the printer choice that decides
// the output road (FUNCIMP), the wait dialog (GERAPREV), the standard page
// headers of the text road (CABE_MAT) and of the graphic road (CABE_JAT), the
// font size from the printer's resolution, the company logo of the listings
// and a few printer helpers.
//
// A report runs through the report frame (reports/reportrun.h), which asks for the printer
// (FUNCIMP), opens the wait dialog and hands the ReportJob to the chosen road; the roads
// write through the job (setOutput, CABE_MAT or CABE_JAT per page).
#include "core/app.h"
#include "kit/printer.h"

#include <QString>
#include <QTime>
#include <memory>
#include <optional>
#include <string>

namespace pemk::kit {
struct PrinterDescription;
struct ListingLayout;
} // namespace pemk::kit

namespace pemk::core {

// The stop message of a report whose output cannot be opened.
inline const QString kPrinterNotReady = QStringLiteral("Impressora não está pronta !!!");

// The text stream of the text road as the header routines use it.
class TextOutput {
public:
    virtual ~TextOutput();
    // Text at a character row and column (converted to the printer's code page).
    virtual void say(int row, int col, const QString& text) = 0;
    // Printer control bytes given as decimal byte codes ("27,64").
    virtual void command(const QString& codes) = 0;
    virtual QString normalCodes() const = 0;
    virtual QString compressCodes() const = 0;
};

// Any stream with Say, Command, cNormal and cCompress (the text printer stream).
template <class Stream>
class TextOutputOf final : public TextOutput {
public:
    explicit TextOutputOf(Stream& s) : s_(s) {}
    void say(int row, int col, const QString& text) override { s_.Say(row, col, text); }
    void command(const QString& codes) override { s_.Command(codes); }
    QString normalCodes() const override { return s_.cNormal; }
    QString compressCodes() const override { return s_.cCompress; }

private:
    Stream& s_;
};

// The output of a report run: the text stream of the text road or the kit's printer object
// of the graphic road.
struct ReportOutput {
    std::shared_ptr<TextOutput> text;
    kit::Printer* printer = nullptr;
};

// One report run as the report frame hands it to the report's roads: the open company,
// the system line, the run's title, the printer chosen in the printer dialog and its road;
// once a road has started, its output, the graphic road's header fonts and the printer's
// resolution with the font size it asks for. The header routines take it.
struct ReportJob {
    engine::Session session;
    QString system;                         // the system line of the page headers
    QString title;                          // the report's title in the page headers
    QString printerName;                    // the printer chosen
    bool textRoad = true;                   // the text road ("M"); false: the graphic road ("J")
    ReportOutput out;                       // the road's output
    kit::PrinterFont companyFont, headerFont;  // graphic headers: company line, other lines
    int dpi = 0;                            // horizontal resolution of the job's printer
    int ntam = 0;                           // the font size for that resolution
};

// The print dialog over the system's printers for a run of `session`'s company under
// `title`: the job of the chosen printer and its road; nothing when cancelled.
std::optional<ReportJob> FUNCIMP(const engine::Session& session, const QString& title);

// The job's output: a text stream (kept by reference: it must outlive its use) or the kit's
// printer object.
template <class Stream>
void setOutput(ReportJob& job, Stream& stream)
{
    job.out.text = std::make_shared<TextOutputOf<Stream>>(stream);
    job.out.printer = nullptr;
}
void setOutput(ReportJob& job, kit::Printer& printer);

// The header of a text-road page on the job's stream (rows 1 to 3; the stream is left in
// condensed pitch). False when the job has no text stream.
bool CABE_MAT(const ReportJob& job, int page);
// The header of a graphic-road page on the job's printer in its header fonts (headerFont stays
// selected). False when the job has no printer.
bool CABE_JAT(const ReportJob& job, int page);
// Sets the job's dpi and ntam from its printer (0 and the size for 0 without one).
void RESOLUCAO_IMPRESSORA(ReportJob& job);

// The road a printer takes: "M" (text) for a printer marked as a text printer
// in the settings, one whose resolution cannot be read, or one below 300 dpi;
// "J" (graphic) from 300 dpi up.
QString reportKindFor(const kit::PrinterDescription& printer);

// Opens the wait dialog "Gerando Previsão..." in ODLGPREV with the wait cursor.
void GERAPREV();
// Ends ODLGPREV and the wait cursor (the report calls it before its preview).
void ENDPREV();

// NTAM for a horizontal resolution: below 100: 18; 100-299: 7; 300-599: 18;
// 600-899: 36; from 900: 48.
int ntamForResolution(int dpi);

// Puts the company logo (the picture "logoEmp" of CBITMAPS, found without
// regard to case and extension) at the top-left of a listing, 2 by 2 cm.
// Nothing changes when there is no such picture.
void CABEBITMAPS(kit::ListingLayout& report);

// The file name of a journal printed to a text file, as written
// ("c:\tolvarin\Relatorio Tela " + five letters + ".txt"), for a clock time.
QString VVIDEO_NAME(const QTime& time);
// The same name for now, mapped to the local folder standing for drive C.
QString VVIDEO();

// ---- routines of the same family no report calls ----

// The trimmed text behind half the width less half its length in blanks.
QString PRNCENTRA(const QString& text, int width);
// Centres a text on 80 columns at a row: on the job's text stream (text road) or in the
// printer's character cells of its current font.
void CENTREL(const ReportJob& job, const QString& text, int row);
// A graphic header over 120 columns with the logo when present; returns the
// next free line (7).
int CABE_JAT1(const ReportJob& job, int page);
// Lines and a box on the job's printer, in centimetres.
void CMLINE(const ReportJob& job, double top, double left, double bottom);
void CMLINE2(const ReportJob& job, double top, double left, double bottom, double right);
void CMBOX(const ReportJob& job, double top, double left, double bottom, double right);
// The job's ntam: 28, 58 above 300 dpi, 132 above 900 (resolution of its printer).
void CHECKRESO(ReportJob& job);
// Printer control byte strings.
std::string CONDENSADO();
std::string DRAFTMODE();
std::string EXPANDIDO();
std::string SETPRNPAGE(int lines);

} // namespace pemk::core
