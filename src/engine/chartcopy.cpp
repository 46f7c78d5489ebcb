/*
 * Copies another company's chart into the open one. companySession derives the source's session,
 * and copyChart checks the source's files, opens both charts and control tables under one
 * RunGuard, compares the two masks and asks its questions. It then reads every source account into
 * memory, and only after that takes the target's file lock and recovery record to delete and
 * append. Each refusal before lockFile returns with neither company written. An exception inside
 * the attempt puts the target back through the guard.
 */
#include "engine/chartcopy.h"

#include "engine/errors.h"
#include "engine/records.h"
#include "engine/runguard.h"
#include "engine/schema.h"
#include "xbase/field.h"
#include "xbase/path.h"

#include <array>
#include <vector>

namespace pemk::engine {

namespace {

const QString kInformacao = QStringLiteral("Informação");
const QString kPergunta = QStringLiteral("Pergunta");

struct MaskOf {
    std::int64_t ndi = 0;
    std::string graus;
    bool operator==(const MaskOf&) const = default;
};

// The mask of a control table's first record (none: an empty mask).
MaskOf maskOf(xbase::Table& con)
{
    con.setOrder(0);
    con.goTop();
    // A control table without a record gives ndi 0 and an empty mask, so two such tables count as
    // sharing a mask.
    if (con.eof())
        return {};
    const ControlRecord c(con);
    std::string graus = c.str(Control::C_GRAUS);
    // Leading blanks are dropped before comparing, so masks that differ only in leading padding
    // match.
    graus.erase(0, graus.find_first_not_of(' '));
    return {c.integer(Control::C_NDI), graus};
}

} // namespace

Session companySession(const Session& target, const QString& number)
{
    Session s = target;
    // For example, number "07" gives company "EMP07"; every other field of the target's session is
    // kept except the name, which is cleared.
    s.company = QStringLiteral("EMP") + number;
    s.number = number;
    s.name.clear();
    return s;
}

ChartCopyOutcome copyChart(const Session& target, const QString& sourceNumber, Notices& notices,
                           const std::function<void()>& afterAppend)
{
    // Copying the open company onto itself would delete its chart and bring nothing back.
    if (sourceNumber == target.number) {
        notices.refuse(QStringLiteral("A empresa informada é a própria empresa aberta, informe outra empresa."),
                       kInformacao);
        return ChartCopyOutcome::SameCompany;
    }
    // A run of this company that stopped half-way is put back before anything is read.
    if (!putBackInterrupted(target, notices))
        return ChartCopyOutcome::InUse;
    const Session source = companySession(target, sourceNumber);
    if (!xbase::fileExists(source.indexPath(PLANO())) || !xbase::Table::exists(source.tablePath(PLANO())) ||
        !xbase::Table::exists(source.tablePath(CONTROLE()))) {
        notices.refuse(QStringLiteral("Será necessario reorganizar os arquivos da empresa nº") + sourceNumber +
                           QStringLiteral("."),
                       kInformacao);
        return ChartCopyOutcome::SourceIndexMissing;
    }

    RunGuard run(target);
    xbase::Table* oplano = run.open(source.tablePath(PLANO()), xbase::OpenMode::Shared);
    // Each open runs only when the one before it succeeded, so a null dcon stands for a failure of
    // any of the four.
    xbase::Table* dplano = oplano ? run.open(PLANO(), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* ocon = dplano ? run.open(source.tablePath(CONTROLE()), xbase::OpenMode::Shared) : nullptr;
    xbase::Table* dcon = ocon ? run.open(CONTROLE(), xbase::OpenMode::Shared) : nullptr;
    if (!dcon) {
        if (tellEndedByOpen(notices, run, kNothingChanged))
            return run.unrecorded() ? ChartCopyOutcome::NotRecorded : ChartCopyOutcome::NotWritten;
        notices.info(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInformacao);
        return ChartCopyOutcome::InUse;
    }
    // Codes and levels are copied as stored: under another mask they would be wrong.
    if (!(maskOf(*ocon) == maskOf(*dcon))) {
        notices.refuse(QStringLiteral("A máscara das contas da empresa nº") + sourceNumber +
                           QStringLiteral(" é diferente da máscara desta empresa, o plano não pode ser capturado."),
                       kInformacao);
        return ChartCopyOutcome::MasksDiffer;
    }

    dplano->setOrder(0);
    dplano->goTop();
    // On an empty target deleteOld stays false and nothing is deleted. Declining the second
    // question keeps the existing accounts, and the copies are appended after them.
    bool deleteOld = false;
    if (!dplano->eof()) {
        if (!notices.yesNo(QStringLiteral("Já existem contas no plano de contas , capturar novamente ?"), kPergunta))
            return ChartCopyOutcome::Declined;
        deleteOld = notices.yesNo(QStringLiteral("ATENÇÃO, Deseja apagar o Plano existente"), kPergunta);
    }
    const bool partners = notices.yesNo(QStringLiteral("Capturar Fornecedores e Clientes ?"), kPergunta);

    // The source is read whole before the target changes.
    // An account takes the fields the chart's field list marks as carried.
    const CarriedFields carried(kCarriedChartFields, *oplano, *dplano);
    // Each entry holds one source account's carried fields as strings, in the order carried.write
    // expects. The source is thus not read again once the target starts changing.
    std::vector<std::vector<std::string>> accounts;
    {
        const ChartRecord o(*oplano);
        oplano->setOrder(0);
        for (oplano->goTop(); !oplano->eof(); oplano->skip()) {
            const std::string group = o.str(Chart::P_GRUPO);
            // Only without partners are groups "FO" and "CL" skipped; any other group is always
            // copied.
            if (!partners && (group == "FO" || group == "CL"))
                continue;
            accounts.push_back(carried.read());
        }
    }

    // The whole replacement under the target's file lock.
    if (!run.lockFile(*dplano)) {
        notices.info(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInformacao);
        return ChartCopyOutcome::InUse;
    }
    if (!run.willChange(*dplano)) {
        refuseUnrecorded(notices, run, kNothingChanged);
        return ChartCopyOutcome::NotRecorded;
    }
    try {
        const bool written = run.attempt([&] {
            if (deleteOld) {
                // Record numbers are gathered in a first pass, so the walk over the chart ends
                // before any record is deleted.
                std::vector<uint32_t> deleted;
                for (dplano->goTop(); !dplano->eof(); dplano->skip())
                    deleted.push_back(dplano->recNo());
                for (uint32_t r : deleted) {
                    dplano->goTo(r);
                    dplano->deleteRecord();
                    dplano->commit();
                }
            }
            ChartRecord d(*dplano);
            for (const auto& a : accounts) {
                // A refused append throws, which reaches the catch below and rolls back every
                // deletion and append already made.
                if (!dplano->append())
                    throw AppendRefused("append refused");
                carried.write(a);
                // 12 months times 4 kinds zeroes all 48 balance fields, so each copied account is
                // idle as isIdle counts it.
                for (int m = 1; m <= 12; ++m)
                    for (Balance k : {Balance::SI, Balance::DE, Balance::CR, Balance::SF})
                        d.setBalance(m, k, base::Money());
                dplano->commit();
                if (afterAppend)
                    afterAppend();
            }
        });
        // A false attempt or a failed commit is reported through tellNotWritten and returns
        // NotWritten.
        if (!written || !run.commit()) {
            tellNotWritten(notices, run);
            return ChartCopyOutcome::NotWritten;
        }
    } catch (const std::exception&) {
        // The chart as it was, byte for byte.
        run.rollback();
        notices.stop(QStringLiteral("A captura do plano não foi concluída; nada foi alterado."),
                     QStringLiteral("Atenção"));
        return ChartCopyOutcome::Failed;
    }
    return ChartCopyOutcome::Copied;
}

} // namespace pemk::engine
