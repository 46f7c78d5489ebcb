#pragma once
// Company tests that print: the listing surroundings (configuration and spool folders,
// the fake printers "Matricial" and "Laser", no preview left over) around a data root
// whose tables the tests make, and the company's names in the context object.
#include "core/app.h"
#include "support/listingenv.h"
#include "support/tablefixture.h"

namespace pemk::test {

class ReportRoot : public TablesRoot, public ListingEnv {
protected:
    void SetUp() override
    {
        TablesRoot::SetUp();
        startListing();
        auto& app = core::App::get();
        app.VRASOEMP = "EMPRESA TESTE";
        app.TSIS = "PEMK";
        app.VNUMREMP = "01";
    }
    void TearDown() override
    {
        endListing();
        TablesRoot::TearDown();
    }
};

} // namespace pemk::test
