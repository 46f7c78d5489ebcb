/*
 * Implements the register screen and its helpers. RegisterRows walks the table in the order in
 * force and keeps, per row, the cells, the record number and a raw image of the record.
 * RegisterScreen builds the dialog around that list and runs the insert, alter, delete, view and
 * report steps, each ending in refreshList, which reloads the rows and refocuses the grid. Alter
 * and delete lock the record through checkAlter and compare it with an image taken earlier, so
 * another station's change is never overwritten. The prepare and onDataRoot/onCompanyRoot helpers
 * wrap a routine as a driver operation over a freshly created root.
 */
#include "registers/registerscreen.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "core/app.h"
#include "core/opening.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/shared.h"
#include "core/tables.h"
#include "engine/registerbook.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "kit/scripted.h"
#include "xbase/table.h"

#include <algorithm>

namespace pemk::registers {

namespace {
// Title of the plain information messages (search not found, code exists).
const QString kInfo = QStringLiteral("Informação");
} // namespace

// ---- the list ----

RegisterRows::RegisterRows(xbase::Table& t, const std::vector<RegisterColumn>& columns,
                           const std::vector<RegisterOrder>& orders)
    : t_(t), columns_(columns), orders_(orders)
{
}

void RegisterRows::reload()
{
    // Noted before the walk, because the walk always ends with the table at end of file.
    const bool atEnd = t_.eof();
    const uint32_t keep = t_.recNo();
    rows_.clear();
    recnos_.clear();
    images_.clear();
    for (t_.goTop(); !t_.eof(); t_.skip()) {
        recnos_.push_back(t_.recNo());
        // Each row keeps the record as read here, so checkDelete compares against what the list
        // showed, not a later read.
        images_.push_back(recordImage(t_));
        QStringList row;
        for (const auto& c : columns_)
            row << (c.cell ? c.cell(t_) : QString());
        rows_.push_back(row);
    }
    // Returns to the noted record only when there was one and it is still within the file; a
    // record deleted meanwhile, or an end-of-file start, sends the table to the first record.
    if (!atEnd && keep >= 1 && keep <= t_.recCount()) {
        t_.goTo(keep);
        if (t_.isDeleted())
            t_.goTop();
    } else {
        t_.goTop();
    }
}

// Linear search for the table's record number; a record the list does not hold (end of file, say)
// gives row 0.
int RegisterRows::currentRow() const
{
    for (size_t i = 0; i < recnos_.size(); ++i)
        if (recnos_[i] == t_.recNo())
            return int(i);
    return 0;
}

// Row indexes outside the list are ignored and the table does not move.
void RegisterRows::goTo(int row)
{
    if (row >= 0 && row < rowCount())
        t_.goTo(recnos_[size_t(row)]);
}

// The empty string returned when the record is not listed never equals a recordImage, which always
// has its deletion flag, so checkAlter then reports Changed.
std::string RegisterRows::readAt(uint32_t recno) const
{
    for (size_t i = 0; i < recnos_.size(); ++i)
        if (recnos_[i] == recno)
            return images_[i];
    return {};
}

QString RegisterRows::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    // QStringList::value gives an empty cell for a column index the row lacks.
    return rows_[size_t(row)].value(column);
}

QStringList RegisterRows::orders() const
{
    QStringList out;
    for (const auto& o : orders_)
        out << o.caption;
    return out;
}

// A tag matching no configured order gives index 0.
int RegisterRows::currentOrder() const
{
    for (size_t i = 0; i < orders_.size(); ++i)
        if (orders_[i].tag == t_.order())
            return int(i);
    return 0;
}

// An out-of-range index changes nothing; a valid one sets the tag, goes to its first record and
// rebuilds the rows.
void RegisterRows::setOrder(int order)
{
    if (order < 0 || order >= int(orders_.size()))
        return;
    t_.setOrder(orders_[size_t(order)].tag);
    t_.goTop();
    reload();
}

// ---- codes and reservations ----

QString padCode(const QString& typed, int width)
{
    // Examples with width 3: " 7 " gives "007", "0042" gives "042", "12a" gives "12a", "12345"
    // stays "12345" since rightJustified does not truncate by default.
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return t;
    // Digits outside ASCII pass isDigit, so they are rejected here and the text is returned
    // unpadded.
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > 127)
            return t;
    QString digits = t;
    // At least one digit is kept, so "000" becomes "0" and then pads back to "000".
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return digits.rightJustified(width, QLatin1Char('0'));
}

