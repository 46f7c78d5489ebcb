#pragma once
// The fault sweep (support/faultsweep.h) of runs that live in a screen: a data root with
// company 01 in a folder of its own, the routine run on the scripted back-end, and its
// success told by the message it shows when it is done.
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/notices.h"
#include "engine/runguard.h"
#include "kit/scripted.h"
#include "support/companyroot.h"
#include "support/companytables.h"
#include "support/faultsweep.h"

#include <QDir>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace pemk::test {

// The scripted back-end checking, as each stop message is shown, that the run left nothing
// of its own under `root` (see leftovers()).
class WatchedBackend : public kit::ScriptBackend {
public:
    explicit WatchedBackend(QString root) : root_(std::move(root)) {}
    kit::MsgAnswer message(kit::MsgKind kind, const QString& title, const QString& text) override
    {
        if (kind == kit::MsgKind::Stop) {
            EXPECT_EQ(leftovers(root_), "") << "left as it showed: " << text.toStdString();
        }
        return ScriptBackend::message(kind, title, text);
    }

private:
    QString root_;
};

class ScreenSweepRoot : public CompanyRoot {
protected:
    void SetUp() override
    {
        makeCompanyFolder = false;
        CompanyRoot::SetUp();
        root = dir.path() + QStringLiteral("/data");
        QDir().mkpath(root + QStringLiteral("/EMP01"));
        core::App::get().TMAE = root;
        core::App::get().VNUMREMP = QStringLiteral("01");
    }
    void TearDown() override
    {
        xbase::os::stopFailing();
        CompanyRoot::TearDown();
    }

    // Runs a routine on a scripted back-end; true when it showed `success` (at the start
    // of a message). `said`: the messages it showed, but those it shows whatever happens.
    static bool runScreen(kit::ScriptBackend& sb, const std::function<void()>& routine, const QString& success,
                          const QStringList& always, QString& said)
    {
        {
            kit::ScopedBackend scope(sb);
            routine();
        }
        core::CLOSEALL();
        bool ok = false;
        QStringList shown;
        for (const kit::Record& m : sb.messages()) {
            if (m.kind == QStringLiteral("input") || always.contains(m.text))
                continue;
            ok = ok || m.text.startsWith(success);
            shown << m.title + QStringLiteral(": ") + m.text;
        }
        said = shown.join(QLatin1Char('\n'));
        return ok;
    }

    // A sweep over every call of the run, opens too, each failure told with its reason.
    static void failEveryCall(FaultRun& r)
    {
        r.first = 1000;
        r.kinds = xbase::os::FaultAll | xbase::os::FaultOpen;
        r.saysReason = true;
    }

    // `tune` sets what the sweep fails, when not its defaults (FaultRun's first, kinds, ...).
    void sweep(const std::string& name, const Files& before, const std::function<bool(QString&)>& run,
               const std::function<void(FaultRun&)>& tune = {})
    {
        FaultRun r;
        r.name = name;
        r.root = root;
        r.lay = [&] { ASSERT_TRUE(layFiles(root, before)); };
        r.run = run;
        r.next = [&] {
            engine::RecordingNotices next;
            EXPECT_TRUE(engine::putBackInterrupted(core::App::get().session(), next))
                << next.lines().join('\n').toStdString();
        };
        if (tune)
            tune(r);
        sweepFaults(r);
    }

    // The data root's tables and company 01's, its chart holding `accounts`.
    void makeBooks(const std::vector<const char*>& accounts)
    {
        makeRootAndCompanyTables();
        core::TablePtr plano = core::USE(core::PLANO(), true);
        ASSERT_TRUE(plano);
        for (const char* code : accounts) {
            ASSERT_TRUE(core::appendRecord(*plano));
            plano->setStr("P_CODIGO", code);
            plano->setStr("P_GRAU", "4");
            plano->commit();
        }
        plano.reset();
        core::CLOSEALL();
    }

    QString root;
};

} // namespace pemk::test
