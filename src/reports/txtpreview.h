#pragma once
// The text preview: shows a finished text-road report file (the pages of the
// text printer stream, each ending with a form feed) one page at a time,
// pages through it, zooms, prints all or a chosen set of pages raw to a
// printer, and erases the report file when it closes.
//
//   prn.End();
//   reports::TXTPREVIEW(prn.fileName(), job.title, true, {}, job.printerName, &prn);
//
// The window is a kit dialog at the top left of the screen, sized from the
// window that calls it, with a menu bar ("&Arquivo", "&Páginas": the script's
// menu step picks its items). The scripted back-end drives it by the
// buttons' names ("Top", "Previous", "Next", "Bottom", "Zoom", "Printer",
// "Exit") or captions; its print dialog "Impressão" has the choice "Escolha",
// the fields "Cópias", "De", "Até", "Lista", the printer combo "Nome" and
// the buttons "&Ok" / "&Cancelar". Pages are printed through printSink().
#include <QPoint>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pemk::kit {
class Dialog;
class MenuItem;
class Say;
class Button;
} // namespace pemk::kit

namespace pemk::reports {

class TDosPrn;

// The module options.
struct TxtPreviewOptions {
    bool mdi = true;          // kept; every preview here is a modal window
    int maxWindows = 10;      // previews open at once
    int zoom = 2;             // 1: previews open zoomed
    bool menuTwice = false;   // kept; no effect
    bool spool = false;       // kept; pages always go raw through printSink()
};

// Replaces the options: mdi and menu when given, maxWindows and zoom when
// above 0, spool always (true when not given). Returns the options now.
TxtPreviewOptions SETMTXTPREVIEW(std::optional<bool> mdi = {}, int maxWindows = 0, int zoom = 0,
                                 std::optional<bool> menu = {}, std::optional<bool> spool = {});
const TxtPreviewOptions& txtPreviewOptions();
// Previews open now.
int openTxtPreviews();

// Printer control bytes as the preview reads byte codes: pieces separated by
// commas, a piece beginning with a letter taken as text, any other as the
// byte of its number; the first empty piece ends the list.
std::string previewCommand(const QString& codes);

// A free file name in the folder: the time of day in hundredths of a second
// and ".dbf", read again while a file of that name exists.
QString CTMPNAME(const QString& folder);
// The memo file extension of the tables the program writes (".FPT").
QString CMEMOEXT();

// The file's bytes cut into pages after each form-feed string (each page keeps
// its form feed); bytes after the last form feed belong to no page.
std::vector<std::string> splitPages(const std::string& bytes, const std::string& formFeed = "\x0C");

// Pieces of a text split at sep; a piece holding sub becomes its sub-pieces.
std::vector<QStringList> STR2ARR2(const QString& text, const QString& sep = QStringLiteral(","),
                                  const QString& sub = QStringLiteral("-"));

// The print dialog's choices.
enum class PrintChoice { All = 0, Current, Even, Odd, Range, List };

// The page numbers (1-based, in print order) a choice prints out of count
// pages; numbers beyond the last page print nothing.
std::vector<int> pagesToPrint(PrintChoice choice, int count, int current, int from, int to,
                              const QString& list);

// One font run of a page view.
struct ViewRun {
    int font = 1;  // 1 normal, 2 condensed, 3 normal zoomed, 4 condensed zoomed
    QString text;  // code page 850 shown as text, CR LF as "\n"
};
// Reads the runs of a formatted page string (as PrnToGTF builds it).
std::vector<ViewRun> gtfRuns(const std::string& gtf);

class TTxtPreview {
public:
    // Opens a preview of the file; nullptr (after its message) when the file
    // cannot be read or too many previews are open.
    static std::unique_ptr<TTxtPreview> New(const QString& textFile, bool modal = true,
                                            const QString& title = QStringLiteral("Previsão"),
                                            std::optional<bool> spool = {}, const QString& port = {},
                                            const TDosPrn* stream = nullptr);
    ~TTxtPreview();
    TTxtPreview(const TTxtPreview&) = delete;
    TTxtPreview& operator=(const TTxtPreview&) = delete;

    // Shows the window until it is closed; then the report file is erased.
    void Activate();
    // Closes the window.
    void End();

    // The window's menu bar: "&Arquivo" (print, exit) and "&Páginas" (first,
    // previous, next, last, zoom, unzoom); the unzoom item is disabled.
    void BuildMenu();
    kit::MenuItem* oMenuZoom = nullptr;
    kit::MenuItem* oMenuUnZoom = nullptr;

    void NextPage();
    void PrevPage();
    void TopPage();
    void BottomPage();
    void Zoom();
    // Keys of the page view (Qt key codes; ctrl for the Control key).
    void KeyDown(int key, bool ctrl = false);
    // The print dialog "Impressão".
    void Print();
    // Prints the chosen pages copies times to the printer in one job.
    void PrintPrv(PrintChoice choice, int from, int to, const QString& list, int copies = 1,
                  const QString& printer = {});
    // The items of the page view's pop-up menu (an item without action is a
    // separator), enabled as the page shown allows.
    struct MenuItem {
        QString caption;
        bool enabled = false;
        void (TTxtPreview::*action)() = nullptr;
    };
    std::vector<MenuItem> MenuFGet();
    // The formatted page string of a page's bytes (sets lZoom by its content).
    std::string PrnToGTF(const std::string& page);

    int pageCount() const { return int(pages_.size()); }
    int nPage = 1;
    bool lZoom = false;
    bool lExit = false;
    bool lSpool = true;
    QString cTitle;
    QString cTxtFile;
    QString cPort;  // the printer offered first (the one chosen for the report); empty: the default
    std::string cCompress, cNormal, cFormFeed;
    std::string cTextFmt;
    // The page label: "Página " + page + " / " + count.
    QString pageLabel() const;
    // The page shown, as plain text and as the view's rich text.
    QString pageText() const;
    QString pageHtml() const;
    const std::string& pageBytes(int page) const { return pages_.at(size_t(page - 1)); }
    kit::Dialog* dialog() const { return dlg_.get(); }

private:
    TTxtPreview() = default;
    bool BuildDbfTmp();
    void BuildBtnBar();
    void BuildFGet();
    void show(int page);
    void Destroy();
    void applyView();
    void showZoomState();
    QString defaultPrinter() const;

    std::vector<std::string> pages_;
    std::unique_ptr<kit::Dialog> dlg_;
    kit::Say* oPage_ = nullptr;
    kit::Say* oFGet_ = nullptr;
    kit::Button* oZoom_ = nullptr;
    bool counted_ = false;
    bool destroyed_ = false;
};

// Creates the preview and runs it; returns when it is closed. False when no
// preview could be opened. `port` is the printer its print dialog offers first (the
// report passes the printer chosen for the run); empty: the system's default printer.
bool TXTPREVIEW(const QString& textFile, const QString& title = QStringLiteral("Previsão"), bool modal = true,
                std::optional<bool> spool = {}, const QString& port = {}, const TDosPrn* stream = nullptr);

} // namespace pemk::reports
