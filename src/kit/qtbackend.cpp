#include "kit/qtbackend.h"

#include "kit/dialog.h"
#include "kit/fieldkeys.h"
#include "kit/layoutfit.h"
#include "kit/mainwindow.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QRegularExpressionValidator>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QHash>
#include <QMouseEvent>
#include <QPaintEvent>

#include <exception>

// The kit's bitmaps live in a static library: register them once.
static void initKitResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(bitmaps);
        return true;
    }();
    (void)done;
}

namespace pemk::kit {

namespace {

// The bitmaps compiled into the kit, by lower-case name without extension.
const QHash<QString, QString>& builtinBitmaps()
{
    static const QHash<QString, QString> index = [] {
        initKitResources();
        QHash<QString, QString> h;
        QDirIterator it(QStringLiteral(":/bitmaps"));
        while (it.hasNext()) {
            const QString path = it.next();
            h.insert(QFileInfo(path).completeBaseName().toLower(), path);
        }
        return h;
    }();
    return index;
}

} // namespace

namespace {

// A title strip's label: its picture stretched across it under the text, or its colour.
class StripLabel : public QLabel {
public:
    StripLabel(const QString& text, QPixmap brush, QWidget* parent) : QLabel(text, parent), brush_(std::move(brush)) {}

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (!brush_.isNull()) {
            QPainter p(this);
            p.drawPixmap(rect(), brush_);
        }
        QLabel::paintEvent(e);
    }

private:
    QPixmap brush_;
};

} // namespace

QPixmap kitBitmap(const QString& name)
{
    if (name.isEmpty())
        return {};
    const auto& builtin = builtinBitmaps();
    if (auto it = builtin.find(name.toLower()); it != builtin.end())
        return QPixmap(it.value());
    if (QFileInfo::exists(name)) {
        QPixmap pm(name);
        if (!pm.isNull())
            return pm;
    }
    // A picture file missing from the bitmap folder ("ESQUERDA.BMP"): the
    // kit's own picture of that name, when it has one.
    if (auto it = builtin.find(QFileInfo(name).completeBaseName().toLower()); it != builtin.end())
        return QPixmap(it.value());
    if (name.startsWith(':') && QFile::exists(name))
        return QPixmap(name);
    return {};
}

QImage brickTile()
{
    // Two rows of bricks 16 x 8 with a line of mortar round each.
    const QColor mortar(192, 192, 192), brick(160, 64, 48);
    QImage img(32, 16, QImage::Format_RGB32);
    img.fill(mortar);
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(brick);
    for (int row = 0; row < 2; ++row) {
        const int y = row * 8, shift = row * 8;
        for (int x = -16 + shift; x < 32; x += 16)
            p.drawRect(x + 1, y + 1, 15, 7);
    }
    return img;
}

namespace {

const char* kControlProp = "pemkKitControl";
const char* kRectRevisionProp = "pemkKitRectRevision";
const char* kOwnFontProp = "pemkKitOwnFont";
const char* kBitmapProp = "pemkKitBitmap";  // the bitmap a button shows

// Qt's event loop must not be unwound by an exception. A program callback
// run from a Qt event is guarded: an exception is kept, the modal loop in
// front is ended, and the exception is thrown again where that loop was
// entered (runDialog / runMainWindow), on up to the caller's own handler.
std::exception_ptr g_pending;
// True while the main window follows the lock keys and Insert itself.
bool g_keyWatchActive = false;
std::vector<std::function<void()>> g_loops;  // quitters of the running loops, innermost last

template <class F> void guarded(F&& f)
{
    try {
        f();
    } catch (...) {
        if (!g_pending)
            g_pending = std::current_exception();
        if (!g_loops.empty())
            g_loops.back()();
    }
}

void rethrowPending()
{
    if (g_pending) {
        std::exception_ptr e = g_pending;
        g_pending = nullptr;
        std::rethrow_exception(e);
    }
}

struct LoopEntry {
    explicit LoopEntry(std::function<void()> quit) { g_loops.push_back(std::move(quit)); }
    ~LoopEntry() { g_loops.pop_back(); }
};

const char* kCellButton = "pemkCellButton";  // the look-up button's action of a cell editor

// How many characters a column's editor takes: its own length, else its
// picture's; 0: any number.
int editLength(const Browse& b, int column)
{
    if (const int w = b.columns()[static_cast<size_t>(column)].editWidth; w > 0)
        return w;
    const QString probe = b.takeTyped(column, QString(2000, u'9'));
    return probe.size() < 2000 ? static_cast<int>(probe.size()) : 0;
}

// The line edit that edits a cell of a browse's column: its picture's length
// and characters, upper case for "@!", the look-up button (an action named
// kCellButton) when the column has one.
QLineEdit* cellLineEdit(const Browse& b, int column, QWidget* parent)
{
    const Column& col = b.columns()[static_cast<size_t>(column)];
    auto* le = new QLineEdit(parent);
    if (const int length = editLength(b, column); length > 0)
        le->setMaxLength(length);
    if (b.takeTyped(column, QStringLiteral("a")).isEmpty())
        le->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ,.-]*")), le));
    if (b.takeTyped(column, QStringLiteral("a")) == QStringLiteral("A"))
        QObject::connect(le, &QLineEdit::textEdited, le, [le](const QString& t) {
            const int pos = le->cursorPosition();
            le->setText(t.toUpper());
            le->setCursorPosition(pos);
        });
    if (col.button) {
        QAction* a = le->addAction(QIcon(kitBitmap(QStringLiteral("RES_LUPA2"))), QLineEdit::TrailingPosition);
        a->setObjectName(QString::fromLatin1(kCellButton));
    }
    return le;
}

// The width a column takes so that its editor shows the longest text its
// picture lets be typed, the caret and the look-up button together; 0 when
// the column is not edited or takes any length.
int editorWidth(const Browse& b, int column, const QFont& font, int rowHeight)
{
    const size_t i = static_cast<size_t>(column);
    if (!b.columns()[i].save && !b.columns()[i].editWhen && !b.source().canEdit(column))
        return 0;
    const int length = editLength(b, column);
    if (length <= 0)
        return 0;
    std::unique_ptr<QLineEdit> probe(cellLineEdit(b, column, nullptr));
    probe->setFont(font);
    probe->resize(probe->sizeHint().width(), rowHeight);  // the button's size follows the height
    const QFontMetrics fm(font);
    // The line edit's size hint is 17 "x" wide plus its frame, margins and button.
    const int around = probe->sizeHint().width() - fm.horizontalAdvance(QLatin1Char('x')) * 17;
    const bool letters = !b.takeTyped(column, QStringLiteral("a")).isEmpty();
    const int text = fm.horizontalAdvance(QString(length, letters ? QLatin1Char('W') : QLatin1Char('9')));
    return around + text + 2;  // and the caret
}

// A column is at least as wide as its widest value (of the first rows) and
// its header, so that a code is never cut; run again when the rows change
// (a screen that opened on an empty month), it only ever widens. A stretch
// column takes what the others leave of the browse's width instead.
void widenColumns(QTableView* tv, Browse& b, bool first)
{
    const QFontMetrics cellFm(tv->font());
    const QFontMetrics headFm(tv->horizontalHeader()->font());
    const int rows = std::min(b.source().rowCount(), 200);
    for (size_t i = 0; i < b.columns().size(); ++i) {
        const int col = static_cast<int>(i);
        if (b.columns()[i].stretch) {
            tv->horizontalHeader()->setSectionResizeMode(col, QHeaderView::Stretch);
            continue;
        }
        int need = headFm.horizontalAdvance(b.columns()[i].header) + 16;
        for (int r = 0; r < rows; ++r)
            need = std::max(need, cellFm.horizontalAdvance(b.source().cell(r, col)) + 12);
        // An edited cell shows all that can be typed in it, unless its editor is wider
        // than the browse (then the editor scrolls its text).
        const int gridLine = tv->showGrid() ? 1 : 0;
        if (const int editor = editorWidth(b, col, tv->font(), tv->verticalHeader()->defaultSectionSize() - gridLine);
            editor > 0 && editor + gridLine <= tv->width() - 2 * tv->frameWidth())
            need = std::max(need, editor + gridLine);
        need = std::max(b.columns()[i].width, need);
        if (first ? b.columns()[i].width > 0 || need > tv->horizontalHeader()->defaultSectionSize()
                  : need > tv->columnWidth(col))
            tv->setColumnWidth(col, need);
    }
}

