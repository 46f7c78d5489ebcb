#pragma once
// The process-wide named values of the program, in one context object that every
// routine reaches through App::get(). Values keep their historical upper-case names.
#include "engine/period.h"
#include "engine/session.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>

namespace pemk::kit {
class WaitDialog;
}

namespace pemk::core {

// Ends the program from anywhere: thrown by routines that must stop the run,
// caught once in main(), which closes every table and returns the code.
struct ProgramExit {
    int code = 0;
};

struct App {
    static App& get();
    // Puts every value back to its state before start-up (used by tests that run
    // several start-ups in one process).
    static void reset();

    // Start-up.
    QString TMAE;      // data root, no trailing separator
    QString CDLL;      // folder of required runtime files
    QString CBITMAPS;  // folder of bitmaps and the company logo (with trailing separator)
    QString TVER = QStringLiteral("05.2017.01");
    QString CSERVER, CUSER, CPASSWORD;  // support file-transfer server (settings)
    int TCTDCRIA = 1;

    // Opening and the open company.
    QString SIS, TSIS, USUARIO;
    QString VNUMREMP = QStringLiteral("  ");
    QString VRASOEMP = QStringLiteral(" ");
    QString TEMP;       // company folder name "EMPnn"
    QString VPLANECF;   // tax regime code of the company
    bool TEMSENHA = false;
    QString SRASOEMP;   // office name (setting)

    // Current period: month and year as the dialogs leave them. Everything derived from
    // them (the periods before and after, the years around) comes from period().
    QString TMES, TANO;
    bool TEMDIFE = false;

    // Report state (core/report.h): the wait dialog of the report in progress. The rest of a
    // report run (title, printer, road, output, fonts) travels in its core::ReportJob.
    std::shared_ptr<kit::WaitDialog> ODLGPREV;  // GERAPREV's wait dialog
    int NPAG = 0;
    QString VPERIODO;
    QDate VDATAPER;

    // Screen size of the main window's screen.
    int RESVER = 0;
    int RESVE2 = 0;

    // Default open mode of the table helpers.
    bool EXCLUSIVE = false;

    // The open company as the engine takes it (TMAE, TEMP, VNUMREMP, VRASOEMP and the
    // company's account mask).
    engine::Session session() const;
    // The open company's account mask, as its control record holds it: read when the company
    // is opened (readCompanyMask) and set again when the control record is saved. Screens and
    // reports that read a control record themselves (a closed year's archive among them) keep
    // that mask as their own value; nothing they read comes back here.
    void setCompanyMask(const engine::Mask& mask) { companyMask_ = mask; }
    // The working period (TMES, TANO); nothing unless both hold a valid month and year.
    std::optional<engine::Period> period() const;

    // Company folder path (TMAE + "/" + TEMP).
    QString companyPath() const;
    // A file of the data root or of the company folder, resolved without regard to case.
    QString rootFile(const QString& name) const;
    QString companyFile(const QString& name) const;

private:
    engine::Mask companyMask_;
};

// The values a screen or a driver operation sets for the rest of the program, each one
// where the routines below the entry routines take their values from.
// The data root (TMAE), as a driver operation takes its folder.
void setDataRoot(const QString& root);
// The open company's account mask, after its control record was saved.
void setCompanyMask(const engine::Mask& mask);
// The open company's tax regime code (VPLANECF).
void setCompanyRegime(const QString& regime);
// The working month and year (TMES, TANO) as a screen leaves them.
void setWorkingPeriod(const QString& month, const QString& year);
// Tables open shared by default from here on (EXCLUSIVE false).
void setSharedOpens();
// The system's name (SIS, and TSIS the reports print).
void setSystemName(const QString& name);
// The working month (TMES), for the routines that still read it from App.
QString workingMonth();

} // namespace pemk::core
