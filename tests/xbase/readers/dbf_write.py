"""Writes a small table with the dbf package (dBASE III layout, Windows-1252)."""
import datetime
import sys

import dbf


def main(path):
    t = dbf.Table(path, "NOME C(20); VALOR N(10,2); DATA D; QTD N(4,0)", dbf_type="db3",
                  codepage="cp1252")
    t.open(mode=dbf.READ_WRITE)
    t.append(("Ação", 12.5, datetime.date(2024, 1, 31), 7))
    t.append(("Beta", -3.25, datetime.date(2023, 12, 1), 0))
    t.append(("apagado", 1, datetime.date(2024, 2, 29), 1))
    t.append(("Zeta", 1000000.01, datetime.date(1999, 5, 5), 9999))
    dbf.delete(t[2])
    t.close()


if __name__ == "__main__":
    main(sys.argv[1])