Control* controlOf(QObject* o)
{
    return reinterpret_cast<Control*>(o->property(kControlProp).value<quintptr>());
}

class BrowseModel : public QAbstractTableModel {
public:
    explicit BrowseModel(Browse& b) : b_(b) {}
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : b_.source().rowCount();
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(b_.columns().size());
    }
    QVariant data(const QModelIndex& idx, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return b_.source().cell(idx.row(), idx.column());
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(b_.columns()[idx.column()].align | Qt::AlignVCenter);
        if (role == Qt::ForegroundRole || role == Qt::BackgroundRole) {
            const bool fore = role == Qt::ForegroundRole;
            using Colours = const std::function<CellColours(int)>*;
            for (Colours cc : {Colours(&b_.columns()[idx.column()].colours), Colours(&b_.rowColours)})
                if (*cc) {
                    const CellColours c = (*cc)(idx.row());
                    if ((fore ? c.fore : c.back).isValid())
                        return QBrush(fore ? c.fore : c.back);
                }
            const QColor& own = fore ? b_.fore : b_.back;
            if (own.isValid())
                return QBrush(own);
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section < static_cast<int>(b_.columns().size()))
            return b_.columns()[section].header;
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& idx) const override
    {
        Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        if (b_.canEditCell(idx.row(), idx.column()))
            f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& idx, const QVariant& v, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        if (!b_.cellCursor) {
            bool ok = false;
            guarded([&] {
                b_.pick(idx.row());
                ok = b_.editCell(idx.column(), v.toString());
            });
            return ok;
        }
        // A grid's edit is saved once its editor has closed: a save that shows
        // a message box would otherwise take the focus from the editor, which
        // then confirms the same edit again.
        Browse* bp = &b_;
        const int row = idx.row(), column = idx.column();
        const QString text = v.toString();
        QTimer::singleShot(0, this, [bp, row, column, text] {
            guarded([&] {
                if (!bp->dialog().isRunning())
                    return;
                bp->pick(row);
                bp->editCell(column, text);
            });
        });
        return true;
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    Browse& b_;
};

// The cells of a browse: each column's colours on the current row, and the
// editor of an editable cell (its picture's length and characters, a button
// beside it when the column has one).
class CellDelegate : public QStyledItemDelegate {
public:
    CellDelegate(Browse& b, QObject* parent) : QStyledItemDelegate(parent), b_(b) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& idx) const override
    {
        auto* le = cellLineEdit(b_, idx.column(), parent);
        auto* self0 = const_cast<CellDelegate*>(this);
        ++self0->open_;
        QObject::connect(le, &QObject::destroyed, self0, [self0] { --self0->open_; });
        if (QAction* a = le->findChild<QAction*>(QString::fromLatin1(kCellButton))) {
            Browse* bp = &b_;
            const int column = idx.column();
            auto* self = const_cast<CellDelegate*>(this);
            QObject::connect(a, &QAction::triggered, le, [self, le, bp, column] {
                // The button takes the cell's text as it stands in the file.
                emit self->closeEditor(le, QAbstractItemDelegate::NoHint);
                QTimer::singleShot(0, self, [bp, column] { guarded([&] { bp->pressCellButton(column); }); });
            });
        }
        return le;
    }
    void setEditorData(QWidget* editor, const QModelIndex& idx) const override
    {
        auto* le = static_cast<QLineEdit*>(editor);
        if (le->text().isEmpty())
            le->setText(b_.editText(idx.row(), idx.column()));
    }
    // The editor covers the whole cell (its columns are widened for it), but
    // only the part the table shows: in a cell wider than the table the line
    // edit then scrolls its own text, and the caret and what is typed stay in
    // sight.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& opt, const QModelIndex&) const override
    {
        QRect shown = opt.rect;
        if (QWidget* area = editor->parentWidget())
            shown &= area->rect();
        editor->setGeometry(shown.isEmpty() ? opt.rect : shown);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& idx) const override
    {
        QStyledItemDelegate::initStyleOption(opt, idx);
        if (!(opt->state & QStyle::State_Selected))
            return;
        // The row's colours, then the column's over them.
        using Colours = const std::function<CellColours(int)>*;
        for (Colours cc : {Colours(&b_.rowColours), Colours(&b_.columns()[idx.column()].colours)}) {
            if (!*cc)
                continue;
            const CellColours c = (*cc)(idx.row());
            if (c.selectedFore.isValid())
                opt->palette.setColor(QPalette::HighlightedText, c.selectedFore);
            if (c.selectedBack.isValid())
                opt->palette.setColor(QPalette::Highlight, c.selectedBack);
        }
    }

public:
    // Editors alive (an edit being confirmed until its editor is gone).
    int open_ = 0;

private:
    Browse& b_;
};

// The column captions of a browse: centred, but a column that runs past the
// browse's right edge has its caption where it starts, so that the caption
// is seen with the column's start (centred it would lie out of sight).
class BrowseHeader : public QHeaderView {
public:
    explicit BrowseHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* opt, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(opt, logicalIndex);
        if (sectionPosition(logicalIndex) + sectionSize(logicalIndex) > viewport()->width())
            opt->textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    }
};

// The table of a browse. Scrolled by pixels, so that a cell wider than the
// table is brought in at its start (scrolled by columns, Qt shows the far end
// of a wide last column); a cell about to be edited is brought into sight
// first, and an open editor is fitted again to what the table shows after
// each scroll.
class BrowseView : public QTableView {
public:
    explicit BrowseView(QWidget* parent) : QTableView(parent)
    {
        setHorizontalHeader(new BrowseHeader(this));
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    }

protected:
    bool edit(const QModelIndex& idx, EditTrigger trigger, QEvent* event) override
    {
        if (idx.isValid() && state() != EditingState && (editTriggers() & trigger) &&
            (idx.flags() & Qt::ItemIsEditable))
            scrollTo(idx);
        return QTableView::edit(idx, trigger, event);
    }
    void scrollContentsBy(int dx, int dy) override
    {
        QTableView::scrollContentsBy(dx, dy);
        if (state() == EditingState)
            updateEditorGeometries();
    }
};

void showGet(Get& g, QLineEdit* le);

QWidget* ownerWindow();

// The QDialog of one kit dialog. It is also the event filter of its fields.
class DialogView : public QDialog {
public:
    DialogView(Dialog& dlg) : QDialog(ownerWindow()), dlg_(dlg) {}

    Dialog& dlg_;
    bool syncing = false;
    std::map<Browse*, std::pair<BrowseModel*, int>> browses;  // model, revision shown
    std::map<Browse*, QLabel*> totals;
    QFont unitFont;  // the font dialog units are reckoned in
    int menuHeight = 0;  // the menu bar's, above the controls
    QString fitted;      // the layout signature the controls were last fitted for