QString nextCode(xbase::Table& t, int codeTag, const char* codeField, int width)
{
    const int keepOrder = t.order();
    t.setOrder(codeTag);
    // The last record in code order holds the highest code; an empty table is at end of file and
    // gives last = 0, hence "001" for width 3.
    t.goBottom();
    long last = 0;
    if (!t.eof())
        last = core::fieldText(t, codeField).trimmed().toLong();
    t.setOrder(keepOrder);
    const QString next = QString::number(last + 1).rightJustified(width, QLatin1Char('0'));
    // Example width 3: last "041" gives "042"; last "999" gives "1000", four characters, so an
    // empty string is returned.
    return next.size() > width ? QString() : next;
}

bool reserveCode(xbase::Table& t, int codeTag, const char* codeField, const QString& code, Reservation& r)
{
    uint32_t mine = 0;
    // Only the Reserved outcome fills the reservation; both refusals message the user and leave
    // `r` untouched.
    switch (engine::reserveCode(t, codeTag, codeField, code, mine)) {
    case engine::CodeReservation::Exists:
        kit::MsgInfo(kCodeExists, kInfo);
        return false;
    case engine::CodeReservation::Locked:
        kit::MsgStop(QStringLiteral("Registro em Uso Na Rede"), QStringLiteral("Atenção"));
        return false;
    case engine::CodeReservation::Reserved:
        break;
    }
    // ADDSIM is what insert reads to know a reserved record exists to save or delete.
    r.ADDSIM = true;
    r.code = code;
    r.recno = mine;
    return true;
}

std::string recordImage(const xbase::Table& t)
{
    // The deletion flag comes first, so a record deleted elsewhere differs from its live image
    // even with equal fields.
    std::string out(t.isDeleted() ? "*" : " ");
    for (int i = 1; i <= t.fieldCount(); ++i)
        out += t.raw(i);
    return out;
}

QString changedElsewhere(const QString& code)
{
    return QStringLiteral("O registro ") + code.trimmed() + QStringLiteral(" foi alterado em outra estação");
}

QString deletedElsewhere(const QString& code)
{
    return QStringLiteral("O registro ") + code.trimmed() + QStringLiteral(" foi excluído em outra estação");
}

AlterCheck checkAlter(xbase::Table& t, uint32_t recno, std::string& image, const QString& code)
{
    // On Write the lock taken here is still held when returning; the caller writes and unlocks.
    t.goTo(recno);
    if (!core::TRAVAREG(t))
        return AlterCheck::Dropped;  // the lock routine has said why
    if (t.isDeleted()) {
        t.unlock();
        kit::MsgAlert(deletedElsewhere(code), QStringLiteral("Atenção"));
        return AlterCheck::Dropped;
    }
    // Compared under the lock, so no other station can write between this comparison and the
    // caller's write.
    const std::string now = recordImage(t);
    if (now == image)
        return AlterCheck::Write;
    // Not held while the user looks at the stored values and decides again.
    t.unlock();
    kit::MsgAlert(changedElsewhere(code), QStringLiteral("Atenção"));
    // The image now matches the stored record, so a second "&Ok" with no further outside change
    // returns Write.
    image = now;
    return AlterCheck::Changed;
}

// ---- the screen ----

RegisterScreen::RegisterScreen(xbase::Table& t, RegisterLayout layout)
    : t_(t), lay_(std::move(layout)), rows_(t_, lay_.columns, lay_.orders)
{
}

RegisterScreen::~RegisterScreen() = default;

int RegisterScreen::order() const { return rows_.currentOrder(); }

