#pragma once
// The open company as a value: what every engine function needs to find the books.
// The window shell builds one from its state for each call; the engine never reads a global.
#include "engine/accountmask.h"
#include "engine/schema.h"

#include <QString>
#include <string>

namespace pemk::engine {

struct Session {
    QString root;        // data root, no trailing separator
    QString company;     // company folder name, "EMPnn"
    QString number;      // company number, "nn"
    QString name;        // company name
    Mask mask;           // the account mask of the company's control record (C_NDI, C_GRAUS)

    // The company folder: root + "/" + company.
    QString companyPath() const;
    // A file of the data root or of the company folder, resolved without regard to case
    // (an existing file is found whatever the case of its name; a missing one keeps `name`).
    QString rootFile(const QString& name) const;
    QString companyFile(const QString& name) const;

    // The folder of a table of the schema, and its ".DBF" and ".CDX" paths (resolved as above).
    QString folderOf(const TableDef& def) const;
    std::string tablePath(const TableDef& def) const;
    std::string indexPath(const TableDef& def) const;
    // A table of the company folder under a working name: "~" + the table's file name.
    std::string workingPath(const TableDef& def) const;
};

} // namespace pemk::engine