    void reject() override
    {
        if (dlg_.isRunning())
            dlg_.escape();
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && dlg_.isRunning() && dlg_.onBackgroundClick) {
            e->accept();
            guarded([&] { dlg_.clickBackground(); });
            return;
        }
        QDialog::mousePressEvent(e);
    }

    void paintEvent(QPaintEvent* e) override
    {
        QDialog::paintEvent(e);
        if (dlg_.frameless) {
            // The pop-up's thin border.
            QPainter p(this);
            p.setPen(QColor(100, 100, 100));
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

    // The dialog's key hook sees a key once: at the widget that has the
    // focus, or at the dialog itself when nothing inside has it.
    bool keyHook(QObject* obj, QKeyEvent* ke)
    {
        if (!dlg_.isRunning())
            return false;
        if (!dlg_.onKey && !programKeyBound(ke->key()))
            return false;
        QWidget* f = focusWidget();
        const bool first = f ? obj == f : obj == this;
        if (!first)
            return false;
        bool eaten = false;
        guarded([&] {
            eaten = (dlg_.onKey && dlg_.onKey(ke->key(), ke->modifiers()))
                    || runProgramKey(ke->key(), ke->modifiers());
            if (eaten && dlg_.isRunning())
                dlg_.refresh();
        });
        return eaten;
    }

    // Puts Qt's focus where the dialog's focus is.
    void syncFocus()
    {
        Control* f = dlg_.focused();
        if (!dlg_.isRunning() || !f || !f->widget)
            return;
        if (!f->widget->hasFocus())
            f->widget->setFocus(Qt::OtherFocusReason);
    }

    bool eventFilter(QObject* obj, QEvent* ev) override;
    bool getKey(Get& g, QLineEdit* le, QKeyEvent* ke);

    // The calendar of a date picker, dropped down under its field.
    void openCalendar(Get& g, QLineEdit* le)
    {
        guarded([&] {
            if (!dlg_.isRunning() || !g.isEnabled() || (dlg_.focused() != &g && !dlg_.setFocus(g)))
                return;
            auto* cal = new QCalendarWidget(this);
            cal->setWindowFlags(Qt::Popup);
            cal->setAttribute(Qt::WA_DeleteOnClose);
            bool ok = false;
            const base::Date shown = base::Date::ctod(g.buffer(), &ok);
            cal->setSelectedDate(ok && shown.isValid() ? shown.toQDate() : QDate::currentDate());
            QObject::connect(cal, &QCalendarWidget::clicked, this, [this, &g, le, cal](const QDate& d) {
                guarded([&] {
                    cal->close();
                    if (!dlg_.isRunning() || dlg_.focused() != &g)
                        return;
                    g.pickDate(base::Date::fromQDate(d));
                    showGet(g, le);
                });
            });
            cal->move(le->mapToGlobal(QPoint(0, le->height())));
            cal->show();
        });
    }

    // The button whose caption marks this Alt+letter ("&Ok": Alt+O).
    Button* acceleratorFor(const QKeyEvent* ke) const
    {
        if (!(ke->modifiers() & Qt::AltModifier) || (ke->modifiers() & Qt::ControlModifier))
            return nullptr;
        const int key = ke->key();
        if (key < 0x20 || key > 0xffff)
            return nullptr;
        const QChar want = QChar(key).toUpper();
        for (const auto& c : dlg_.controls()) {
            auto* b = dynamic_cast<Button*>(c.get());
            if (!b || !b->isEnabled() || !b->isVisible())
                continue;
            const QString& cap = b->caption();
            for (int i = 0; i + 1 < cap.size(); ++i) {
                if (cap[i] != '&')
                    continue;
                if (cap[i + 1] == '&') {
                    ++i;
                    continue;
                }
                if (cap[i + 1].toUpper() == want)
                    return b;
                break;
            }
        }
        return nullptr;
    }
};

void showGet(Get& g, QLineEdit* le)
{
    // A password field shows a star for each letter typed, none for the
    // blanks that pad its buffer: an empty one looks empty.
    QString shown = g.buffer();
    if (g.password) {
        qsizetype n = shown.size();
        while (n > 0 && shown.at(n - 1) == QLatin1Char(' '))
            --n;
        shown.truncate(n);
    }
    if (le->text() != shown)
        le->setText(shown);
    if (g.hasSelection())
        le->setSelection(g.anchor(), g.cursor() - g.anchor());
    else
        le->setCursorPosition(g.cursor());
    QPalette pal = le->palette();
    pal.setColor(QPalette::Text, g.shownFore());
    pal.setColor(QPalette::Base, g.shownBack());
    le->setPalette(pal);
}

bool DialogView::getKey(Get& g, QLineEdit* le, QKeyEvent* ke)
{
    if (dlg_.focused() != &g && !dlg_.setFocus(g))
        return true;
    const int key = ke->key();
    const auto mods = ke->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (g.calendar && key == Qt::Key_Down && mods == Qt::AltModifier) {
        openCalendar(g, le);
        return true;
    }
    // Caret, selection, deletion and clipboard keys: the field's own editing,
    // never the line edit's, so that what is stored is what is shown.
    if (fieldEditKey(g, key, ke->modifiers())) {
        showGet(g, le);
        return true;
    }
    if (key == Qt::Key_Escape || (mods & (Qt::AltModifier | Qt::ControlModifier)))
        return false;  // Esc closes, Alt+letter presses buttons
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        dlg_.moveFocus(+1);
        break;
    case Qt::Key_Backtab:
    case Qt::Key_Up:
        dlg_.moveFocus(-1);
        break;
    case Qt::Key_F4:
        if (g.calendar)
            openCalendar(g, le);
        break;
    case Qt::Key_Insert:
        // Switches insert / overwrite; the main window's key watch has seen
        // the key already when it runs.
        if (!g_keyWatchActive)
            noteKeyboardKey(key);
        break;
    default: {
        const QString text = ke->text();
        for (QChar c : text) {
            if (!c.isPrint())
                continue;
            if (g.typeChar(c) && g.autoSkip) {
                dlg_.moveFocus(+1);
                break;
            }
        }
        break;
    }
    }
    if (dlg_.isRunning() && g.widget == le)
        showGet(g, le);
    return true;
}

bool DialogView::eventFilter(QObject* obj, QEvent* ev)
{
    if (ev->type() == QEvent::KeyPress && keyHook(obj, static_cast<QKeyEvent*>(ev)))
        return true;
    Control* c = controlOf(obj);
    if (!c || !dlg_.isRunning())
        return QDialog::eventFilter(obj, ev);
    switch (ev->type()) {
    case QEvent::KeyPress:
        // Alt+letter presses the button marked with that letter; the kit
        // does it itself, so it works alike on every platform.
        if (Button* b = acceleratorFor(static_cast<QKeyEvent*>(ev))) {
            guarded([&] { dlg_.press(*b); });
            return true;
        }
        if (auto* g = dynamic_cast<Get*>(c))
        {
            bool eaten = true;
            guarded([&] { eaten = getKey(*g, static_cast<QLineEdit*>(obj), static_cast<QKeyEvent*>(ev)); });
            return eaten;
        }
        if (auto* b = dynamic_cast<Button*>(c)) {
            // Enter on a button presses it, as Space does.
            auto* ke = static_cast<QKeyEvent*>(ev);
            if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) &&
                !(ke->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier))) {
                guarded([&] { dlg_.press(*b); });
                return true;
            }
        }
        break;
    case QEvent::ShortcutOverride:
        if (acceleratorFor(static_cast<QKeyEvent*>(ev))) {
            ev->accept();  // comes back as a key press, handled above
            return true;
        }
        if (dynamic_cast<Get*>(c)) {
            auto* ke = static_cast<QKeyEvent*>(ev);
            if (!(ke->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) && !ke->text().isEmpty()) {
                ev->accept();  // plain typing is ours, not a shortcut
                return true;
            }
        }
        break;
    case QEvent::InputMethod:
        // Composed text is typed into the field like keys.
        if (auto* g = dynamic_cast<Get*>(c)) {
            const QString text = static_cast<QInputMethodEvent*>(ev)->commitString();
            guarded([&] {
                if (!text.isEmpty() && (dlg_.focused() == g || dlg_.setFocus(*g)))
                    fieldInsert(*g, text);
                if (dlg_.isRunning() && g->widget == obj)
                    showGet(*g, static_cast<QLineEdit*>(obj));
            });
        }
        return true;
    case QEvent::MouseButtonRelease:
        if (auto* g = dynamic_cast<Get*>(c); g && dlg_.focused() == g) {
            auto* le = static_cast<QLineEdit*>(obj);
            if (le->hasSelectedText()) {
                // A selection made with the mouse is the field's.
                const int caret = le->cursorPosition();
                const int from = caret == le->selectionStart() ? le->selectionEnd() : le->selectionStart();
                g->select(from, caret);
            } else {
                g->clickAt(le->cursorPosition());
                le->setCursorPosition(g->cursor());
            }
        }
        break;
    case QEvent::FocusIn: {
        if (syncing || dlg_.focused() == c)
            break;
        const auto reason = static_cast<QFocusEvent*>(ev)->reason();
        QPointer<DialogView> self(this);
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
            reason == Qt::OtherFocusReason) {
            QTimer::singleShot(0, this, [self] { if (self) self->syncFocus(); });
            break;
        }
        // A user move (Tab, click): the field being left runs its VALID first.
        QTimer::singleShot(0, this, [self, c] {
            guarded([&] {
                if (!self || !self->dlg_.isRunning())
                    return;
                if (!self->dlg_.setFocus(*c) && self)
                    self->syncFocus();
            });
        });
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(obj, ev);
}