void RegisterScreen::exec()
{
    // The starting order is clamped: startOrder 5 with three orders uses index 2, a negative one
    // index 0.
    if (!lay_.orders.empty())
        t_.setOrder(lay_.orders[size_t(std::clamp(lay_.startOrder, 0, int(lay_.orders.size()) - 1))].tag);
    t_.goTop();
    rows_.reload();
    t_.goTop();

    const int w = lay_.width, h = lay_.height;
    dlg_ = std::make_unique<kit::Dialog>(lay_.title, w, h);
    kit::Dialog& dlg = *dlg_;
    const int listW = w - 140, btnCol = w - 125, btnW = 110, btnH = 26;
    const bool formB = lay_.searchForm == RegisterLayout::SearchForm::B;
    // Form B keeps 90 pixels at the bottom for the search label and its row of buttons.
    const int listH = formB ? h - 90 : h - 20;
    list_ = &dlg.browse(10, 10, listW, listH, rows_);
    for (const auto& c : lay_.columns)
        list_->addColumn(c.header, c.width);

    // Each button goes 30 pixels below the previous one; the order selector is placed under the
    // last.
    int row = 10;
    auto addButton = [&](const QString& caption, const QString& bitmap, const QString& tip,
                         std::function<void()> action) -> kit::Button& {
        kit::Button& b = dlg.button(row, btnCol, caption, btnW, btnH, std::move(action));
        b.bitmap = bitmap;
        b.setTooltip(tip);
        row += btnH + 4;
        return b;
    };
    // Wraps a layout hook so an unset hook makes its button do nothing.
    auto call = [this](const std::function<void(RegisterScreen&)>& fn) {
        return [this, fn] {
            if (fn)
                fn(*this);
        };
    };
    addButton(QStringLiteral("&Incluir"), QStringLiteral("RES_INCLUIR"), QStringLiteral("Incluir Registro"),
              call(lay_.onInsert));
    addButton(QStringLiteral("&Alterar"), QStringLiteral("RES_ALTERAR"), QStringLiteral("Alterar Registro"),
              call(lay_.onAlter));
    addButton(QStringLiteral("&Excluir"), QStringLiteral("RES_EXCLUIR"), QStringLiteral("Excluir Registro"),
              call(lay_.onDelete));
    addButton(QStringLiteral("&Visualizar"), QStringLiteral("RES_VISUALIZ"), QStringLiteral("Visualizar Registro"),
              call(lay_.onView));
    if (!formB) {
        addButton(QStringLiteral("&Pesquisar"), QStringLiteral("RES_PESQUISA"), QStringLiteral("Pesquisa Registro"),
                  [this] {
                      if (lay_.onSearch)
                          lay_.onSearch(*this);
                      else
                          searchByOrder();
                  });
    }
    addButton(lay_.reportCaption, QStringLiteral("RES_IMPRIMIR"), lay_.reportTooltip, call(lay_.onReport));
    kit::Button& exit = addButton(lay_.exitCaption, QStringLiteral("RES_SAIDA"), QStringLiteral("Sair do Cadastro"),
                                  [&dlg] { dlg.end(kit::IdCancel); });
    exit.cancel = true;

    if (formB)
        dlg.say(row + 4, btnCol, QStringLiteral("Selecione a Ordem"), btnW, 16);
    orderBox_ = &dlg.orderSelector(row + (formB ? 22 : 4), btnCol, btnW, 22, *list_);
    // The register's onOrder hook is told only for an index inside the orders list.
    list_->onOrder = [this](int i) {
        if (lay_.onOrder && i >= 0 && i < int(lay_.orders.size()))
            lay_.onOrder(*this, lay_.orders[size_t(i)].caption);
    };
    if (formB) {
        dlg.say(h - 74, 10, QStringLiteral("Pesquisas - ALT+Letra"), 200, 16);
        int col = 10;
        for (const auto& s : lay_.searches) {
            // The button keeps the address of an element of lay_.searches, which lives as long as
            // the screen.
            const RegisterSearch* sp = &s;
            dlg.button(h - 54, col, s.caption, 90, btnH, [this, sp] { search(*sp); }).setTooltip(s.tooltip);
            col += 96;
        }
    }
    dlg.exec();
    // Cleared before the dialog is destroyed, so refreshList and setOrder called later skip the
    // widgets.
    orderBox_ = nullptr;
    list_ = nullptr;
    dlg_.reset();
}

void RegisterScreen::refreshList()
{
    // The rows are reloaded even when no dialog is open; only the grid refresh needs one.
    rows_.reload();
    if (!list_)
        return;
    list_->refreshRows();
    core::XSETFOCUS(*list_);
}

void RegisterScreen::setOrder(int index)
{
    rows_.setOrder(index);
    // The selector is reset only when it is not already on that index, as when the change came
    // from it.
    if (orderBox_ && orderBox_->current() != index)
        orderBox_->setItems(rows_.orders(), index);
    refreshList();
}

void RegisterScreen::setOrder(const QString& caption)
{
    for (size_t i = 0; i < lay_.orders.size(); ++i)
        if (lay_.orders[i].caption == caption)
            setOrder(int(i));
}

