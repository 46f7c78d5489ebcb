#pragma once
// The system's printers as the print dialog offers them: name, horizontal
// resolution (when it can be read) and whether the installation marks the
// printer as a text (matrix) printer (setting "printers/textPrinters",
// names separated by ";"). The Qt implementation asks QPrinterInfo and shows
// QPrintDialog; tests install fake printers and a fake dialog answer.
#include <QString>
#include <optional>
#include <vector>

namespace pemk::kit {

struct PrinterDescription {
    QString name;
    std::optional<int> horzDpi;  // nullopt: the resolution cannot be read
    bool textPrinter = false;
    bool isDefault = false;
};

class PrinterSystem {
public:
    virtual ~PrinterSystem();
    // Installed printers (textPrinter not yet applied).
    virtual std::vector<PrinterDescription> printers() = 0;
    // The print dialog: the chosen printer's name, nullopt when cancelled.
    virtual std::optional<QString> choosePrinter(const QString& title) = 0;
};

// The system in force: the Qt one unless another was installed.
PrinterSystem& printerSystem();
// Installs a system (nullptr: back to the Qt one). The caller keeps ownership.
void setPrinterSystem(PrinterSystem* system);

class ScopedPrinterSystem {
public:
    explicit ScopedPrinterSystem(PrinterSystem& s);
    ~ScopedPrinterSystem();
    ScopedPrinterSystem(const ScopedPrinterSystem&) = delete;
    ScopedPrinterSystem& operator=(const ScopedPrinterSystem&) = delete;

private:
    PrinterSystem* previous_;
};

// Installed printers with the text-printer mark of the settings applied.
std::vector<PrinterDescription> installedPrinters();
std::optional<PrinterDescription> findPrinter(const QString& name);
std::optional<PrinterDescription> defaultPrinter();

// Shows the print dialog; the chosen printer's description (with the
// text-printer mark), nullopt when the user cancelled.
std::optional<PrinterDescription> askPrinter(const QString& title = {});

// True when the settings name the printer (case-insensitive) in "printers/textPrinters".
bool markedAsTextPrinter(const QString& name);

// The road a printer takes: the text road for a printer marked as a text
// printer, one whose resolution cannot be read, or one below 300 dpi; the
// graphic road from 300 dpi up.
bool takesTextRoad(const PrinterDescription& printer);

// Fake printers for tests: a list and the answer of the print dialog.
class FakePrinterSystem : public PrinterSystem {
public:
    FakePrinterSystem() = default;
    explicit FakePrinterSystem(std::vector<PrinterDescription> list) : list_(std::move(list)) {}

    FakePrinterSystem& add(const QString& name, std::optional<int> horzDpi, bool isDefault = false);
    // The next dialogs choose this printer (its name need not be in the list).
    FakePrinterSystem& answer(const QString& name);
    FakePrinterSystem& answerCancel();
    // The next dialogs choose the PDF file (as "Print to File (PDF)" does).
    FakePrinterSystem& answerPdf(const QString& file);

    std::vector<PrinterDescription> printers() override { return list_; }
    std::optional<QString> choosePrinter(const QString& title) override;

    // Titles of the dialogs shown so far.
    const std::vector<QString>& dialogs() const { return dialogs_; }

private:
    std::vector<PrinterDescription> list_;
    std::optional<QString> answer_;
    QString pdf_;
    std::vector<QString> dialogs_;
};

// A fixed list of fake printers whose print dialog is the back-end's: in a
// scripted run the step `printer NAME ["FILE"]` picks one (the test driver
// installs it). A name outside the list is a script error. With a file, the
// report goes to that file in place of its preview: the text road's bytes, or
// the graphic road's pages as PDF (whichever road the report takes).
class ScriptedPrinterSystem : public PrinterSystem {
public:
    explicit ScriptedPrinterSystem(std::vector<PrinterDescription> list) : list_(std::move(list)) {}
    // "Matricial" (180 dpi, the default) and "Laser" (600 dpi).
    static std::vector<PrinterDescription> standardList();

    std::vector<PrinterDescription> printers() override { return list_; }
    std::optional<QString> choosePrinter(const QString& title) override;

private:
    std::vector<PrinterDescription> list_;
};

// The Qt implementation (QPrinterInfo, QPrintDialog).
// The default horizontal resolution in the printer options CUPS lists
// (`lpoptions -p NAME -l`): the starred value of the "Resolution" line
// ("*300dpi", "*120x72dpi"); nullopt when there is none.
std::optional<int> defaultResolutionFromOptions(const QString& options);

// The system's printers through Qt; a printer's resolution is read from its
// CUPS options where they give one (Qt reports the same high resolution for
// every CUPS printer), else from Qt.
class QtPrinterSystem : public PrinterSystem {
public:
    std::vector<PrinterDescription> printers() override;
    std::optional<QString> choosePrinter(const QString& title) override;
};

} // namespace pemk::kit