QRect toPixels(const Dialog& dlg, const Rect& r, const QFontMetrics& fm, QSize hint)
{
    int x = r.col, y = r.row, w = r.width, h = r.height;
    if (dlg.units() == Units::DialogUnits) {
        const int cw = fm.averageCharWidth(), ch = fm.height();
        x = x * cw / 4;
        y = y * ch / 8;
        w = w * cw / 4;
        h = h * ch / 8;
    }
    if (w <= 0)
        w = hint.width();
    if (h <= 0)
        h = hint.height();
    return QRect(x, y, w, h);
}

// A control's box as shown: a drop-down list takes the height of an edit
// field (the height it is given counts its dropped list) and shows the list
// only when dropped.
QRect placed(const Control& c, const QWidget* w, QRect r)
{
    if (c.kind() == Control::Kind::Combo)
        r.setHeight(w->sizeHint().height());
    return r;
}

QString shownFamily(const QString& family)
{
    if (family.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Mono");
    return family;
}

QFont withFont(const QFont& base, const Font& f)
{
    QFont q = base;
    if (!f.family.isEmpty())
        q.setFamily(shownFamily(f.family));
    if (f.height > 0)
        q.setPixelSize(f.height);
    q.setBold(f.bold);
    return q;
}

// The control's own font over the dialog's.
void applyFont(QWidget* w, const Font& f, const QFont& base)
{
    const QFont q = fittedFont(w, withFont(base, f));
    if (w->font() != q)
        w->setFont(q);
}

void applyColours(QLabel* l, const QColor& fore, const QColor& back)
{
    if (!fore.isValid() && !back.isValid())
        return;
    QPalette pal = l->palette();
    if (fore.isValid())
        pal.setColor(QPalette::WindowText, fore);
    if (back.isValid())
        pal.setColor(QPalette::Window, back);
    l->setAutoFillBackground(back.isValid());
    l->setPalette(pal);
}

QString flatButtonStyle(const Button& b)
{
    return QStringLiteral("QPushButton { color: %1; background-color: %2; border: none; padding: 0px; }")
        .arg(b.fore.name(), b.back.name());
}

// An outline drawn over the dialog; clicks go through to what lies under it.
class ShapeView : public QWidget {
public:
    ShapeView(const Shape& s, QWidget* parent) : QWidget(parent), shape_(s)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(shape_.penWidth > 0 ? QPen(shape_.pen, shape_.penWidth) : QPen(Qt::NoPen));
        p.setBrush(shape_.fill.isValid() ? QBrush(shape_.fill) : QBrush(Qt::NoBrush));
        const qreal half = shape_.penWidth / 2.0;
        const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);
        if (shape_.form == Shape::Form::Ellipse)
            p.drawEllipse(box);
        else
            p.drawRect(box);
    }

private:
    const Shape& shape_;
};

const QString kButtonStyle = QStringLiteral(
    "QPushButton { color: rgb(0,128,128); background-color: rgb(255,255,255); border: 1px solid rgb(0,128,128); padding: 2px; }"
    "QPushButton:hover { color: rgb(255,255,255); background-color: rgb(0,128,128); }"
    "QPushButton:disabled { color: rgb(160,160,160); }");

// Fills a Qt menu from the kit's items; run is called for a chosen item.
void fillMenu(QMenu* menu, MenuItem& item, QObject* owner, const std::function<void(MenuItem*)>& run,
              const std::function<void(const QString&)>& hovered = {})
{
    for (auto& sub : item.items) {
        MenuItem* it = sub.get();
        if (it->separator) {
            menu->addSeparator();
        } else if (!it->items.empty()) {
            fillMenu(menu->addMenu(it->caption), *it, owner, run, hovered);
        } else {
            QAction* a = menu->addAction(it->caption);
            if (const QPixmap pm = kitBitmap(it->bitmap); !pm.isNull())
                a->setIcon(QIcon(pm));
            QObject::connect(a, &QAction::triggered, owner, [it, run] { run(it); });
            if (hovered)
                QObject::connect(a, &QAction::hovered, owner, [it, hovered] {
                    if (!it->message.isEmpty())
                        hovered(it->message);
                });
            a->setData(QVariant::fromValue(reinterpret_cast<quintptr>(it)));
            a->setEnabled(it->isEnabled());
        }
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* a : menu->actions())
            if (auto p = a->data().value<quintptr>())
                a->setEnabled(reinterpret_cast<MenuItem*>(p)->isEnabled());
    });
}