bool RegisterScreen::search(const RegisterSearch& s)
{
    // Position noted before the question so a failed search can return to it.
    const uint32_t before = t_.recNo();
    const bool wasEof = t_.eof();
    const std::optional<QString> answer =
        kit::MsgGet(QStringLiteral("Procura"), s.prompt, {}, QStringLiteral("RES_LUPA"));
    // A cancelled question leaves order and record as they were.
    if (!answer) {
        refreshList();
        return false;
    }
    // The order switches only for a valid index different from the current one; the list catches
    // up in refreshList.
    if (s.order >= 0 && s.order < int(lay_.orders.size()) && s.order != order()) {
        t_.setOrder(lay_.orders[size_t(s.order)].tag);
        if (orderBox_)
            orderBox_->setItems(rows_.orders(), s.order);
    }
    const QString key = s.key ? s.key(*answer) : *answer;
    bool found = false;
    // An empty key counts as not found; the key is sought as CP1252 bytes.
    if (!key.isEmpty() && t_.seek(base::toCp1252(key))) {
        found = true;
        kit::toneOk();
    } else {
        kit::MsgInfo(s.notFound, kInfo);
        // With backToFirst set, or when no record was highlighted before, a miss goes to the first
        // record.
        if (s.backToFirst || wasEof)
            t_.goTop();
        else
            t_.goTo(before);
    }
    refreshList();
    return found;
}

bool RegisterScreen::searchByOrder()
{
    // Uses the first search entry whose order is the one in force; with none, nothing is asked and
    // false is returned.
    const int o = order();
    for (const auto& s : lay_.searches)
        if (s.order == o)
            return search(s);
    return false;
}

void RegisterScreen::insert(const InsertSpec& spec)
{
    // Zero stands for no highlighted record, so backing out goes to the first record.
    const uint32_t NREC = t_.eof() ? 0 : t_.recNo();
    auto backToNoted = [&] {
        if (NREC)
            t_.goTo(NREC);
        else
            t_.goTop();
    };
    Reservation r;
    // A spec without a dialog behaves as a cancelled one.
    const bool LSAVE = spec.dialog ? spec.dialog(r) : false;
    if (LSAVE) {
        if (r.ADDSIM) {
            t_.goTo(r.recno);
            // If the relock is refused nothing is written and the reserved record keeps only its
            // code.
            if (spec.relock && !core::TRAVAREG(t_)) {
                refreshList();
                return;
            }
            if (spec.store)
                spec.store(t_);
            engine::saveRecord(t_);
            kit::toneOk();
        }
    } else if (r.ADDSIM) {
        t_.goTo(r.recno);
        if (!core::TRAVAREG(t_)) {
            refreshList();
            return;
        }
        engine::deleteRecord(t_);
        kit::toneCancel();
        backToNoted();
    } else {
        backToNoted();
    }
    refreshList();
}

void RegisterScreen::alter(const AlterSpec& spec)
{
    if (t_.eof())
        return;
    const uint32_t NREC = t_.recNo();
    // Taken before loading the buffers, so "&Ok" compares the store against what the dialog first
    // showed.
    std::string image = recordImage(t_);
    const QString code = spec.code ? spec.code(t_) : QString();
    if (spec.load)
        spec.load(t_);
    bool confirmed = false;  // left through "&Ok", saved or not
    auto ok = [&]() -> bool {
        switch (checkAlter(t_, NREC, image, code)) {
        case AlterCheck::Dropped:
            // A refused lock or a deletion elsewhere closes the dialog as if confirmed, so no
            // cancel tone sounds.
            confirmed = true;
            return true;
        case AlterCheck::Changed:
            // Changed: the table stands on the stored record, so reloading shows the other
            // station's values and the dialog stays open.
            if (spec.load)
                spec.load(t_);
            return false;
        case AlterCheck::Write:
            break;
        }
        if (spec.store)
            spec.store(t_);
        engine::saveRecord(t_);
        // checkAlter kept the lock on Write, so it is released only after the save.
        t_.unlock();
        confirmed = true;
        kit::toneOk();
        return true;
    };
    if (spec.dialog)
        spec.dialog(ok);
    if (!confirmed && spec.cancelTone)
        kit::toneCancel();
    // Back to the altered record; if it has been deleted meanwhile, the first record instead.
    t_.goTo(NREC);
    if (t_.isDeleted())
        t_.goTop();
    refreshList();
}

void RegisterScreen::view(const std::function<void(xbase::Table&)>& show)
{
    if (t_.eof())
        return;
    if (show)
        show(t_);
    refreshList();
}

