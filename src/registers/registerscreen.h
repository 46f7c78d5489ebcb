#pragma once
// The screen every register of the data root shares: a list over the register's table
// (opened shared by the caller) with an order selector, searches and the actions Insert,
// Alter, Delete, View, Report and Exit. A register gives its columns, orders, searches
// and dialogs; the screen runs the common steps:
//
//   RegisterLayout lay;  lay.title = "Cadastro de ..."; lay.columns = {...}; ...
//   lay.onInsert = [&](RegisterScreen& s) { s.insert(spec); };
//   RegisterScreen screen(*table, std::move(lay));
//   screen.exec();
//   core::CLOSEALL();
//
// Insert works with a reserved record: the code rule appends a record holding only the
// new code as soon as the code is accepted (reserveCode), so other stations see it;
// "&Cancela" deletes it again. Alter and Delete take one lock with core::TRAVAREG when
// confirmed. Alter's "&Ok" checks under that lock that no other station changed the record
// since the dialog loaded it (checkAlter, the one check of every register's Alter); when
// one did, it says so and shows the stored values instead of writing over them. Delete
// makes the same check against the record as the list read it (checkDelete).
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/operations.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::registers {

// Told (title "Atenção") when Alter's "&Ok" finds the record its dialog loaded changed by
// another station meanwhile (the dialog then shows the stored values), or deleted (nothing
// is written). `code` is the record's code as the list shows it.
QString changedElsewhere(const QString& code);
QString deletedElsewhere(const QString& code);
inline const QString kCodeExists = QStringLiteral("Atenção codigo já existe !!!");
inline const QString kInUseExclusive = QStringLiteral("Arquivo está em uso em modo exclusivo");

struct RegisterOrder {
    QString caption;  // shown in the order selector
    int tag = 1;      // tag position of the table
};

struct RegisterColumn {
    QString header;
    int width = 0;
    std::function<QString(const xbase::Table&)> cell;
};

// One search key: asked in the input box "Procura", prepared by `key` and sought on the
// tag of order `order`.
struct RegisterSearch {
    QString caption;   // form B: the button's caption ("&Nome")
    QString tooltip;   // form B: the button's tooltip
    int order = 0;     // index in RegisterLayout::orders
    QString prompt;    // "Digite o Nome"
    std::function<QString(const QString&)> key;  // the answer as sought
    QString notFound;  // message (title "Informação")
    bool backToFirst = false;  // not found: the first record instead of the one highlighted before
};

class RegisterScreen;

// What the check of a loaded record under its lock came to (checkAlter).
enum class AlterCheck {
    Write,    // locked and as loaded: the caller writes its buffers into it and unlocks it
    Dropped,  // the lock was refused, or the record deleted elsewhere: nothing is written
    Changed,  // changed elsewhere: `image` is now the stored record, on which the table
              // stands (unlocked), for the caller to load into its dialog
};

struct RegisterLayout {
    QString title;
    int width = 560, height = 380;  // pixels
    std::vector<RegisterColumn> columns;
    std::vector<RegisterOrder> orders;
    int startOrder = 0;
    // Form A: one "&Pesquisar" button that searches by the order in force (one entry
    // per order, in the orders' sequence). Form B: one button per entry.
    enum class SearchForm { A, B } searchForm = SearchForm::A;
    std::vector<RegisterSearch> searches;
    QString reportCaption = QStringLiteral("&Imprimir");
    QString reportTooltip = QStringLiteral("Imprimir");
    QString exitCaption = QStringLiteral("&Sair");

    std::function<void(RegisterScreen&)> onInsert, onAlter, onView, onDelete, onReport;
    // Form A's "&Pesquisar" (default: searchByOrder).
    std::function<void(RegisterScreen&)> onSearch;
    // Told after the order selector has set the chosen order (its caption).
    std::function<void(RegisterScreen&, const QString& caption)> onOrder;
};

// The list of a register: the table's records (deleted ones hidden) in the order in force.
class RegisterRows : public kit::RowSource {
public:
    RegisterRows(xbase::Table& t, const std::vector<RegisterColumn>& columns, const std::vector<RegisterOrder>& orders);
    // Reads the rows again; the table stays on its record.
    void reload();
    int rowCount() const override { return int(rows_.size()); }
    int currentRow() const override;
    void goTo(int row) override;
    QString cell(int row, int column) const override;
    QStringList orders() const override;
    int currentOrder() const override;
    // Sets the order's tag and goes to its first record.
    void setOrder(int order) override;
    // The record at `recno` as the list read it (recordImage); empty when the list holds
    // none there.
    std::string readAt(uint32_t recno) const;

private:
    xbase::Table& t_;
    const std::vector<RegisterColumn>& columns_;
    const std::vector<RegisterOrder>& orders_;
    std::vector<QStringList> rows_;
    std::vector<uint32_t> recnos_;
    std::vector<std::string> images_;  // each row's record as read
};

// The Insert dialog's reservation: set once the code rule has appended the record.
struct Reservation {
    bool ADDSIM = false;
    QString code;
    uint32_t recno = 0;
};

// The code rule's common end: when `code` is already registered (tag `codeTag`), says
// "Atenção codigo já existe !!!" (title "Informação") and returns false. Otherwise
// appends a record holding only the code (the append locks it), commits it and fills
// `r`. Should another station reserve the same code at the same moment, the later
// record gives way (it is deleted again and the code is refused). The table keeps its
// order; it stands on the reserved record.
bool reserveCode(xbase::Table& t, int codeTag, const char* codeField, const QString& code, Reservation& r);

// The next code after the last one in `codeTag` order, `width` digits with leading
// zeros ("001" for an empty table); empty when it would not fit in `width` digits.
QString nextCode(xbase::Table& t, int codeTag, const char* codeField, int width);

// A code typed as digits, zero-padded to `width`; other text is returned trimmed.
QString padCode(const QString& typed, int width);

struct InsertSpec {
    // Shows the Insert dialog; its code rule fills the reservation. True on "&Ok".
    std::function<bool(Reservation&)> dialog;
    // Writes the edit buffers into the reserved record (current, locked).
    std::function<void(xbase::Table&)> store;
    // Lock the reserved record again with TRAVAREG before writing (standard texts,
    // municipalities); the companies write under the append's lock.
    bool relock = true;
};

struct AlterSpec {
    // The record's code, as its messages name it.
    std::function<QString(const xbase::Table&)> code;
    // The current record into the edit buffers.
    std::function<void(xbase::Table&)> load;
    // The edit buffers into the current (locked) record.
    std::function<void(xbase::Table&)> store;
    // Shows the Alter dialog. Its "&Ok" calls `ok`: true means close the dialog (saved,
    // or the lock was refused); false means the buffers were reloaded with the record's
    // current values and the dialog stays open (refresh it).
    std::function<void(const std::function<bool()>& ok)> dialog;
    bool cancelTone = false;  // 2000 Hz then 1000 Hz when left with "&Cancela" or Esc
};

class RegisterScreen {
public:
    RegisterScreen(xbase::Table& t, RegisterLayout layout);
    ~RegisterScreen();
    RegisterScreen(const RegisterScreen&) = delete;
    RegisterScreen& operator=(const RegisterScreen&) = delete;

    // Goes to the starting order's first record, builds the screen and runs it.
    void exec();

    xbase::Table& table() const { return t_; }
    const RegisterLayout& layout() const { return lay_; }
    RegisterRows& rows() { return rows_; }
    kit::Dialog* dialog() const { return dlg_.get(); }
    kit::Browse* list() const { return list_; }
    // Index of the order in force.
    int order() const;

    // Choosing an order: its tag, first record, list refreshed and focused.
    void setOrder(int index);
    // The same for the order whose selector caption is `caption` (none: nothing changes).
    void setOrder(const QString& caption);
    // A search; returns true when found.
    bool search(const RegisterSearch& s);
    // Form A: the search of the order in force.
    bool searchByOrder();
    // The list read again, shown and given the focus.
    void refreshList();

    // The pattern's actions over the highlighted record.
    void insert(const InsertSpec& spec);
    void alter(const AlterSpec& spec);
    void view(const std::function<void(xbase::Table&)>& show);
    // Asks `question` (title "Confirmação"); yes: lock, delete, tones, first record. The
    // record is deleted only while it is stored as the list showed it (checkDelete); `code`
    // names it in the messages.
    bool remove(const QString& question, const QString& code);
    // Delete's check of the record at `recno` once the user confirmed: as Alter's "&Ok"
    // (checkAlter), against the record as the list read it. Write: locked, to be deleted.
    // Dropped: the lock was refused, or the record deleted elsewhere (told). Changed: another
    // station changed it since the list showed it (told); the table stands on it, unlocked,
    // and the list is read again to show it as stored.
    AlterCheck checkDelete(uint32_t recno, const QString& code);
    // Runs a report, then the list goes back to its first record.
    void report(const std::function<void()>& run);

private:
    xbase::Table& t_;
    RegisterLayout lay_;
    RegisterRows rows_;
    std::unique_ptr<kit::Dialog> dlg_;
    kit::Browse* list_ = nullptr;
    kit::Combo* orderBox_ = nullptr;
};

// A register's lookup dialog: its table, rows, list and order selector, for the order
// and search routines its buttons call.
struct LookupList {
    xbase::Table& table;
    RegisterRows& rows;
    kit::Browse& list;
    kit::Combo& box;
};

// The order chosen by its caption: its tag, first record, list refreshed and focused.
// An unknown caption changes nothing.
void lookupOrder(const QString& caption, const LookupList& lk);

// A lookup's search: asks `prompt` in the input box "Procura" (`initial` offered); on an
// answer the table takes tag `tag` and the selector shows order `order`, then key(answer)
// is sought. Found: the short tone. Not found (or an empty key): `notFound` (title
// "Informação") and the record highlighted before (the first when none was). Either way
// the list is read again and focused, in the order searched.
void lookupSearch(const LookupList& lk, int order, int tag, const QString& prompt, const QString& initial,
                  const std::function<QString(const QString&)>& key, const QString& notFound);

// The data root `root` as start-up leaves it: the shared tables and their indexes exist,
// made without showing anything (a script then holds only the register's own steps),
// and all tables closed again.
void prepareDataRoot(const QString& root);

// The driver's forms of the register screens (see core::Routine): the data root
// prepared as above, then the routine, then all tables closed; exit code 0.
kit::Operation onDataRoot(std::function<void()> routine);

// The same with company `number` ("01".."99") current: its folder, tables and chart
// index made as well. False (nothing made) when `number` is no company number.
bool prepareCompanyRoot(const QString& root, const QString& number);

// The company's root prepared for the first word ("01" when none; exit 2 when it is no
// company number), then the routine; exit code 0. The second closes all tables after.
kit::Operation onCompanyRoot(std::function<void()> routine);
kit::Operation onCompanyRootThenClose(std::function<void()> routine);

// All fields of the current record as stored, for change checks.
std::string recordImage(const xbase::Table& t);

// Alter's "&Ok" over the record at `recno`, which its dialog loaded as `image` (recordImage)
// and whose code is `code`: the record is locked with core::TRAVAREG (which reads it as
// stored) and compared with what the dialog loaded.
AlterCheck checkAlter(xbase::Table& t, uint32_t recno, std::string& image, const QString& code);

} // namespace pemk::registers