void build(DialogView& view, Dialog& dlg)
{
    view.setWindowTitle(dlg.title());
    if (dlg.frameless)
        view.setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    if (dlg.hasPosition())
        view.move(dlg.screenCol(), dlg.screenRow());
    if (dlg.opacity < 255)
        view.setWindowOpacity(std::max(0, dlg.opacity) / 255.0);
    view.installEventFilter(&view);
    view.unitFont = view.font();
    const QFontMetrics fm(view.unitFont);
    // Controls without a font of their own take the dialog's from the view.
    if (dlg.font.isSet())
        view.setFont(withFont(view.font(), dlg.font));
    {
        Rect whole{0, 0, dlg.width(), dlg.height()};
        const QRect px = toPixels(dlg, whole, fm, QSize(300, 200));
        if (dlg.hasMenu()) {
            auto* bar = new QMenuBar(&view);
            bar->setObjectName(QStringLiteral("menuBar"));
            for (auto& pull : dlg.menu().items) {
                if (pull->separator)
                    continue;
                fillMenu(bar->addMenu(pull->caption), *pull, &view, [&dlg](MenuItem* it) {
                    guarded([&] {
                        if (!dlg.isRunning() || !it->isEnabled() || !it->action)
                            return;
                        it->action();
                        if (dlg.isRunning())
                            dlg.refresh();
                    });
                });
            }
            view.menuHeight = bar->sizeHint().height();
            bar->setGeometry(0, 0, px.width(), view.menuHeight);
        }
        view.setFixedSize(px.width(), px.height());
    }
    if (dlg.background.isValid()) {
        QPalette pal = view.palette();
        pal.setColor(QPalette::Window, dlg.background);
        view.setPalette(pal);
        view.setAutoFillBackground(true);
    }
    if (!dlg.bitmap.isEmpty()) {
        auto* bg = new QLabel(&view);
        bg->setObjectName(QStringLiteral("pemkBackground"));
        bg->setPixmap(kitBitmap(dlg.bitmap));
        bg->setScaledContents(true);
        bg->setGeometry(0, view.menuHeight, view.width(), view.height() - view.menuHeight);
        bg->lower();
    }
    std::vector<QWidget*> groups;
    for (const auto& up : dlg.controls()) {
        Control& c = *up;
        QWidget* w = nullptr;
        switch (c.kind()) {
        case Control::Kind::Say: {
            auto& s = static_cast<Say&>(c);
            auto* l = new QLabel(s.text(), &view);
            applyColours(l, s.fore, s.back);
            w = l;
            break;
        }
        case Control::Kind::Get: {
            auto& g = static_cast<Get&>(c);
            auto* le = new QLineEdit(&view);
            le->setEchoMode(g.password ? QLineEdit::Password : QLineEdit::Normal);
            if (g.password)
                le->setStyleSheet("lineedit-password-character: 42;");  // '*'

            le->setContextMenuPolicy(Qt::NoContextMenu);
            le->setDragEnabled(false);
            // Anything the line edit still changes by itself (a drop) is
            // typed into the field's buffer through its picture.
            {
                Get* gp = &g;
                Dialog* dp = &dlg;
                QObject::connect(le, &QLineEdit::textEdited, &view, [gp, dp, le](const QString& text) {
                    guarded([&] {
                        if (!dp->isRunning())
                            return;
                        if (dp->focused() == gp || dp->setFocus(*gp))
                            fieldRetype(*gp, text, le->cursorPosition());
                        if (gp->widget == le)
                            showGet(*gp, le);
                    });
                });
            }
            if (!dlg.font.isSet())
                le->setFont(QFont("Liberation Mono", le->font().pointSize()));
            le->setFocusPolicy(Qt::StrongFocus);
            if (g.calendar) {
                QAction* drop = le->addAction(view.style()->standardIcon(QStyle::SP_ArrowDown),
                                              QLineEdit::TrailingPosition);
                Get* gp = &g;
                DialogView* vp = &view;
                QObject::connect(drop, &QAction::triggered, &view, [vp, gp, le] { vp->openCalendar(*gp, le); });
            }
            w = le;
            break;
        }
        case Control::Kind::Button: {
            auto& b = static_cast<Button&>(c);
            auto* pb = new QPushButton(b.caption(), &view);
            pb->setFocusPolicy(Qt::TabFocus);
            pb->setAutoDefault(false);
            if (!b.bitmap.isEmpty()) {
                const QPixmap pm = kitBitmap(b.bitmap);
                if (!pm.isNull())
                    pb->setIcon(QIcon(pm));
            }
            pb->setProperty(kBitmapProp, b.bitmap);
            if (b.styled)
                pb->setStyleSheet(kButtonStyle);
            else if (b.flat)
                pb->setStyleSheet(flatButtonStyle(b));
            Button* bp = &b;
            QObject::connect(pb, &QPushButton::clicked, &view, [bp, &dlg] { guarded([&] { dlg.press(*bp); }); });
            w = pb;
            break;
        }
        case Control::Kind::Combo: {
            auto& cb = static_cast<Combo&>(c);
            auto* box = new QComboBox(&view);
            Combo* cp = &cb;
            QObject::connect(box, &QComboBox::activated, &view, [cp](int i) { guarded([&] { cp->choose(i); }); });
            w = box;
            break;
        }
        case Control::Kind::Radio: {
            auto& r = static_cast<Radio&>(c);
            auto* box = new QWidget(&view);
            // A box lower than two lines holds its items in a row.
            const bool inRow = r.items().size() > 1 && r.rect().height > 0 &&
                               r.rect().height < (dlg.units() == Units::DialogUnits ? 16 : 26);
            QBoxLayout* lay = inRow ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
            lay->setContentsMargins(0, 0, 0, 0);
            auto* grp = new QButtonGroup(box);
            for (int i = 0; i < r.items().size(); ++i) {
                auto* rb = new QRadioButton(r.items()[i], box);
                lay->addWidget(rb);
                grp->addButton(rb, i);
            }
            Radio* rp = &r;
            QObject::connect(grp, &QButtonGroup::idClicked, &view, [rp](int i) { guarded([&] { rp->choose(i); }); });
            w = box;
            break;
        }
        case Control::Kind::Check: {
            auto& ck = static_cast<Check&>(c);
            auto* box = new QCheckBox(ck.caption(), &view);
            Check* cp = &ck;
            QObject::connect(box, &QCheckBox::toggled, &view, [cp](bool on) { guarded([&] { cp->setChecked(on); }); });
            w = box;
            break;
        }
        case Control::Kind::Group:
            w = new QGroupBox(c.caption(), &view);
            groups.push_back(w);
            break;
        case Control::Kind::Shape:
            w = new ShapeView(static_cast<Shape&>(c), &view);
            break;
        case Control::Kind::Bitmap: {
            auto& bm = static_cast<Bitmap&>(c);
            auto* l = new QLabel(&view);
            l->setPixmap(kitBitmap(bm.resource));
            l->setScaledContents(bm.stretch);
            w = l;
            break;
        }
        case Control::Kind::Meter:
            w = new QProgressBar(&view);
            static_cast<QProgressBar*>(w)->setTextVisible(false);
            break;
        case Control::Kind::Title: {
            auto& t = static_cast<TitleStrip&>(c);
            auto* l = new StripLabel(t.caption(), kitBitmap(t.brush), &view);
            QPalette pal = l->palette();
            pal.setColor(QPalette::WindowText, t.fore);
            pal.setColor(QPalette::Window, t.back);
            l->setPalette(pal);
            l->setAutoFillBackground(true);
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
            l->setAlignment(Qt::AlignCenter);
            w = l;
            break;
        }
        case Control::Kind::Browse: {
            auto& b = static_cast<Browse&>(c);
            auto* tv = new BrowseView(&view);
            auto* model = new BrowseModel(b);
            model->setParent(tv);
            tv->setModel(model);
            tv->setSelectionBehavior(b.cellCursor ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
            tv->setSelectionMode(QAbstractItemView::SingleSelection);
            tv->setItemDelegate(new CellDelegate(b, tv));
            tv->verticalHeader()->hide();
            tv->setShowGrid(b.gridLines);
            if (b.back.isValid() || b.selectedFore.isValid() || b.selectedBack.isValid()) {
                QPalette pal = tv->palette();
                if (b.back.isValid())
                    pal.setColor(QPalette::Base, b.back);  // below the last row too
                for (auto group : {QPalette::Active, QPalette::Inactive}) {
                    if (b.selectedFore.isValid())
                        pal.setColor(group, QPalette::HighlightedText, b.selectedFore);
                    if (b.selectedBack.isValid())
                        pal.setColor(group, QPalette::Highlight, b.selectedBack);
                }
                tv->setPalette(pal);
            }
            tv->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
            view.browses[&b] = {model, b.revision()};
            Browse* bp = &b;
            DialogView* vp = &view;
            QObject::connect(tv->selectionModel(), &QItemSelectionModel::currentRowChanged, &view,
                             [bp, vp](const QModelIndex& cur) {
                                 if (!vp->syncing && cur.isValid())
                                     guarded([&] { bp->pick(cur.row()); });
                             });
            if (b.cellCursor)
                QObject::connect(tv->selectionModel(), &QItemSelectionModel::currentColumnChanged, &view,
                                 [bp, vp](const QModelIndex& cur) {
                                     if (!vp->syncing && cur.isValid())
                                         guarded([&] { bp->setCurrentColumn(cur.column()); });
                                 });
            // A right click on a column's header.
            tv->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
            QObject::connect(tv->horizontalHeader(), &QWidget::customContextMenuRequested, &view,
                             [bp, tv](const QPoint& pos) {
                                 const int col = tv->horizontalHeader()->logicalIndexAt(pos);
                                 const QPoint at = tv->horizontalHeader()->mapToGlobal(pos);
                                 guarded([&] { bp->headerMenu(col, at.y(), at.x()); });
                             });
            QObject::connect(tv, &QTableView::doubleClicked, &view, [bp](const QModelIndex& idx) {
                if (!(idx.flags() & Qt::ItemIsEditable))
                    guarded([&] { bp->activate(); });
            });
            QObject::connect(tv, &QTableView::activated, &view, [bp](const QModelIndex&) { guarded([&] { bp->activate(); }); });
            if (b.showTotals) {
                auto* tl = new QLabel(&view);
                view.totals[&b] = tl;
            }
            w = tv;
            break;
        }
        }
        if (!w)
            continue;
        w->setProperty(kControlProp, QVariant::fromValue(reinterpret_cast<quintptr>(&c)));
        if (!c.tooltip().isEmpty())
            w->setToolTip(c.tooltip());
        if (c.font.isSet()) {
            applyFont(w, c.font, view.font());
            w->setProperty(kOwnFontProp, true);
        }
        w->setGeometry(placed(c, w, toPixels(dlg, c.rect(), fm, w->sizeHint()).translated(0, view.menuHeight)));
        w->setProperty(kRectRevisionProp, c.rectRevision());
        if (c.kind() == Control::Kind::Browse)  // in its own font and width
            widenColumns(static_cast<QTableView*>(w), static_cast<Browse&>(c), true);
        if (c.takesFocus()) {
            w->installEventFilter(&view);
            if (w->focusPolicy() == Qt::NoFocus)
                w->setFocusPolicy(Qt::StrongFocus);
            if (!c.tabStop)
                w->setFocusPolicy(c.kind() == Control::Kind::Button ? Qt::NoFocus : Qt::ClickFocus);
        } else {
            w->setFocusPolicy(Qt::NoFocus);
        }
        if (auto it = view.totals.find(dynamic_cast<Browse*>(&c)); it != view.totals.end()) {
            const QRect g = w->geometry();
            it->second->setGeometry(g.x(), g.bottom() + 1, g.width(), fm.height() + 4);
            it->second->setProperty("pemkTotalsOf", QVariant::fromValue(reinterpret_cast<quintptr>(w)));
        }
        c.widget = w;
    }
    for (QWidget* g : groups)
        g->lower();
    // The dialog's picture behind everything, group boxes too.
    if (auto* bg = view.findChild<QWidget*>(QStringLiteral("pemkBackground"), Qt::FindDirectChildrenOnly))
        bg->lower();
    for (const auto& up : dlg.controls())
        if (up->kind() == Control::Kind::Shape && up->widget)
            up->widget->raise();
}

// The dialogs running now, innermost last.
std::vector<QPointer<DialogView>>& runningViews()
{
    static std::vector<QPointer<DialogView>> views;
    return views;
}

// The window a new modal window of the program opens over (and is centred on): the
// innermost dialog still running, else the active window. Not the active window alone:
// a window manager tells which window is active some time after a dialog has closed, so
// a dialog opened right after another one (the next entry after "&Ok") would be placed
// over a window that has gone, or over none, and land elsewhere than the first one did.
QWidget* ownerWindow()
{
    for (auto it = runningViews().rbegin(); it != runningViews().rend(); ++it)
        if (*it && (*it)->isVisible() && (*it)->dlg_.isRunning())
            return it->data();
    return QApplication::activeWindow();
}

// Once a modal window of the program (a look-up, a message box) has closed,
// the keyboard goes back to the window it came over: the innermost dialog
// still running, else the window that was active. That window is activated
// and its field focused explicitly, for without a window manager nobody
// gives the focus back, and typing would be lost.
class FocusReturn {
public:
    FocusReturn() : before_(QApplication::activeWindow()) {}
    ~FocusReturn()
    {
        QWidget* w = nullptr;
        for (auto it = runningViews().rbegin(); it != runningViews().rend() && !w; ++it)
            if (*it && (*it)->isVisible() && (*it)->dlg_.isRunning())
                w = it->data();
        if (!w)
            w = before_;
        if (!w || !w->isVisible())
            return;
        w->activateWindow();
        if (auto* view = dynamic_cast<DialogView*>(w))
            view->syncFocus();
    }
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    QPointer<QWidget> before_;
};

} // namespace

