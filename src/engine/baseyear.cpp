#include "engine/baseyear.h"

#include "engine/runguard.h"

namespace pemk::engine {

BaseYearOutcome setUpBaseYear(const Session& s, const Period& december, Notices& notices, const RunSteps& steps)
{
    const QString atencao = QStringLiteral("Atenção");
    const QString atencaoUsuario = QStringLiteral("Atenção usuario");
    const QString baseCriado = QStringLiteral("Mês Base já Criado");
    const std::string yy = december.yyStd();
    if (!putBackInterrupted(s, notices))
        return BaseYearOutcome::InUse;
    if (tableExists(s, PLANOyy(yy))) {
        notices.refuse(QStringLiteral("Atenção o ano , ja foi finalizado, se você deseja alterar e necessário restaurar "
                                      "o encerramento do ano."),
                       atencao);
        return BaseYearOutcome::YearClosed;
    }
    if (tableExists(s, DIAR("12", yy))) {
        notices.refuse(baseCriado, atencao);
        if (!notices.yesNo(QStringLiteral("Atenção ja existe o mês criado do Diario voce deseja Sobrepor o arquivo ?"),
                           atencaoUsuario))
            return BaseYearOutcome::Declined;
    }
    if (tableExists(s, LOTE("12", yy))) {
        notices.refuse(baseCriado, atencao);
        if (!notices.yesNo(QStringLiteral("Atenção ja existe o mês criado do Lote voce deseja Sobrepor o arquivo ?"),
                           atencaoUsuario))
            return BaseYearOutcome::Declined;
    }
    // What is missing is created; existing files stay as they are. A set-up cut short is
    // put back whole by the next run; one that fails is put back here.
    RunGuard run(s);
    for (const TableDef& def : {LOTE("12", yy), DIAR("12", yy), PLANOyy(yy), CONTROyy(yy)}) {
        if (!run.willChange(s.tablePath(def))) {
            refuseUnrecorded(notices, run, kNothingChanged);
            return BaseYearOutcome::NotRecorded;
        }
    }
    bool indexed = true;
    // A rebuild that fails inside the set-up has put its table back; its message is told
    // once the set-up is back whole too.
    HeldNotices rebuildNotices(notices);
    const bool written = run.attempt([&] {
        for (const TableDef& def : {LOTE("12", yy), DIAR("12", yy)}) {
            createTableStep(steps, s, def);
            if (!indexExists(s, def) && !rebuildIndexStep(steps, s, def, rebuildNotices)) {
                indexed = false;
                return;
            }
        }
        createTableStep(steps, s, PLANOyy(yy));
        createTableStep(steps, s, CONTROyy(yy));
    });
    if (written && !indexed) {
        run.rollback();
        rebuildNotices.release();
        return BaseYearOutcome::IndexNotRebuilt;
    }
    rebuildNotices.release();
    if (!written || !run.commit()) {
        tellNotWritten(notices, run);
        return BaseYearOutcome::NotWritten;
    }
    notices.info(QStringLiteral("Base Contabilidade criada com sucesso, a digitação pode ser feita a partir do mês "
                                "de Janeiro"),
                 QStringLiteral("Informação"));
    return BaseYearOutcome::Created;
}

} // namespace pemk::engine
