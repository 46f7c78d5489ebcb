#pragma once
// The start-up paths offered to the test driver:
//   MAIN                the whole start-up (values, version check, required files,
//                       process settings, opening screen)
//   CRIADBFE, CRIACDX   the shared tables of the data root and their index files
//   CRIADBFF NN         the tables of company NN (default "01")
//   CRIACDXEMP NN       the chart's index check of company NN
//   INDEXAREMP NN       the chart's rebuild of company NN
// Each starts from fresh process-wide values with the data root as TMAE; an end of the
// program from inside gives its exit code, an index rebuild that failed (and said so) 1. The translator of the program's exit
// exception is registered as well; it also takes a damaged table that ends an operation
// ("Arquivo danificado: <file>" shown as a stop box, exit 0), as the menu does.
class QString;
namespace pemk::kit { struct OperationContext; }

namespace pemk::core {

void registerOperations();

// For a driver operation on a company: the data root is the driver's folder and the
// company is the first word when it is a company number ("01" otherwise), selected as the
// opening does (core::selectCompany: its name, password flag and regime from the register).
void selectCompanyFromArgs(const kit::OperationContext& ctx);
// The same with the company given: the data root `root` and company `number`.
void selectCompanyAt(const QString& root, const QString& number);

} // namespace pemk::core