WaitBoxesAside::WaitBoxesAside()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("waitBox") && w->isVisible()) {
            hidden_.emplace_back(w);
            w->hide();
        }
}

WaitBoxesAside::~WaitBoxesAside()
{
    // Each shown again as it was, the last hidden first.
    for (auto it = hidden_.rbegin(); it != hidden_.rend(); ++it)
        if (*it)
            (*it)->show();
}

QtBackend::QtBackend()
{
    initKitResources();
}
QtBackend::~QtBackend() = default;

int QtBackend::runDialog(Dialog& dlg)
{
    FocusReturn back;  // last: after the view has gone
    WaitBoxesAside aside;
    DialogView view(dlg);
    dlg.native = &view;
    runningViews().emplace_back(&view);
    struct Running {
        ~Running() { runningViews().pop_back(); }
    } running;
    build(view, dlg);
    refresh(dlg);
    QPointer<DialogView> vp(&view);
    QTimer::singleShot(0, &view, [vp, &dlg] {
        if (!vp)
            return;
        vp->syncFocus();
        if (dlg.onInit)
            guarded([&] { dlg.onInit(); });
    });
    int r = IdCancel;
    {
        LoopEntry entry([vp] {
            if (vp)
                vp->done(IdCancel);
        });
        if (dlg.isRunning() && !g_pending)
            r = view.exec();
    }
    for (const auto& c : dlg.controls())
        c->widget = nullptr;
    dlg.native = nullptr;
    rethrowPending();
    return r;
}

DialogLayout::DialogLayout(Dialog& dlg) : dlg_(dlg), nativeBefore_(dlg.native)
{
    initKitResources();
    auto* view = new DialogView(dlg);
    view_.reset(view);
    dlg.native = view;
    build(*view, dlg);
    QtBackend().refresh(dlg);
    view->show();
}

DialogLayout::~DialogLayout()
{
    for (const auto& c : dlg_.controls())
        c->widget = nullptr;
    view_.reset();
    dlg_.native = nativeBefore_;
}

QWidget* DialogLayout::view() const { return view_.get(); }

void QtBackend::refresh(Dialog& dlg)
{
    auto* view = static_cast<DialogView*>(dlg.native);
    if (!view || view->syncing)
        return;
    view->syncing = true;
    view->setWindowTitle(dlg.title());
    for (const auto& up : dlg.controls()) {
        Control& c = *up;
        QWidget* w = c.widget;
        if (!w)
            continue;
        w->setVisible(c.isVisible());
        w->setEnabled(c.isEnabled());
        if (w->property(kRectRevisionProp).toInt() != c.rectRevision()) {
            w->setGeometry(placed(c, w, toPixels(dlg, c.rect(), QFontMetrics(view->unitFont), w->sizeHint()).translated(0, view->menuHeight)));
            w->setProperty(kRectRevisionProp, c.rectRevision());
        }
        if (c.font.isSet() || w->property(kOwnFontProp).toBool()) {
            applyFont(w, c.font, view->font());
            w->setProperty(kOwnFontProp, c.font.isSet());
        }
        switch (c.kind()) {
        case Control::Kind::Say: {
            auto& s = static_cast<Say&>(c);
            auto* l = static_cast<QLabel*>(w);
            l->setText(s.text());
            applyColours(l, s.fore, s.back);
            if (l->property("pemkPageView").toBool())
                l->adjustSize();  // the page view scrolls over the whole page
            break;
        }
        case Control::Kind::Shape:
            w->update();
            break;
        case Control::Kind::Get:
            showGet(static_cast<Get&>(c), static_cast<QLineEdit*>(w));
            break;
        case Control::Kind::Button: {
            auto& b = static_cast<Button&>(c);
            static_cast<QPushButton*>(w)->setText(b.caption());
            if (w->property(kBitmapProp).toString() != b.bitmap) {
                const QPixmap pm = kitBitmap(b.bitmap);
                static_cast<QPushButton*>(w)->setIcon(pm.isNull() ? QIcon() : QIcon(pm));
                w->setProperty(kBitmapProp, b.bitmap);
            }
            if (!b.styled && b.flat) {
                const QString style = flatButtonStyle(b);
                if (w->styleSheet() != style)
                    w->setStyleSheet(style);
            }
            break;
        }
        case Control::Kind::Combo: {
            auto& cb = static_cast<Combo&>(c);
            auto* box = static_cast<QComboBox*>(w);
            QStringList shown;
            for (int i = 0; i < box->count(); ++i)
                shown << box->itemText(i);
            if (shown != cb.items()) {
                box->clear();
                box->addItems(cb.items());
            }
            box->setCurrentIndex(cb.current());
            break;
        }
        case Control::Kind::Radio: {
            auto& r = static_cast<Radio&>(c);
            const auto buttons = w->findChildren<QRadioButton*>();
            for (int i = 0; i < buttons.size(); ++i)
                buttons[i]->setChecked(i == r.current());
            break;
        }
        case Control::Kind::Check:
            static_cast<QCheckBox*>(w)->setChecked(static_cast<Check&>(c).checked());
            static_cast<QCheckBox*>(w)->setText(c.caption());
            break;
        case Control::Kind::Group:
            static_cast<QGroupBox*>(w)->setTitle(c.caption());
            break;
        case Control::Kind::Meter: {
            auto& m = static_cast<Meter&>(c);
            auto* pb = static_cast<QProgressBar*>(w);
            pb->setRange(0, std::max(m.total(), 1));
            pb->setValue(m.position());
            break;
        }
        case Control::Kind::Title:
            static_cast<QLabel*>(w)->setText(c.caption());
            break;
        case Control::Kind::Browse: {
            auto& b = static_cast<Browse&>(c);
            auto* tv = static_cast<QTableView*>(w);
            auto& [model, rev] = view->browses[&b];
            if (auto* cd = dynamic_cast<CellDelegate*>(tv->itemDelegate()); cd && cd->open_ > 0) {
                // A cell's edit is being confirmed: show the rows once its editor closed.
                QPointer<DialogView> vp(view);
                QTimer::singleShot(0, view, [this, vp, &dlg] {
                    if (vp && dlg.isRunning())
                        refresh(dlg);
                });
                break;
            }
            if (rev != b.revision()) {
                model->reset();
                rev = b.revision();
                widenColumns(tv, b, false);
            }
            const int row = b.source().currentRow();
            const int col = b.cellCursor ? b.currentColumn() : std::max(tv->currentIndex().column(), 0);
            if (row >= 0 && row < b.source().rowCount() &&
                (tv->currentIndex().row() != row || tv->currentIndex().column() != col))
                tv->setCurrentIndex(model->index(row, col));
            if (auto it = view->totals.find(&b); it != view->totals.end()) {
                QStringList parts;
                for (size_t i = 0; i < b.columns().size(); ++i)
                    if (auto t = b.source().total(static_cast<int>(i)))
                        parts << b.columns()[i].header + ": " + *t;
                it->second->setText(parts.join("   "));
            }
            break;
        }
        case Control::Kind::Bitmap:
            break;
        }
    }
    // Texts, positions or what is shown changed: the controls are fitted again.
    if (QString sig = layoutSignature(dlg); sig != view->fitted) {
        fitDialog(view, dlg, view->unitFont, view->menuHeight);
        view->fitted = std::move(sig);
    }
    view->syncing = false;
    if (view->isVisible())
        view->syncFocus();
}

