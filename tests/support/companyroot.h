#pragma once
// A data root in a temporary folder with company 01's folder, the context object
// reset to point at it, and every table closed after each test.
#include "core/app.h"
#include "core/tables.h"
#include "support/testsupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace pemk::test {

class CompanyRoot : public ::testing::Test {
protected:
    // Whether SetUp creates the company folder "EMP01" (creators make it themselves).
    bool makeCompanyFolder = true;

    void SetUp() override
    {
        core::App::reset();
        core::App::get().TMAE = dir.path();
        core::App::get().TEMP = QStringLiteral("EMP01");
        if (makeCompanyFolder)
            QDir(dir.path()).mkdir(QStringLiteral("EMP01"));
    }
    void TearDown() override { core::CLOSEALL(); }

    TempDir dir;
};

} // namespace pemk::test
