#!/usr/bin/env python3
"""Structure check of an ECD accounting file (layouts 1.00, 3.00 and 4.00).

Written from the tax authority's published layout of the file: the registers of each
layout with their field counts, levels and parents, the block counts, the register
counts of block 9, the opening and closing terms' line totals, balance arithmetic and
the chart's tree. Prints what is wrong and exits 1; exits 0 on a sound file.

usage: ecd_check.py FILE
"""
import re
import sys

# register: (level, parent register, fields per layout {"1.00": n, "3.00": n, "4.00": n})
def F(n1, n3=None, n4=None):
    n3 = n1 if n3 is None else n3
    n4 = n3 if n4 is None else n4
    return {"1.00": n1, "3.00": n3, "4.00": n4}

REGISTERS = {
    "0000": (0, None, F(11, 19, 20)),
    "0001": (1, "0000", F(2)),
    "0007": (2, "0001", F(3)),
    "0990": (1, "0000", F(2)),
    "I001": (1, "0000", F(2)),
    "I010": (2, "I001", F(3)),
    "I030": (3, "I010", F(11, 12)),
    "I050": (3, "I010", F(8)),
    "I051": (4, "I050", F(4)),
    "I052": (4, "I050", F(None, 3)),
    "I075": (3, "I010", F(3)),
    "I150": (3, "I010", F(3)),
    "I155": (4, "I150", F(9)),
    "I200": (3, "I010", F(5)),
    "I250": (4, "I200", F(9)),
    "I350": (3, "I010", F(None, 2)),
    "I355": (4, "I350", F(None, 5)),
    "I990": (1, "0000", F(2)),
    "J001": (1, "0000", F(2)),
    "J005": (2, "J001", F(None, 5)),
    "J100": (3, "J005", F(None, 9)),
    "J150": (3, "J005", F(None, 6, 8)),
    "J200": (2, "J001", F(None, 3)),
    "J210": (3, "J005", F(None, 8)),
    "J215": (4, "J210", F(None, 4)),
    "J900": (2, "J001", F(8)),
    "J930": (3, "J900", F(6, 12)),
    "J935": (3, "J900", F(None, 3)),
    "J990": (1, "0000", F(2)),
    "9001": (1, "0000", F(2)),
    "9900": (2, "9001", F(3)),
    "9990": (1, "0000", F(2)),
    "9999": (0, None, F(2)),
}
# Registers of layout 1.00 (the others came with later layouts).
LAYOUT1 = {"0000", "0001", "0007", "0990", "I001", "I010", "I030", "I050", "I051", "I075", "I150",
           "I155", "I200", "I250", "I990", "J001", "J900", "J930", "J990", "9001", "9900", "9990", "9999"}
BLOCK_ORDER = "0IJ9"
AMOUNT = re.compile(r"^\d+,\d\d$")
DATE = re.compile(r"^(\d\d)(\d\d)(\d{4})$")


def amount(text):
    if not AMOUNT.match(text):
        raise ValueError("amount %r" % text)
    whole, cents = text.split(",")
    return int(whole) * 100 + int(cents)


def split_records(data, errors, err):
    """The file's lines as (line number, fields) between the enclosing bars; faults of the
    line format (CR LF ends, bars) go to errors and err."""
    if not data.endswith(b"\r\n"):
        errors.append("the file does not end with CR LF")
    raw_lines = data.split(b"\r\n")
    if raw_lines and raw_lines[-1] == b"":
        raw_lines.pop()
    records = []
    for n, raw in enumerate(raw_lines, 1):
        if b"\n" in raw or b"\r" in raw:
            err(n, "a bare CR or LF inside the line")
        text = raw.decode("cp1252", errors="replace")
        if not (text.startswith("|") and text.endswith("|")) or len(text) < 2:
            err(n, "not enclosed in bars")
            continue
        records.append((n, text[1:-1].split("|")))
    return records


def check_dates(records, date_fields, err):
    """Every field named in date_fields ({register: field indexes}) is a DDMMYYYY date."""
    for n, f in records:
        for i in date_fields.get(f[0], ()):
            if i < len(f):
                m = DATE.match(f[i])
                if not m or not (1 <= int(m.group(1)) <= 31 and 1 <= int(m.group(2)) <= 12):
                    err(n, "%s field %d is no date: %r" % (f[0], i + 1, f[i]))


def chart_tree(records, err):
    """The I050 chart: parents one level up and declared before. Returns {code: (kind, level)}."""
    accounts = {}
    for n, f in records:
        if f[0] != "I050" or len(f) != 8:
            continue
        code, parent, kind, level = f[5], f[6], f[3], f[4]
        if kind not in ("S", "A"):
            err(n, "I050 kind %r" % kind)
        if not level.isdigit():
            err(n, "I050 level %r" % level)
            continue
        if level == "1":
            if parent:
                err(n, "a first-level account with a parent")
        elif parent not in accounts:
            err(n, "parent %r of %s is not an earlier account" % (parent, code))
        elif accounts[parent][1] != str(int(level) - 1):
            err(n, "parent %r of %s is not one level up" % (parent, code))
        accounts[code] = (kind, level)
    return accounts