void QtBackend::closeDialog(Dialog& dlg)
{
    if (auto* view = static_cast<DialogView*>(dlg.native))
        view->done(dlg.result());
}

MsgAnswer QtBackend::message(MsgKind kind, const QString& title, const QString& text)
{
    FocusReturn back;
    WaitBoxesAside aside;
    QMessageBox box(ownerWindow());
    box.setWindowTitle(title);
    // The program's messages are plain text; lines may end in CR LF.
    box.setTextFormat(Qt::PlainText);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box.setText(shown);
    switch (kind) {
    case MsgKind::Info:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgKind::Alert:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgKind::Stop:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgKind::YesNo:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        break;
    }
    const int r = box.exec();
    if (kind != MsgKind::YesNo)
        return MsgAnswer::Ok;
    return r == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}

std::optional<QString> QtBackend::input(const InputBox& b)
{
    FocusReturn back;
    WaitBoxesAside aside;
    QDialog box(ownerWindow());
    box.setObjectName(QStringLiteral("inputBox"));
    box.setWindowTitle(b.title);
    auto* grid = new QGridLayout(&box);
    int col = 0;
    if (const QPixmap pm = kitBitmap(b.bitmap); !pm.isNull()) {
        auto* pic = new QLabel(&box);
        pic->setObjectName(QStringLiteral("inputBitmap"));
        pic->setPixmap(pm);
        grid->addWidget(pic, 0, 0, 2, 1, Qt::AlignTop);
        col = 1;
    }
    auto* prompt = new QLabel(b.prompt, &box);
    prompt->setTextFormat(Qt::PlainText);
    grid->addWidget(prompt, 0, col);
    auto* edit = new QLineEdit(b.initial, &box);
    edit->setObjectName(QStringLiteral("inputField"));
    if (b.maxLength > 0) {
        edit->setMaxLength(b.maxLength);
        // Wide enough for the whole length, in the field's font.
        edit->setMinimumWidth(std::min(600, edit->fontMetrics().horizontalAdvance(QString(b.maxLength, QLatin1Char('M'))) / 2 + 24));
    }
    grid->addWidget(edit, 1, col);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    grid->addWidget(buttons, 2, 0, 1, col + 1);
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return edit->text();
}

void QtBackend::wait(const QString& title, const QString& text, const std::function<void()>& action)
{
    QDialog box(QApplication::activeWindow());
    box.setObjectName(QStringLiteral("waitBox"));
    box.setWindowTitle(title);
    auto* lay = new QVBoxLayout(&box);
    auto* label = new QLabel(text, &box);
    label->setTextFormat(Qt::PlainText);
    lay->addWidget(label);
    QLabel* outer = waitLabel_;
    waitLabel_ = label;
    box.setModal(true);
    box.show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    struct Restore {
        QLabel*& current;
        QLabel* outer;
        ~Restore()
        {
            current = outer;
            QApplication::restoreOverrideCursor();
        }
    } restore{waitLabel_, outer};
    if (action)
        action();
}

