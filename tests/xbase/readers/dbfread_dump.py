"""Dumps a table with dbfread: fields, live records in order, then deleted records."""
import sys

from dbfread import DBF


def fmt(field, value):
    if value is None:
        return "None"
    if field.type == "N":
        return "%.*f" % (field.decimal_count, value)
    if field.type == "D":
        return value.strftime("%Y%m%d")
    if field.type == "L":
        return "T" if value else "F"
    return str(value)


def main(path):
    table = DBF(path, encoding="cp1252", load=True, char_decode_errors="strict")
    out = sys.stdout
    for f in table.fields:
        out.write("FIELD %s %s %d %d\n" % (f.name, f.type, f.length, f.decimal_count))
    out.write("COUNT %d\n" % table.header.numrecords)
    for section, records in (("LIVE", table.records), ("DELETED", table.deleted)):
        for rec in records:
            out.write(section + " " + "|".join(fmt(f, rec[f.name]) for f in table.fields) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
