# Sources the unity build compiles on their own (see cmake/PemkTargets.cmake), paths from the
# top of the checkout: each defines in its anonymous namespace a name that another source of
# its batch defines too (message titles such as kInfo, fixtures' structs, helpers), or leans on
# a using-directive another source would clash with.
set(PEMK_UNITY_SEPARATE
  src/bookkeeping/entries_delete.cpp
  tests/xbase/table_indexfaults_test.cpp
  src/bookkeeping/entries_dialog.cpp
  src/bookkeeping/entries_extras.cpp
  src/bookkeeping/grid.cpp
  src/core/netcheck.cpp
  src/core/registrations.cpp
  src/engine/postundo.cpp
  src/engine/recovery.cpp
  src/engine/yearundo.cpp
  src/exchange/entryimport.cpp
  src/registers/accountsearch.cpp
  src/registers/chart.cpp
  src/registers/chartimport.cpp
  src/registers/company.cpp
  src/registers/companylookup.cpp
  src/registers/contador.cpp
  src/registers/histor.cpp
  src/registers/histrepair.cpp
  src/registers/municip.cpp
  src/registers/refcharts.cpp
  src/registers/registerscreen.cpp
  src/reports/entrylisting.cpp
  src/reports/income.cpp
  src/reports/journal.cpp
  src/reports/ledger.cpp
  src/reports/menulistings.cpp
  src/reports/trialbalance.cpp
  src/reports/yearledger.cpp
  tests/bookkeeping/entries_extras_test.cpp
  tests/bookkeeping/entries_test.cpp
  tests/bookkeeping/keying_while_posting_test.cpp
  tests/bookkeeping/resultclose_test.cpp
  tests/core/layout_test.cpp
  tests/exchange/ftp_test.cpp
  tests/kit/qt_dialog_test.cpp
  tests/reports/income_test.cpp
  tests/reports/journal_test.cpp
  tests/reports/ledger_test.cpp
  tests/reports/menulistings_test.cpp
)