void QtBackend::setWaitText(const QString& text)
{
    // The innermost wait box, else the text line of the wait dialog.
    QLabel* label = waitLabel_;
    if (!label && waitDialog_)
        label = waitDialog_->findChild<QLabel*>(QStringLiteral("waitText"));
    if (!label)
        return;
    label->setText(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtBackend::tones(const std::vector<Tone>& seq)
{
    // Qt has no tone generator; each tone is the system's beep.
    for (size_t i = 0; i < seq.size(); ++i)
        QApplication::beep();
}

std::optional<QString> QtBackend::chooseFile(const FileChoice& choice)
{
    FocusReturn back;
    WaitBoxesAside aside;
    const QString r = choice.folder
                          ? QFileDialog::getExistingDirectory(QApplication::activeWindow(), choice.title, choice.start)
                          : QFileDialog::getOpenFileName(QApplication::activeWindow(), choice.title, choice.start,
                                                         choice.filter);
    if (r.isEmpty())
        return std::nullopt;
    return r;
}

void QtBackend::showWaitDialog(const WaitDialogLook& look)
{
    // One wait dialog at a time. It has no parent: a parent window closed while the
    // wait dialog is up would delete it behind the back of its owner here.
    hideWaitDialog();
    beforeWait_ = QApplication::activeWindow();
    waitDialog_ = std::make_unique<QDialog>(nullptr);
    QDialog* box = waitDialog_.get();
    box->setObjectName(QStringLiteral("waitDialog"));
    box->setWindowTitle(look.title);
    auto* lay = new QVBoxLayout(box);
    QWidget* host = box;
    QBoxLayout* inner = lay;
    if (look.framed) {
        auto* group = new QGroupBox(look.group, box);
        group->setObjectName(QStringLiteral("waitGroup"));
        lay->addWidget(group, 1);
        host = group;
        inner = new QHBoxLayout(group);
    }
    if (const QPixmap pm = kitBitmap(look.bitmap); !pm.isNull()) {
        auto* pic = new QLabel(host);
        pic->setObjectName(QStringLiteral("waitBitmap"));
        pic->setPixmap(pm);
        inner->addWidget(pic, 0, Qt::AlignCenter);
    }
    auto* text = new QLabel(look.text, host);
    text->setObjectName(QStringLiteral("waitText"));
    text->setTextFormat(Qt::PlainText);
    if (!look.textFont.isEmpty()) {
        QFont f = text->font();
        f.setFamily(look.textFont);
        text->setFont(f);
    }
    inner->addWidget(text, 1);
    if (!look.button.isEmpty()) {
        // A button that does nothing: it only tells the user to wait.
        auto* b = new QPushButton(look.button, box);
        b->setObjectName(QStringLiteral("waitButton"));
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        lay->addWidget(b, 0, Qt::AlignHCenter);
    }
    if (look.width > 0 && look.height > 0)
        box->setFixedSize(look.width, look.height);
    box->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QDialog* QtBackend::waitDialog() const { return waitDialog_.get(); }

void QtBackend::hideWaitDialog()
{
    if (waitDialog_) {
        waitDialog_.reset();
        QApplication::restoreOverrideCursor();
    }
}

namespace {

class Background : public QWidget {
public:
    Background(QPixmap pm, MainWindow::Brush brush) : pm_(std::move(pm)), brush_(brush)
    {
        setObjectName(QStringLiteral("background"));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (brush_ == MainWindow::Brush::Bricks)
            p.fillRect(rect(), QBrush(brickTile()));
        if (!pm_.isNull())
            p.drawPixmap(rect(), pm_);
    }

private:
    QPixmap pm_;
    MainWindow::Brush brush_;
};

// Follows the lock keys and Insert for the message bar. Qt gives no portable
// reading of the lock states, so they are tracked from the keys pressed; a
// key is seen once, when the window system hands it to a window.
class KeyWatch : public QObject {
public:
    explicit KeyWatch(std::function<void()> changed) : changed_(std::move(changed)) {}
    bool eventFilter(QObject* obj, QEvent* ev) override
    {
        if (ev->type() == QEvent::KeyPress && obj->isWindowType()) {
            auto* ke = static_cast<QKeyEvent*>(ev);
            if (!ke->isAutoRepeat() && noteKeyboardKey(ke->key()))
                changed_();
        }
        return false;
    }

private:
    std::function<void()> changed_;
};

class MainView : public QMainWindow {
public:
    explicit MainView(MainWindow& w) : win(w) {}
    MainWindow& win;
    QEventLoop loop;
    bool closing = false;
    QLabel* message = nullptr;
    QLabel* clock = nullptr;
    QLabel* caps = nullptr;
    QLabel* num = nullptr;
    QLabel* ins = nullptr;

    // The indicators are lit while their state is on.
    void showKeyboardState()
    {
        if (!caps)
            return;
        const KeyboardState& k = keyboardState();
        caps->setEnabled(k.capsLock);
        num->setEnabled(k.numLock);
        ins->setEnabled(k.insert);
    }
    std::vector<std::pair<QToolButton*, BarButton*>> buttons;

    void closeEvent(QCloseEvent* e) override
    {
        if (closing) {
            e->accept();
            return;
        }
        e->ignore();
        QTimer::singleShot(0, this, [this] { guarded([this] { win.requestClose(); }); });
    }
};

void buildMenu(QMenu* menu, MenuItem& item, MainView* view)
{
    for (auto& sub : item.items) {
        MenuItem* it = sub.get();
        if (it->separator) {
            menu->addSeparator();
        } else if (!it->items.empty()) {
            buildMenu(menu->addMenu(it->caption), *it, view);
        } else {
            QAction* a = menu->addAction(it->caption);
            if (const QPixmap pm = kitBitmap(it->bitmap); !pm.isNull())
                a->setIcon(QIcon(pm));
            QObject::connect(a, &QAction::triggered, view, [it, view] {
                guarded([&] {
                    if (it->isEnabled() && it->action)
                        it->action();
                });
                if (view->win.isRunning())
                    backend().refresh(view->win);
            });
            QObject::connect(a, &QAction::hovered, view, [it, view] {
                if (!it->message.isEmpty())
                    view->statusBar()->showMessage(it->message, 3000);
            });
            a->setData(QVariant::fromValue(reinterpret_cast<quintptr>(it)));
        }
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* a : menu->actions())
            if (auto p = a->data().value<quintptr>())
                a->setEnabled(reinterpret_cast<MenuItem*>(p)->isEnabled());
    });
}

// The main window's widgets: title, menus, button bar, message bar with its
// indicators and clock, and the background, in the screen's working area.
void buildMainView(MainView& view, MainWindow& win)
{
    view.setWindowTitle(win.title());
    if (const QPixmap icon = kitBitmap(win.icon); !icon.isNull())
        view.setWindowIcon(QIcon(icon));
    for (auto& pull : win.menu().items) {
        if (pull->separator)
            continue;
        QMenu* m = view.menuBar()->addMenu(pull->caption);
        buildMenu(m, *pull, &view);
    }
    QScreen* screen = view.screen() ? view.screen() : QGuiApplication::primaryScreen();
    if (!win.buttons().empty()) {
        // The bar wraps: a new row of buttons where the screen's width ends,
        // so that every button can be reached.
        const int width = screen ? screen->availableGeometry().width() : 1024;
        QToolBar* bar = nullptr;
        const auto newRow = [&] {
            if (bar)
                view.addToolBarBreak(Qt::TopToolBarArea);
            bar = new QToolBar(&view);
            bar->setMovable(false);
            bar->setFloatable(false);
            view.addToolBar(Qt::TopToolBarArea, bar);
        };
        newRow();
        QStyle* st = bar->style();
        const int spacing = st->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, bar);
        const int room = width - 2 * (st->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, bar) +
                                      st->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, bar)) - 12;
        int used = 0;
        for (auto& b : win.buttons()) {
            auto* tb = new QToolButton(bar);
            tb->setText(b->caption);
            tb->setToolTip(b->tooltip);
            // Hovering shows the button's text in the message bar.
            tb->setStatusTip(b->message);
            tb->setIcon(QIcon(kitBitmap(b->bitmap)));
            tb->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            // The caption whole in the screen's font: the button as wide as it needs.
            const int captionWidth = tb->fontMetrics().horizontalAdvance(b->caption) + 10;
            tb->setFixedSize(std::max(win.buttonWidth, captionWidth), win.buttonHeight);
            BarButton* bp = b.get();
            QObject::connect(tb, &QToolButton::clicked, &view, [bp, &win] { guarded([&] { win.press(*bp); }); });
            if (used > 0 && used + spacing + tb->width() > room) {
                newRow();
                tb->setParent(bar);
                used = 0;
            }
            used += (used > 0 ? spacing : 0) + tb->width();
            bar->addWidget(tb);
            view.buttons.emplace_back(tb, bp);
        }
    }
    view.message = new QLabel(win.messageText());
    view.statusBar()->addWidget(view.message, 1);
    if (win.showKeyboardState) {
        auto indicator = [&view](const QString& text) {
            auto* l = new QLabel(text);
            l->setAlignment(Qt::AlignCenter);
            l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("MMMM")));
            l->setFrameShape(QFrame::Panel);
            l->setFrameShadow(QFrame::Sunken);
            view.statusBar()->addPermanentWidget(l);
            return l;
        };
        view.caps = indicator(QStringLiteral("Caps"));
        view.num = indicator(QStringLiteral("Num"));
        view.ins = indicator(QStringLiteral("Ins"));
    }
    if (win.showClock) {
        view.clock = new QLabel(QDateTime::currentDateTime().toString("dd/MM/yyyy  HH:mm:ss"));
        view.statusBar()->addPermanentWidget(view.clock);
    }
    view.setCentralWidget(new Background(kitBitmap(win.background), win.brush));
    // Maximized. Without a window manager (a bare X server) Qt does not
    // maximize by itself, so the window is first given the screen's working
    // area.
    if (screen)
        view.setGeometry(screen->availableGeometry());
}

} // namespace

int QtBackend::runMainWindow(MainWindow& win)
{
    MainView view(win);
    win.native = &view;
    buildMainView(view, win);
    std::unique_ptr<KeyWatch> keyWatch;
    if (win.showKeyboardState) {
        view.showKeyboardState();
        MainView* vp = &view;
        keyWatch = std::make_unique<KeyWatch>([vp] { vp->showKeyboardState(); });
        qApp->installEventFilter(keyWatch.get());
        g_keyWatchActive = true;
    }
    struct WatchOff {
        bool on;
        ~WatchOff()
        {
            if (on)
                g_keyWatchActive = false;
        }
    } watchOff{win.showKeyboardState};
    QTimer clockTimer;
    if (win.showClock) {
        QLabel* clock = view.clock;
        QObject::connect(&clockTimer, &QTimer::timeout, &view,
                         [clock] { clock->setText(QDateTime::currentDateTime().toString("dd/MM/yyyy  HH:mm:ss")); });
        clockTimer.start(1000);
    }
    refresh(win);
    view.showMaximized();
    {
        MainView* vp = &view;
        LoopEntry entry([vp] {
            vp->closing = true;
            vp->loop.quit();
        });
        if (win.isRunning() && !g_pending)
            view.loop.exec();
    }
    win.native = nullptr;
    rethrowPending();
    return 0;
}

MainWindowLayout::MainWindowLayout(MainWindow& win) : win_(win), nativeBefore_(win.native)
{
    initKitResources();
    auto* view = new MainView(win);
    view_.reset(view);
    win.native = view;
    buildMainView(*view, win);
    QtBackend().refresh(win);
    view->show();
}

MainWindowLayout::~MainWindowLayout()
{
    view_.reset();
    win_.native = nativeBefore_;
}

QMainWindow* MainWindowLayout::view() const { return view_.get(); }

void QtBackend::refresh(MainWindow& win)
{
    auto* view = static_cast<MainView*>(win.native);
    if (!view)
        return;
    view->setWindowTitle(win.title());
    if (view->message)
        view->message->setText(win.messageText());
    for (auto& [tb, b] : view->buttons)
        tb->setEnabled(b->isEnabled());
}

void QtBackend::closeMainWindow(MainWindow& win)
{
    auto* view = static_cast<MainView*>(win.native);
    if (!view)
        return;
    view->closing = true;
    view->close();
    view->loop.quit();
}

std::optional<QSize> QtBackend::frontWindowSize() const
{
    // Not a wait box or the wait dialog: they only stand in front of the
    // window a report or a long action was started from.
    QWidget* w = QApplication::activeWindow();
    if (!w || w == waitDialog_.get())
        w = beforeWait_;
    while (w && w->objectName() == QStringLiteral("waitBox"))
        w = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    if (w && w->isVisible())
        return w->size();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow*>(w))
            return w->size();
    return std::nullopt;
}

void QtBackend::processEvents()
{
    QCoreApplication::processEvents();
}

void QtBackend::defer(int ms, std::function<void()> fn)
{
    QTimer::singleShot(ms, qApp, [fn = std::move(fn)] { guarded(fn); });
}

} // namespace pemk::kit
