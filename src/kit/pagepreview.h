#pragma once
// The page preview of graphic print jobs: a modal window with page navigation,
// zoom, printing (print dialog with a page range) and export to PDF. In a
// scripted run no window opens: the preview (or the print-out) is recorded
// with its title and page count and ends at once.
#include "kit/printer.h"

#include <QDialog>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace pemk::kit {

// A preview or print-out that a scripted run did not show.
struct PreviewRecord {
    QString title;
    int pages = 0;
    bool printed = false;  // true: sent to the printer without a preview
    std::vector<Page> content;
};

// Shows the job's pages, modal, with the title as the window caption.
void showPreview(const Printer& job, const QString& title);
// Sends the pages to the job's printer (default printer when none is named).
void printJob(const Printer& job);

// Replaces what showPreview/printJob do (nullptr: back to the default, which
// records in a scripted run and shows the Qt window otherwise).
using PreviewHandler = std::function<void(const Printer& job, const QString& title, bool preview)>;
void setPreviewHandler(PreviewHandler handler);

// Adds a preview or print-out to the recorded ones (the scripted back-end does).
void recordPreview(const Printer& job, const QString& title, bool printed);
// Previews and print-outs recorded by scripted runs, oldest first.
const std::vector<PreviewRecord>& recordedPreviews();
void clearRecordedPreviews();

class PagePreview : public QDialog {
public:
    PagePreview(const Printer& job, const QString& title, QWidget* parent = nullptr);

    int currentPage() const { return page_; }  // 0-based
    void showPage(int index);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);  // 1.0: the page at its size on a 96 dpi screen
    void printWithDialog();
    void exportPdf();

private:
    void render();

    const Printer& job_;
    int page_ = 0;
    double zoom_ = 1.0;
    QLabel* view_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QToolButton* first_ = nullptr;
    QToolButton* prev_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* last_ = nullptr;
};

} // namespace pemk::kit