def check(data):
    errors = []

    def err(lineno, msg):
        errors.append("line %d: %s" % (lineno, msg))

    records = split_records(data, errors, err)
    if not records:
        return errors + ["empty file"]
    total = len(records)

    layout = None
    for n, f in records:
        if f[0] == "I010" and len(f) > 2:
            layout = f[2]
    if layout not in ("1.00", "3.00", "4.00"):
        return errors + ["unknown layout %r in I010" % layout]

    # Registers, field counts, block order, nesting.
    counts = {}
    stack = []  # (level, register)
    last_block = -1
    for n, f in records:
        reg = f[0]
        spec = REGISTERS.get(reg)
        if spec is None or (layout == "1.00" and reg not in LAYOUT1) or spec[2][layout] is None:
            err(n, "register %s does not exist in layout %s" % (reg, layout))
            continue
        counts[reg] = counts.get(reg, 0) + 1
        level, parent, nfields = spec[0], spec[1], spec[2][layout]
        if len(f) != nfields:
            err(n, "%s has %d fields, the layout has %d" % (reg, len(f), nfields))
        block = BLOCK_ORDER.index(reg[0])
        if block < last_block:
            err(n, "%s after block %s" % (reg, BLOCK_ORDER[last_block]))
        last_block = max(last_block, block)
        if reg == "J200":
            # The fact table may stand between the statements of the closing months and
            # the DLPA; it leaves the statement it follows open for J210.
            if not any(r == "J001" for _, r in stack):
                err(n, "J200 outside block J")
            continue
        while stack and stack[-1][0] >= level:
            stack.pop()
        if parent is None:
            if stack and reg != "9999":
                err(n, "%s is not the first register" % reg)
        elif not stack or stack[-1][1] != parent:
            err(n, "%s is not under a %s (it follows %s)" % (reg, parent, stack[-1][1] if stack else "nothing"))
        stack.append((level, reg))
    if records[0][1][0] != "0000":
        err(records[0][0], "the file does not begin with 0000")
    if records[-1][1][0] != "9999":
        err(records[-1][0], "the file does not end with 9999")

    # Block counts: x990 = lines from the block's first register to x990.
    for block, opener, closer in (("0", "0000", "0990"), ("I", "I001", "I990"), ("J", "J001", "J990"),
                                  ("9", "9001", "9990")):
        lines = [n for n, f in records if f[0][0] == block and f[0] != "9999"]
        if block == "9":
            lines = [n for n, f in records if f[0][0] == "9"]
        closers = [(n, f) for n, f in records if f[0] == closer]
        if len(closers) != 1:
            errors.append("%d %s registers" % (len(closers), closer))
            continue
        n, f = closers[0]
        if f[1] != str(len(lines)):
            err(n, "%s says %s lines, the block has %d" % (closer, f[1], len(lines)))

    # Block 9: one 9900 per register with its count.
    seen = {}
    for n, f in records:
        if f[0] != "9900" or len(f) < 3:
            continue
        if f[1] in seen:
            err(n, "a second 9900 for %s" % f[1])
        seen[f[1]] = True
        if f[2] != str(counts.get(f[1], 0)):
            err(n, "9900 of %s says %s, the file has %d" % (f[1], f[2], counts.get(f[1], 0)))
    for reg in counts:
        if reg not in seen:
            errors.append("no 9900 for %s" % reg)
    for n, f in records:
        if f[0] == "9999" and f[1] != str(total):
            err(n, "9999 says %s, the file has %d lines" % (f[1], total))
        if f[0] == "I030" and len(f) > 4 and f[4] != str(total):
            err(n, "I030 says %s lines, the file has %d" % (f[4], total))
        if f[0] == "J900" and len(f) > 5 and f[5] != str(total):
            err(n, "J900 says %s lines, the file has %d" % (f[5], total))

    # Dates.
    date_fields = {"0000": (2, 3), "I030": (8,), "I150": (1, 2), "I200": (2,), "I350": (1,), "J005": (1, 2),
                   "J900": (6, 7)}
    check_dates(records, date_fields, err)

    # The chart: parents one level up, declared before; kinds of the accounts in use.
    accounts = chart_tree(records, err)

    def analytic(n, reg, code):
        if code not in accounts:
            err(n, "%s account %r is not in the chart" % (reg, code))
        elif accounts[code][0] != "A":
            err(n, "%s account %r is not analytic" % (reg, code))

    entry = None  # [line, amount, debits, credits]

    def close_entry():
        if entry is not None:
            if entry[2] != entry[3]:
                err(entry[0], "I200 debits %d and credits %d differ" % (entry[2], entry[3]))
            if entry[1] != entry[2]:
                err(entry[0], "I200 amount %d is not its debits %d" % (entry[1], entry[2]))

    try:
        for n, f in records:
            reg = f[0]
            if reg == "I155" and len(f) == 9:
                analytic(n, reg, f[1])
                sign = {"D": 1, "C": -1}
                if f[4] not in sign or f[8] not in sign:
                    err(n, "I155 indicator")
                    continue
                ini = sign[f[4]] * amount(f[3])
                fin = sign[f[8]] * amount(f[7])
                if ini + amount(f[5]) - amount(f[6]) != fin:
                    err(n, "I155 final balance is not initial + debits - credits")
            elif reg == "I200" and len(f) == 5:
                close_entry()
                entry = [n, amount(f[3]), 0, 0]
            elif reg == "I250" and len(f) == 9:
                analytic(n, reg, f[1])
                if entry is None:
                    err(n, "I250 without I200")
                elif f[4] == "D":
                    entry[2] += amount(f[3])
                elif f[4] == "C":
                    entry[3] += amount(f[3])
                else:
                    err(n, "I250 indicator %r" % f[4])
            elif reg != "I250":
                close_entry()
                entry = None
                if reg == "I355" and len(f) == 5:
                    analytic(n, reg, f[1])
                    amount(f[3])
    except ValueError as e:
        errors.append(str(e))
    close_entry()
    return errors


def main(check_file=None):
    if len(sys.argv) != 2:
        print(sys.modules["__main__"].__doc__)
        return 2
    with open(sys.argv[1], "rb") as fh:
        data = fh.read()
    errors = (check_file or check)(data)
    for e in errors:
        print(e)
    if errors:
        print("FAILED: %d problem(s)" % len(errors))
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
