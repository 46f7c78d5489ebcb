/*
 * Shows a printed report file in a preview window and prints chosen pages of it raw to a printer.
 * `TXTPREVIEW` is the entry point: when a scripted target is set, the file is moved there;
 * otherwise `New` reads the file, splits it into pages at the stream's form-feed code and builds
 * the window, and `Activate` runs the window until it closes. Each page is turned by `PrnToGTF`
 * into a formatted text, a font table header plus font-switch marks. `gtfRuns` parses that text
 * back into runs, which become HTML for the page view. The process-wide options and the count of
 * open previews are shared by every preview, and `Destroy` lowers the count and deletes the report
 * file.
 */
#include "reports/txtpreview.h"

#include "base/codepage.h"
#include "kit/backend.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/pageview.h"
#include "kit/pdftarget.h"
#include "kit/printerdevices.h"
#include "kit/scripted.h"
#include "reports/rawprint.h"
#include "reports/tdosprn.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QTime>

#include <functional>

namespace pemk::reports {

namespace {

// Process-wide preview options, created on first use, changed by SETMTXTPREVIEW and read by New
// for spool, zoom and the window limit.
TxtPreviewOptions& options()
{
    static TxtPreviewOptions o;
    return o;
}

// Previews now running: raised in Activate, lowered in Destroy; New refuses a new preview once it
// reaches maxWindows.
int& openCount()
{
    static int n = 0;
    return n;
}

// Played whenever a page move or a dialog value is refused.
void beep() { kit::backend().tones({kit::Tone{1000, 1}}); }

// Page label text and captions of the window.
const QString kPageWord = QStringLiteral("Página ");
const QString kFirst = QStringLiteral("&Primeira página");
const QString kPrevious = QStringLiteral("Página &anterior");
const QString kNext = QStringLiteral("Pró&xima página");
const QString kLast = QStringLiteral("Ú&ltima página");
const QString kZoom = QStringLiteral("&Zoom");
const QString kUnzoom = QStringLiteral("&Normal");
const QString kPrint = QStringLiteral("&Imprimir");
const QString kExit = QStringLiteral("&Sair");

// The smallest window the button bar fits in.
constexpr int kMinWidth = 680, kMinHeight = 200;

// kSep closes each field of the formatted text; kEnd closes each header section and the whole
// text.
constexpr char kSep = '\x05';
constexpr char kEnd = '\x07';

// The search resumes after the inserted text, so a replacement that contains from is not scanned
// again; an empty from returns at once, since it would otherwise match forever.
void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

// A font mark (0x0F, the font digit, kSep) followed by a colour field (0x10, the decimal colour,
// kSep); font 2, colour 0 gives "\x0F2\x05\x100\x05". The font must be a single digit.
std::string fontSwitch(int font, int colour)
{
    return std::string("\x0F") + char('0' + font) + kSep + '\x10' + std::to_string(colour) + kSep;
}

} // namespace

// Only given values override: an absent mdi or menu, or a maxWindows or zoom of zero or less,
// keeps the stored value; spool is always reset, to true when absent. Returns a copy of the
// result.
TxtPreviewOptions SETMTXTPREVIEW(std::optional<bool> mdi, int maxWindows, int zoom, std::optional<bool> menu,
                                 std::optional<bool> spool)
{
    auto& o = options();
    if (mdi)
        o.mdi = *mdi;
    if (maxWindows > 0)
        o.maxWindows = maxWindows;
    if (zoom > 0)
        o.zoom = zoom;
    if (menu)
        o.menuTwice = *menu;
    o.spool = spool.value_or(true);
    return o;
}

const TxtPreviewOptions& txtPreviewOptions() { return options(); }

int openTxtPreviews() { return openCount(); }

// Pieces starting with a letter are taken literally as Latin-1; the others go through
// TDosPrn::CodeBytes. The first empty piece ends the list, so an empty string, or everything after
// ",,", gives nothing.
std::string previewCommand(const QString& codes)
{
    std::string out;
    for (const QString& piece : codes.split(QLatin1Char(','))) {
        if (piece.isEmpty())
            break;
        if (piece.at(0).isLetter())
            out += piece.toLatin1().toStdString();
        else
            out += TDosPrn::CodeBytes(piece);
    }
    return out;
}

// The name is the time since midnight in hundredths of a second plus ".dbf": 13:00:00.50 gives
// 4680050.dbf. When that file exists, it waits 10 ms and tries again. No file is created. An empty
// folder gives a name in the current directory.
QString CTMPNAME(const QString& folder)
{
    QString dir = folder;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')) && !dir.endsWith(QLatin1Char('\\')))
        dir += QLatin1Char('/');
    for (;;) {
        // Seconds since midnight in hundredths: the seconds without their decimal point.
        const int hundredths = QTime::currentTime().msecsSinceStartOfDay() / 10;
        const QString name = dir + QString::number(hundredths) + QStringLiteral(".dbf");
        if (!QFileInfo::exists(name))
            return name;
        QThread::msleep(10);
    }
}

QString CMEMOEXT() { return QStringLiteral(".FPT"); }

// Each page keeps its own form feed at its end: "A\fB\f" gives "A\f" and "B\f". Bytes after the
// last form feed form no page, and an empty form feed gives no pages at all.
std::vector<std::string> splitPages(const std::string& bytes, const std::string& formFeed)
{
    std::vector<std::string> pages;
    if (formFeed.empty())
        return pages;
    size_t start = 0;
    for (size_t ff = bytes.find(formFeed); ff != std::string::npos; ff = bytes.find(formFeed, start)) {
        const size_t end = ff + formFeed.size();
        pages.push_back(bytes.substr(start, end - start));
        start = end;
    }
    return pages;
}

// Splits at sep, and each piece holding sub is split again at sub: "1,3-5" with "," and "-" gives
// ["1"], ["3","5"]. An empty sub leaves each piece whole.
std::vector<QStringList> STR2ARR2(const QString& text, const QString& sep, const QString& sub)
{
    std::vector<QStringList> out;
    for (const QString& piece : text.split(sep)) {
        if (!sub.isEmpty() && piece.contains(sub))
            out.push_back(piece.split(sub));
        else
            out.push_back(QStringList{piece});
    }
    return out;
}

// Every page outside 1..count is dropped by add. List order and duplicates are kept: with 10
// pages, "2,4-6,12,2" gives 2,4,5,6,2. Text that is not a number reads as 0 and is dropped, and a
// pair with b < a adds nothing.
std::vector<int> pagesToPrint(PrintChoice choice, int count, int current, int from, int to, const QString& list)
{
    std::vector<int> pages;
    auto add = [&](int p) {
        if (p >= 1 && p <= count)
            pages.push_back(p);
    };
    switch (choice) {
    case PrintChoice::All:
        for (int p = 1; p <= count; ++p)
            add(p);
        break;
    case PrintChoice::Current:
        add(current);
        break;
    case PrintChoice::Even:
        for (int p = 2; p <= count; p += 2)
            add(p);
        break;
    case PrintChoice::Odd:
        for (int p = 1; p <= count; p += 2)
            add(p);
        break;
    case PrintChoice::Range:
        // The range starts no lower than 1 and stops at to or the last page, whichever comes
        // first.
        for (int p = std::max(from, 1); p <= to && p <= count; ++p)
            add(p);
        break;
    case PrintChoice::List:
        for (const QStringList& e : STR2ARR2(list, QStringLiteral(","), QStringLiteral("-"))) {
            if (e.size() == 2) {
                const int a = e[0].trimmed().toInt(), b = e[1].trimmed().toInt();
                if (a > 0 && b > 0 && b >= a)
                    for (int p = a; p <= b && p <= count; ++p)
                        add(p);
            } else if (e.size() == 1) {
                add(e[0].trimmed().toInt());
            }
        }
        break;
    }
    return pages;
}

// Reads the text PrnToGTF builds back into runs of one font each. Colour fields are skipped. Text
// is converted from CP850 with CRLF turned into LF, and a new run starts at each font mark.
std::vector<ViewRun> gtfRuns(const std::string& gtf)
{
    std::vector<ViewRun> runs;
    // Skip the header: "GTF" ... 0x07, the font table ... 0x07, the paragraph mark 0x11 "0" 0x05.
    size_t pos = gtf.find(kEnd);
    pos = pos == std::string::npos ? gtf.size() : gtf.find(kEnd, pos + 1);
    pos = pos == std::string::npos ? gtf.size() : pos + 1;
    // After the second kEnd, the paragraph mark is skipped when present.
    if (gtf.compare(pos, 3, "\x11" "0\x05") == 0)
        pos += 3;
    ViewRun run;
    std::string text;
    auto flush = [&] {
        if (!text.empty()) {
            run.text = base::fromCp850(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            runs.push_back(run);
            text.clear();
        }
    };
    while (pos < gtf.size()) {
        const char c = gtf[pos];
        // A font mark needs its digit followed by kSep; a 0x0F byte in any other shape stays in
        // the text.
        if (c == '\x0F' && pos + 2 < gtf.size() && gtf[pos + 2] == kSep) {
            flush();
            run.font = gtf[pos + 1] - '0';
            pos += 3;
        } else if (c == '\x10') {
            const size_t end = gtf.find(kSep, pos);
            pos = end == std::string::npos ? gtf.size() : end + 1;
        } else if (c == kEnd && pos + 1 == gtf.size()) {
            ++pos;
        } else {
            text += c;
            ++pos;
        }
    }
    flush();
    return runs;
}

// ---- the preview ----

std::unique_ptr<TTxtPreview> TTxtPreview::New(const QString& textFile, bool modal, const QString& title,
                                              std::optional<bool> spool, const QString& port,
                                              const TDosPrn* stream)
{
    Q_UNUSED(modal);
    std::unique_ptr<TTxtPreview> p(new TTxtPreview);
    p->cTxtFile = textFile;
    p->cTitle = title.isEmpty() ? QStringLiteral("Previsão") : title;
    p->lSpool = spool.value_or(options().spool);
    p->cPort = port;
    p->lZoom = options().zoom == 1;
    // Without a stream, the codes "15", "18" and "12" are turned into bytes by previewCommand.
    p->cCompress = previewCommand(stream ? stream->cCompress : QStringLiteral("15"));
    p->cNormal = previewCommand(stream ? stream->cNormal : QStringLiteral("18"));
    p->cFormFeed = previewCommand(stream ? stream->cFormFeed : QStringLiteral("12"));

    // Checked before the file is read; on refusal, TXTPREVIEW deletes the report file.
    if (openCount() >= options().maxWindows) {
        kit::MsgStop(QStringLiteral("Não se podem abrir mais janelas de previsão."));
        return nullptr;
    }
    if (!p->BuildDbfTmp())
        return nullptr;

    // At the top left of the screen, as wide as the calling window less 10
    // pixels and as high as it less 5.
    int width = 900, height = 640;
    // A caller of 800x600 gives 790x595; the size never drops below kMinWidth by kMinHeight, so a
    // caller 500 wide still gives 680.
    if (const auto caller = kit::backend().frontWindowSize()) {
        width = std::max(kMinWidth, caller->width() - 10);
        height = std::max(kMinHeight, caller->height() - 5);
    }
    p->dlg_ = std::make_unique<kit::Dialog>(p->cTitle, width, height);
    p->dlg_->setPosition(0, 0);
    p->dlg_->screenSized = true;
    p->BuildMenu();
    p->BuildBtnBar();
    // With no pages, the text is a header with an empty body. PrnToGTF also sets lZoom from
    // whether the first page holds the compress code.
    p->cTextFmt = p->pages_.empty() ? p->PrnToGTF({}) : p->PrnToGTF(p->pages_.front());
    p->BuildFGet();
    p->showZoomState();
    p->nPage = 1;
    return p;
}

TTxtPreview::~TTxtPreview() { Destroy(); }

// The whole file is read at once and cut into pages; the wait dialog lives for the read and the
// split.
bool TTxtPreview::BuildDbfTmp()
{
    QFile f(cTxtFile);
    if (!f.open(QIODevice::ReadOnly)) {
        kit::MsgInfo(QStringLiteral("O Arquivo ") + cTxtFile + QStringLiteral(", não pode ser aberto."));
        return false;
    }
    kit::WaitDialog wait(kit::WaitDialogLook{QStringLiteral("Gerando Previsão..."),
                                             QStringLiteral("Gerando Previsão..."), QStringLiteral("PRINT"),
                                             QStringLiteral("Aguarde..."), false, 0, 0, {}, {}});
    const QByteArray all = f.readAll();
    pages_ = splitPages(std::string(all.constData(), size_t(all.size())), cFormFeed);
    return true;
}

// With page 3 of 10 shown, this gives "Página 3 / 10".
QString TTxtPreview::pageLabel() const
{
    return kPageWord + QString::number(nPage) + QStringLiteral(" / ") + QString::number(pageCount());
}

// The current page's text with every font and colour mark removed.
QString TTxtPreview::pageText() const
{
    QString out;
    for (const ViewRun& r : gtfRuns(cTextFmt))
        out += r.text;
    return out;
}

// Each run's font picks its pixel size: 1 gives 15, 2 gives 8, 3 gives 17 and 4 gives 10, and any
// other font uses the size of font 1. Text is HTML-escaped, so a '<' in the report shows as
// itself.
QString TTxtPreview::pageHtml() const
{
    // Courier cells: the widths of the four fonts (9, 5, 10, 6) as pixel sizes.
    static const int sizes[5] = {15, 15, 8, 17, 10};
    QString html = QStringLiteral("<pre style=\"font-family:'Courier New','Liberation Mono',monospace;\">");
    for (const ViewRun& r : gtfRuns(cTextFmt)) {
        const int size = sizes[(r.font >= 1 && r.font <= 4) ? r.font : 1];
        html += QStringLiteral("<span style=\"font-size:%1px;\">").arg(size) + r.text.toHtmlEscaped() +
                QStringLiteral("</span>");
    }
    return html + QStringLiteral("</pre>");
}

// A page that already starts with "GTF" and holds a kEnd is returned unchanged. Otherwise a header
// is built: "GTF", the version field, the four Courier fonts with four zero fields each, the
// paragraph mark and a switch to the normal font.
std::string TTxtPreview::PrnToGTF(const std::string& page)
{
    if (page.rfind("GTF", 0) == 0 && page.find(kEnd) != std::string::npos)
        return page;
    const int colour = kit::windowTextColour();
    // A page holding the compress code anywhere is shown in the larger pair: normal uses font 3
    // and condensed uses font 4, instead of fonts 1 and 2.
    const bool zoomed = !cCompress.empty() && page.find(cCompress) != std::string::npos;
    const bool changed = zoomed != lZoom;
    lZoom = zoomed;
    const int normal = zoomed ? 3 : 1;
    const int condensed = zoomed ? 4 : 2;

    std::string out = std::string("GTF") + kSep + '1' + kEnd;
    const struct {
        int h, w;
    } fonts[4] = {{17, 9}, {15, 5}, {15, 10}, {15, 6}};
    for (const auto& f : fonts) {
        out += std::string("Courier New") + kSep + std::to_string(f.h) + kSep + std::to_string(f.w) + kSep;
        for (int i = 0; i < 4; ++i)
            out += std::string("0") + kSep;
    }
    out += kEnd;
    out += std::string("\x11") + '0' + kSep;
    out += fontSwitch(normal, colour);

    // An empty code never matches, so a stream without one of the codes cannot stall the scan.
    auto at = [&](size_t pos, const std::string& what) {
        return !what.empty() && page.compare(pos, what.size(), what) == 0;
    };
    // Codes are tried as form feed, compress, then normal, so when one code is a prefix of another
    // the earlier one wins. Form feeds are dropped. For "AB", the compress code, then "C", the
    // text is font 3 "AB", then font 4 "C".
    for (size_t pos = 0; pos < page.size();) {
        if (at(pos, cFormFeed)) {
            pos += cFormFeed.size();
        } else if (at(pos, cCompress)) {
            out += fontSwitch(condensed, colour);
            pos += cCompress.size();
        } else if (at(pos, cNormal)) {
            out += fontSwitch(normal, colour);
            pos += cNormal.size();
        } else {
            out += page[pos++];
        }
    }
    out += kEnd;
    // Only when the zoom state really flipped are the button's caption and bitmap updated.
    if (changed)
        showZoomState();
    return out;
}

// Rebuilds the menu bar from scratch. Each item calls its member action, and its tooltip is the
// caption without '&'.
void TTxtPreview::BuildMenu()
{
    kit::MenuItem& bar = dlg_->menu();
    bar.items.clear();
    auto add = [this](kit::MenuItem& menu, const QString& caption, const char* bitmap, void (TTxtPreview::*action)()) {
        kit::MenuItem& item = menu.add(caption, [this, action] { (this->*action)(); },
                                       QString(caption).remove(QLatin1Char('&')));
        item.bitmap = QString::fromLatin1(bitmap);
        return &item;
    };
    kit::MenuItem& file = bar.submenu(QStringLiteral("&Arquivo"));
    add(file, kPrint, "Printer", &TTxtPreview::Print);
    file.addSeparator();
    add(file, kExit, "Exit", &TTxtPreview::End);
    kit::MenuItem& pages = bar.submenu(QStringLiteral("&Páginas"));
    add(pages, kFirst, "Top", &TTxtPreview::TopPage);
    add(pages, kPrevious, "Previous", &TTxtPreview::PrevPage);
    add(pages, kNext, "Next", &TTxtPreview::NextPage);
    add(pages, kLast, "Bottom", &TTxtPreview::BottomPage);
    pages.addSeparator();
    oMenuZoom = add(pages, kZoom, "", &TTxtPreview::Zoom);
    // Both zoom items call Zoom, which toggles; the pointers are kept so the items can be reached
    // later.
    oMenuUnZoom = add(pages, kUnzoom, "", &TTxtPreview::Zoom);
    // As built: zoom enabled, unzoom disabled.
    oMenuUnZoom->when = [] { return false; };
}

// Seven buttons, 62x26, in row 2, at the given columns. Each name also serves as its bitmap, and
// its tooltip is the caption without '&'.
void TTxtPreview::BuildBtnBar()
{
    kit::Dialog& d = *dlg_;
    struct Def {
        const char* name;
        QString caption;
        int col;
        void (TTxtPreview::*action)();
    };
    const Def defs[] = {
        {"Top", kFirst, 0, &TTxtPreview::TopPage},
        {"Previous", kPrevious, 64, &TTxtPreview::PrevPage},
        {"Next", kNext, 128, &TTxtPreview::NextPage},
        {"Bottom", kLast, 192, &TTxtPreview::BottomPage},
        {"Zoom", kZoom, 268, &TTxtPreview::Zoom},
        {"Printer", kPrint, 344, &TTxtPreview::Print},
        {"Exit", kExit, 420, &TTxtPreview::End},
    };
    for (const Def& def : defs) {
        auto action = def.action;
        kit::Button& b = d.button(2, def.col, def.caption, 62, 26, [this, action] { (this->*action)(); });
        b.setName(QString::fromUtf8(def.name));
        b.bitmap = b.name();
        b.setTooltip(QString(b.caption()).remove(QLatin1Char('&')));
        const QString name = b.name();
        // Same enable rules as MenuFGet: back buttons only past page 1, forward buttons only
        // before the last page, and never for a single page.
        if (name == QStringLiteral("Top") || name == QStringLiteral("Previous"))
            b.when = [this] { return pageCount() > 1 && nPage > 1; };
        else if (name == QStringLiteral("Next") || name == QStringLiteral("Bottom"))
            b.when = [this] { return pageCount() > 1 && nPage < pageCount(); };
        else if (name == QStringLiteral("Zoom"))
            oZoom_ = &b;
    }
    oPage_ = &d.say(9, 500, pageLabel(), 160, 15);
    oPage_->setName(QStringLiteral("Página"));
    // The label is recomputed from nPage on every refresh.
    oPage_->source = [this] { return pageLabel(); };
}

void TTxtPreview::BuildFGet()
{
    // Under the bar, filling the window less 13 pixels of its width.
    oFGet_ = &dlg_->say(32, 0, QString(), dlg_->width() - 13, dlg_->height() - 32);
    oFGet_->setName(QStringLiteral("Texto"));
    // The page is rendered again from cTextFmt on every refresh, so changing cTextFmt and
    // refreshing is enough to update it.
    oFGet_->source = [this] { return pageHtml(); };
}

// Refreshes only while the dialog runs; before exec there is nothing to redraw.
void TTxtPreview::applyView()
{
    if (dlg_ && dlg_->isRunning())
        dlg_->refresh();
}

void TTxtPreview::Activate()
{
    if (!dlg_ || destroyed_)
        return;
    // Counted only here, so a preview that never reaches Activate does not lower the count in
    // Destroy.
    ++openCount();
    counted_ = true;
    // The page view hooks are installed on the text area only once the dialog is up.
    dlg_->onInit = [this] {
        kit::PageViewHooks hooks;
        hooks.doubleClick = [this] { Zoom(); };
        // The menu opens 60 pixels above the click.
        hooks.popupRaise = 60;
        // Built anew at each opening from MenuFGet, so the enabled states follow the current page.
        // Entries without an action become separators with no caption.
        hooks.popup = [this] {
            std::vector<kit::PageViewHooks::PopupItem> items;
            for (const MenuItem& item : MenuFGet()) {
                const auto action = item.action;
                items.push_back({action ? item.caption : QString(), item.enabled,
                                 action ? std::function<void()>([this, action] { (this->*action)(); })
                                        : std::function<void()>()});
            }
            return items;
        };
        hooks.keys = {{Qt::Key_Home, false}, {Qt::Key_End, false}, {Qt::Key_PageUp, false},
                      {Qt::Key_PageDown, false}, {Qt::Key_Z, true}, {Qt::Key_I, true}, {Qt::Key_P, true}};
        hooks.key = [this](int key, bool ctrl) { KeyDown(key, ctrl); };
        kit::backend().makePageView(*oFGet_, std::move(hooks));
        applyView();
    };
    // Blocks until End or the window closes, and only then does Destroy run.
    dlg_->exec();
    Destroy();
}

void TTxtPreview::End()
{
    if (dlg_ && dlg_->isRunning())
        dlg_->end(kit::IdCancel);
}

// Runs at most once, and only after Activate. The destructor calls it too, so a later call does
// nothing. It deletes the report file as well.
void TTxtPreview::Destroy()
{
    if (destroyed_ || !counted_)
        return;
    destroyed_ = true;
    lExit = true;
    --openCount();
    QFile::remove(cTxtFile);
}

// page is 1-based. pages_.at throws outside the page list, so callers check the bounds first.
// Reformatting also resets lZoom to the page's own state.
void TTxtPreview::show(int page)
{
    nPage = page;
    cTextFmt = PrnToGTF(pages_.at(size_t(page - 1)));
    if (dlg_) {
        dlg_->refresh();
        applyView();
    }
}

void TTxtPreview::NextPage()
{
    // With no pages, nPage 1 >= 0 holds, so this beeps as well.
    if (nPage >= pageCount())
        return beep();
    show(nPage + 1);
}

void TTxtPreview::PrevPage()
{
    if (nPage <= 1 || pageCount() == 0)
        return beep();
    show(nPage - 1);
}

void TTxtPreview::TopPage()
{
    if (nPage <= 1 || pageCount() == 0)
        return beep();
    show(1);
}

void TTxtPreview::BottomPage()
{
    if (nPage >= pageCount())
        return beep();
    show(pageCount());
}

// Zooming swaps the font digits in the already formatted text, with no re-reading of the page: on,
// fonts 1 and 2 become 3 and 4, so "\x0F1\x05" becomes "\x0F3\x05"; off, they go back. Header font
// entries carry no 0x0F and stay as they are.
void TTxtPreview::Zoom()
{
    lZoom = !lZoom;
    const char from[2] = {lZoom ? '1' : '3', lZoom ? '2' : '4'};
    const char to[2] = {lZoom ? '3' : '1', lZoom ? '4' : '2'};
    for (int i = 0; i < 2; ++i)
        replaceAll(cTextFmt, std::string("\x0F") + from[i] + kSep, std::string("\x0F") + to[i] + kSep);
    showZoomState();
    if (dlg_) {
        dlg_->refresh();
        applyView();
    }
}

void TTxtPreview::showZoomState()
{
    if (!oZoom_)
        return;
    oZoom_->setCaption(lZoom ? kUnzoom : kZoom);
    oZoom_->bitmap = lZoom ? QStringLiteral("Unzoom") : QStringLiteral("Zoom");
}

// Gives the popup's entries with their current enabled states; entries with a null action are
// separators.
std::vector<TTxtPreview::MenuItem> TTxtPreview::MenuFGet()
{
    const bool back = pageCount() > 1 && nPage > 1;
    const bool forward = pageCount() > 1 && nPage < pageCount();
    return {
        {kFirst, back, &TTxtPreview::TopPage},
        {kPrevious, back, &TTxtPreview::PrevPage},
        {kNext, forward, &TTxtPreview::NextPage},
        {kLast, forward, &TTxtPreview::BottomPage},
        {QString(), false, nullptr},
        {lZoom ? kUnzoom : kZoom, true, &TTxtPreview::Zoom},
        {kPrint, true, &TTxtPreview::Print},
        {QString(), false, nullptr},
        {kExit, true, &TTxtPreview::End},
    };
}

void TTxtPreview::KeyDown(int key, bool ctrl)
{
    // Ctrl combinations act in any zoom state and consume the key.
    if (ctrl) {
        if (key == Qt::Key_I || key == Qt::Key_P)
            Print();
        else if (key == Qt::Key_Z)
            Zoom();
        return;
    }
    if (key == Qt::Key_Escape) {
        End();
        return;
    }
    // While zoomed, page keys do nothing.
    if (lZoom)
        return;
    switch (key) {
    case Qt::Key_Home: TopPage(); break;
    case Qt::Key_End: BottomPage(); break;
    case Qt::Key_PageUp: PrevPage(); break;
    case Qt::Key_PageDown: NextPage(); break;
    default: break;
    }
}

// A non-blank port wins (trimmed), then the system default printer, else an empty name.
QString TTxtPreview::defaultPrinter() const
{
    if (!cPort.trimmed().isEmpty())
        return cPort.trimmed();
    if (auto d = kit::defaultPrinter())
        return d->name;
    return {};
}

void TTxtPreview::Print()
{
    const int count = pageCount();
    QStringList printers;
    for (const auto& p : kit::installedPrinters())
        printers << p.name;
    // The default printer is put first when the system list lacks it, and it is the one chosen at
    // the start.
    const QString first = defaultPrinter();
    if (!first.isEmpty() && !printers.contains(first))
        printers.prepend(first);
    if (printers.isEmpty()) {
        // Nothing to print on: say so rather than offer an empty list.
        kit::MsgStop(QStringLiteral("Nenhuma impressora disponível.\nInstale uma impressora no sistema para imprimir."));
        return;
    }

    int copies = 1, from = 1, to = count;
    // Thirty blanks, the width of its field; a blank list prints nothing, since each blank piece
    // reads as 0.
    QString list(30, QLatin1Char(' '));
    kit::Dialog d(QStringLiteral("Impressão"), 380, 290);
    d.group(4, 6, 368, 76, QStringLiteral("Impressora"));
    d.say(20, 14, QStringLiteral("Nome :"), 50);
    kit::Combo& name = d.combo(18, 70, printers, std::max(0, int(printers.indexOf(first))), 290);
    name.setName(QStringLiteral("Nome"));
    d.say(40, 14, QStringLiteral("Tipo :"), 50);
    d.say(40, 70, QStringLiteral("Texto (raw)"), 290);
    d.say(58, 14, QStringLiteral("Local :"), 50);
    kit::Say& local = d.say(58, 70, QString(), 290);
    local.source = [&name] { return name.currentText(); };

    kit::Radio& choice =
        d.radio(90, 14,
                {QStringLiteral("&Tudo"), QStringLiteral("&Página atual"), QStringLiteral("Páginas pa&res"),
                 QStringLiteral("Páginas imp&ares"), QStringLiteral("&Da página"), QStringLiteral("Pág&inas")},
                0, 150, 120);
    choice.setName(QStringLiteral("Escolha"));
    // Page choices can be changed only with more than one page; otherwise All stays selected.
    choice.when = [count] { return count > 1; };
    choice.onChange = [&d](int) { d.refresh(); };

    d.say(214, 14, QStringLiteral("Número de Cópias :"), 130);
    kit::Get& nCopies = d.get(212, 150, kit::bind(copies, 3), QStringLiteral("999"), 50);
    nCopies.setName(QStringLiteral("Cópias"));
    // Copies must be 1..999. With 5 pages, From must be 1..To and To must be From..5, so 2 to 7 is
    // refused with a beep.
    nCopies.valid = [&] {
        const bool ok = copies >= 1 && copies <= 999;
        if (!ok)
            beep();
        return ok;
    };

    kit::Get& fromGet = d.get(160, 180, kit::bind(from, 5), QStringLiteral("@K 99999"), 60);
    fromGet.setName(QStringLiteral("De"));
    fromGet.when = [&choice] { return choice.current() == int(PrintChoice::Range); };
    fromGet.valid = [&] {
        const bool ok = from >= 1 && from <= to;
        if (!ok)
            beep();
        return ok;
    };
    d.say(162, 246, QStringLiteral("a"), 12);
    kit::Get& toGet = d.get(160, 262, kit::bind(to, 5), QStringLiteral("@K 99999"), 60);
    toGet.setName(QStringLiteral("Até"));
    toGet.when = [&choice] { return choice.current() == int(PrintChoice::Range); };
    toGet.valid = [&] {
        const bool ok = to >= from && to <= count;
        if (!ok)
            beep();
        return ok;
    };
    kit::Get& listGet = d.get(182, 180, kit::bind(list, 30), QStringLiteral("@!"), 190);
    listGet.setName(QStringLiteral("Lista"));
    listGet.when = [&choice] { return choice.current() == int(PrintChoice::List); };

    // The radio position is cast to PrintChoice, so the options follow that enum's order. The
    // locals bound by reference live until exec returns.
    d.okButton(250, 110, [&] {
        PrintPrv(PrintChoice(choice.current()), from, to, list, copies, name.currentText());
        d.end(kit::IdOk);
    });
    kit::Button& cancel = d.button(250, 200, QStringLiteral("&Cancelar"), 60, 20, [&d] { d.end(kit::IdCancel); });
    cancel.cancel = true;
    cancel.bitmap = QStringLiteral("RES_CANCELA");
    d.exec();
    // Redraws the preview after the print dialog closes.
    if (dlg_)
        dlg_->refresh();
}

void TTxtPreview::PrintPrv(PrintChoice choice, int from, int to, const QString& list, int copies,
                           const QString& printer)
{
    std::string job;
    // Copies are collated: 2 copies of pages 1 and 2 send 1, 2, 1, 2. The raw page bytes go out
    // with their printer codes and form feeds.
    const auto pages = pagesToPrint(choice, pageCount(), nPage, from, to, list);
    for (int copy = 0; copy < std::max(1, copies); ++copy)
        for (int p : pages)
            job += pages_[size_t(p - 1)];
    // When no page was picked, nothing is sent.
    if (job.empty())
        return;
    printSink().send(job, printer.isEmpty() ? defaultPrinter() : printer);
}

namespace {

// The finished report file put in the target's place: renamed when both are on one file
// system, else copied piece by piece (the report is never read whole into memory). The
// report file goes either way.
bool moveReportFile(const QString& textFile, const QString& target)
{
    // The target is removed first, so the rename is not refused because it exists.
    QFile::remove(target);
    if (QFile::rename(textFile, target)) {
        // The working file was private to this run; the target is an ordinary file.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                          QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        return true;
    }
    // Copied in 1 MiB pieces through QSaveFile, so the target is replaced only when commit
    // succeeds. An empty read before the end counts as a failure.
    QFile in(textFile);
    QSaveFile out(target);
    bool written = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
    QByteArray piece;
    while (written && !in.atEnd()) {
        piece = in.read(qint64(1) << 20);
        written = !piece.isEmpty() && out.write(piece) == piece.size();
    }
    written = written && in.error() == QFileDevice::NoError && out.commit();
    in.close();
    QFile::remove(textFile);
    return written;
}

} // namespace

bool TXTPREVIEW(const QString& textFile, const QString& title, bool modal, std::optional<bool> spool,
                const QString& port, const TDosPrn* stream)
{
    // A scripted print dialog chose a file for this report: the finished file is
    // copied there and the preview does not open.
    if (const QString target = kit::textTarget(); !target.isEmpty()) {
        // Both targets are cleared before the move, so the next report does not reuse them.
        kit::setTextTarget({});
        kit::setPdfTarget({});
        // A failed move is raised as a script error rather than returned.
        if (!moveReportFile(textFile, target))
            throw kit::ScriptError(QStringLiteral("cannot write the report file %1").arg(target));
        return true;
    }
    // Activate blocks until the window closes; a null result means New refused or could not read
    // the file.
    auto p = TTxtPreview::New(textFile, modal, title, spool, port, stream);
    if (!p) {
        // Nothing will show this run's file any more.
        QFile::remove(textFile);
        return false;
    }
    p->Activate();
    return true;
}

} // namespace pemk::reports