AlterCheck RegisterScreen::checkDelete(uint32_t recno, const QString& code)
{
    // Compared with the list's image, not a fresh read, so a change made since the list was drawn
    // is caught.
    std::string listed = rows_.readAt(recno);
    const AlterCheck check = checkAlter(t_, recno, listed, code);
    if (check == AlterCheck::Changed)
        refreshList();
    else if (check == AlterCheck::Dropped && t_.isDeleted())
        refreshList();
    return check;
}

bool RegisterScreen::remove(const QString& question, const QString& code)
{
    if (t_.eof())
        return false;
    const uint32_t recno = t_.recNo();
    if (!kit::MsgYesNo(question, QStringLiteral("Confirmação")))
        return false;
    // On Write the lock from checkAlter is still held for deleteRecord.
    if (checkDelete(recno, code) != AlterCheck::Write)
        return false;
    engine::deleteRecord(t_);
    kit::toneOk();
    t_.goTop();
    refreshList();
    return true;
}

void RegisterScreen::report(const std::function<void()>& run)
{
    if (run)
        run();
    t_.goTop();
    refreshList();
}

void lookupOrder(const QString& caption, const LookupList& lk)
{
    // The caption is looked up among the rows' order captions, not the layout's.
    const int i = lk.rows.orders().indexOf(caption);
    if (i < 0)
        return;
    lk.rows.setOrder(i);  // the tag and its first record
    // The selector is reset only when it does not already show the chosen order.
    if (lk.box.current() != i)
        lk.box.setItems(lk.rows.orders(), i);
    lk.list.refreshRows();
    core::XSETFOCUS(lk.list);
}

void lookupSearch(const LookupList& lk, int order, int tag, const QString& prompt, const QString& initial,
                  const std::function<QString(const QString&)>& key, const QString& notFound)
{
    xbase::Table& t = lk.table;
    const uint32_t before = t.recNo();
    const bool wasEof = t.eof();
    const std::optional<QString> answer = kit::MsgGet(QStringLiteral("Procura"), prompt, initial, QStringLiteral("RES_LUPA"));
    if (answer) {
        // Unlike RegisterScreen::search, the tag and selector are set on every answer, even when
        // already in force.
        t.setOrder(tag);
        lk.box.setItems(lk.rows.orders(), order);
        const QString k = key(*answer);
        if (!k.isEmpty() && t.seek(base::toCp1252(k))) {
            kit::toneOk();
        } else {
            kit::MsgInfo(notFound, kInfo);
            if (wasEof)
                t.goTop();
            else
                t.goTo(before);
        }
    }
    // The rows are reloaded whether the question was answered or cancelled.
    lk.rows.reload();
    lk.list.refreshRows();
    core::XSETFOCUS(lk.list);
}

void prepareDataRoot(const QString& root)
{
    core::setDataRoot(root);
    {
        // Creation runs under a silent script backend for this scope only, so no dialogs appear;
        // the previous backend returns at the brace.
        kit::ScriptBackend quiet;
        kit::ScopedBackend scope(quiet);
        core::CRIADBFE();
        core::CRIACDX();
    }
    // All tables closed so the routine opens its own.
    core::CLOSEALL();
}

bool prepareCompanyRoot(const QString& root, const QString& number)
{
    core::setDataRoot(root);
    // The root is set before the number check, so a bad number leaves it set with nothing created.
    if (!base::isCompanyNumber(number))
        return false;
    core::selectCompany(number);
    {
        kit::ScriptBackend quiet;
        kit::ScopedBackend scope(quiet);
        core::CRIADBFE();
        core::CRIACDX();
        core::CRIADBFF();
        core::CRIACDXEMP();
    }
    core::CLOSEALL();
    return true;
}

kit::Operation onDataRoot(std::function<void()> routine)
{
    return [routine = std::move(routine)](const kit::OperationContext& ctx) {
        prepareDataRoot(ctx.root);
        routine();
        core::CLOSEALL();
        return 0;
    };
}

kit::Operation onCompanyRoot(std::function<void()> routine)
{
    return [routine = std::move(routine)](const kit::OperationContext& ctx) {
        // The first argument picks the company, "01" by default; a non-company number gives exit
        // code 2 and the routine does not run. Tables stay open afterwards.
        if (!prepareCompanyRoot(ctx.root, ctx.args.value(0, QStringLiteral("01"))))
            return 2;
        routine();
        return 0;
    };
}

kit::Operation onCompanyRootThenClose(std::function<void()> routine)
{
    // CLOSEALL runs after the routine, and only when the company root was prepared.
    return onCompanyRoot([routine = std::move(routine)] {
        routine();
        core::CLOSEALL();
    });
}

} // namespace pemk::registers
