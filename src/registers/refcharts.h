#pragma once
// The referential charts of the data root, shared by every company: the ECD chart
// PLANOREF and the ECF chart PLANOECF (whose rows belong to a tax regime, RESPONS).
// Their consultation screens PLANOREF1 / PLANOECF1 with searches and listings, and the
// code checks and pickers the account dialogs use for an account's referential codes.
// Nothing here writes either chart; the imports fill them.
#include "kit/browse.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace pemk::xbase { class Table; }
namespace pemk::kit {
class Browse;
class Control;
class Get;
} // namespace pemk::kit

namespace pemk::registers {

// What an account dialog hands to the checks and pickers: the charts it keeps open shared
// with their indexes (`plaref`, `plaecf`), the code buffers (19 characters, in and out)
// and the names found (out), and the fields to redisplay and refocus when present.
struct RefCodes {
    xbase::Table* plaref = nullptr;
    xbase::Table* plaecf = nullptr;
    QString VP_CODREF = QString(19, QLatin1Char(' '));
    QString VP_NOMREF;
    QString VP_CODECF = QString(19, QLatin1Char(' '));
    QString VP_NOMECF;
    kit::Get* OP_CODREF = nullptr;
    kit::Control* OP_NOMREF = nullptr;
    kit::Get* OP_CODECF = nullptr;
    kit::Control* OP_NOMECF = nullptr;
    QString regime;  // the company's tax regime code: the ECF rows offered and preferred
};

// The rows of a chart a grid shows: every row in the order in force, or (ECF) only the
// rows whose RESPONS equals the regime. The table stays on the row highlighted.
class RefChartView : public kit::RowSource {
public:
    RefChartView(xbase::Table& t, std::function<bool(const xbase::Table&)> include = {});
    // Reads the rows again; the table stays on its record.
    void reload();
    int rowCount() const override { return int(rows_.size()); }
    int currentRow() const override;
    void goTo(int row) override;
    QString cell(int row, int column) const override;
    bool includes(const xbase::Table& t) const { return !include_ || include_(t); }
    const std::function<bool(const xbase::Table&)>& filter() const { return include_; }
    // First row in the order in force (end of file when none).
    void goTop();

private:
    xbase::Table& t_;
    std::function<bool(const xbase::Table&)> include_;
    std::vector<QStringList> rows_;
    std::vector<uint32_t> recnos_;
};

// The open grid of a screen or picker, for the searches.
struct RefChartGrid {
    xbase::Table& chart;
    RefChartView& view;
    kit::Browse& list;
};

// The consultation screens ("&Plano de Contas ECD" / "&Plano de Contas ECF").
void PLANOREF1();
void PLANOECF1();

// The searches: a small dialog "PESQUISA" asks for the beginning of a code or a name;
// the chart keeps the order searched. Always true.
bool PESQ_PLAREF_CTA(RefChartGrid& g);
bool PESQ_PLAREF_NOM(RefChartGrid& g);
bool PESQ_PLAECF_CTA(RefChartGrid& g);
bool PESQ_PLAECF_NOM(RefChartGrid& g);

// The listings: ask the order, print through the listing hook, back to the first row.
void PLANOREFIMPRIMIR(RefChartGrid& g);
void PLANOECFIMPRIMIR(RefChartGrid& g);

// The ECD code check: exact look-up of VP_CODREF. Found: the stored code and its name
// into the buffers (redisplayed); true. Not found: a message, the picker, false (the field
// keeps the focus) — except that a blank code left blank by the picker is accepted.
bool CHECKPLAREF(RefCodes& c);
// The ECD picker: a pick puts the code into VP_CODREF and the focus back on OP_CODREF.
bool CONSUPLANO_REF(RefCodes& c);
// The ECF twins, over the rows of the company's regime (`regime`). The picker refuses
// (false) when the company has no regime.
bool CHECKPLAECF(RefCodes& c);
bool CONSUPLANO_ECF(RefCodes& c);

inline const QString kNoRegime =
    QStringLiteral("Não exise regime informado para a empresa, verifique o cadastro da empresa!");

// A listing job: the chart in the order chosen from its first row, the rows to print
// (the ECF regime), the report's title.
struct RefListingJob {
    xbase::Table& chart;
    std::function<bool(const xbase::Table&)> include;
    QString title;
};
// Printing of the listings lives with the reports (reports::installRefListing).
using RefListing = std::function<void(RefListingJob& job)>;
void setRefListing(RefListing fn);
const RefListing& refListing();

// Test driver: the operations PLANOREF1, PLANOECF1 (argument: the regime) and the checks
// CHECKPLAREF / CHECKPLAECF (argument: the code; the outcome printed as an "info"
// message "Escolhido" "code name").
void registerRefChartOperations();

} // namespace pemk::registers
