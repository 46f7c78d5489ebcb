#!/usr/bin/env python3
"""Structure check of an FCONT file, the sibling of ecd_check.py.

The FCONT file shares the ECD's line format, amounts, dates and chart records, and
differs in its registers: block 0 is the one 0000 record, block I has no I010/I030,
block J only the signatories, block M carries the tax data and there is no block 9.
Checks the registers with their field counts, levels and parents, the block order and
counts, the dates and amounts, the chart's tree, the balance arithmetic of I155, the
M020 period fields against the I150 periods and the M030 period codes. Prints what is
wrong and exits 1; exits 0 on a sound file.

usage: fcont_check.py FILE
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ecd_check import AMOUNT, amount, chart_tree, check_dates, main, split_records  # noqa: E402

# register: (level, parent register, fields)
REGISTERS = {
    "0000": (0, None, 12),
    "I001": (1, "0000", 2),
    "I050": (2, "I001", 8),
    "I051": (3, "I050", 4),
    "I075": (2, "I001", 3),
    "I150": (2, "I001", 3),
    "I155": (3, "I150", 9),
    "I350": (2, "I001", 2),
    "I355": (3, "I350", 5),
    "I990": (1, "0000", 2),
    "J001": (1, "0000", 2),
    "J930": (2, "J001", 6),
    "J990": (1, "0000", 2),
    "M001": (1, "0000", 2),
    "M020": (2, "M001", 11),
    "M025": (3, "M020", 8),
    "M030": (3, "M020", 4),
    "M990": (1, "0000", 2),
}
BLOCK_ORDER = "0IJM"
DATE_FIELDS = {"0000": (2, 3), "I050": (1,), "I150": (1, 2), "I350": (1,)}
AMOUNT_FIELDS = {"I155": (3, 5, 6, 7), "I355": (3,), "M025": (4, 6), "M030": (2,)}
SIDE_FIELDS = {"I155": (4, 8), "I355": (4,), "M025": (5, 7), "M030": (3,)}


def check(data):
    errors = []

    def err(lineno, msg):
        errors.append("line %d: %s" % (lineno, msg))

    records = split_records(data, errors, err)
    if not records:
        return errors + ["empty file"]

    # Registers, field counts, block order, nesting.
    stack = []  # (level, register)
    last_block = -1
    for n, f in records:
        reg = f[0]
        spec = REGISTERS.get(reg)
        if spec is None:
            err(n, "register %s does not exist in the FCONT file" % reg)
            continue
        level, parent, nfields = spec
        if len(f) != nfields:
            err(n, "%s has %d fields, the layout has %d" % (reg, len(f), nfields))
        block = BLOCK_ORDER.index(reg[0])
        if block < last_block:
            err(n, "%s after block %s" % (reg, BLOCK_ORDER[last_block]))
        last_block = max(last_block, block)
        while stack and stack[-1][0] >= level:
            stack.pop()
        if parent is None:
            if stack:
                err(n, "%s is not the first register" % reg)
        elif not stack or stack[-1][1] != parent:
            err(n, "%s is not under a %s (it follows %s)" % (reg, parent, stack[-1][1] if stack else "nothing"))
        stack.append((level, reg))
    if records[0][1][0] != "0000":
        err(records[0][0], "the file does not begin with 0000")
    if records[-1][1][0] != "M990":
        err(records[-1][0], "the file does not end with M990")

    # Block counts: x990 = lines from the block's opening register to x990.
    for block, closer in (("I", "I990"), ("J", "J990"), ("M", "M990")):
        lines = [n for n, f in records if f[0][0] == block]
        closers = [(n, f) for n, f in records if f[0] == closer]
        if len(closers) != 1:
            errors.append("%d %s registers" % (len(closers), closer))
            continue
        n, f = closers[0]
        if len(f) > 1 and f[1] != str(len(lines)):
            err(n, "%s says %s lines, the block has %d" % (closer, f[1], len(lines)))
    signatories = [n for n, f in records if f[0] == "J930"]
    if len(signatories) != 2:
        errors.append("%d J930 registers, the file has the accountant and the signatory" % len(signatories))

    # Dates, amounts, sides.
    check_dates(records, DATE_FIELDS, err)
    for n, f in records:
        for i in AMOUNT_FIELDS.get(f[0], ()):
            if i < len(f) and not AMOUNT.match(f[i]):
                err(n, "%s field %d is no amount: %r" % (f[0], i + 1, f[i]))
        for i in SIDE_FIELDS.get(f[0], ()):
            if i < len(f) and f[i] not in ("D", "C"):
                err(n, "%s field %d is no D/C indicator: %r" % (f[0], i + 1, f[i]))

    # The chart: parents one level up, declared before; balances of analytic accounts only.
    accounts = chart_tree(records, err)
    for n, f in records:
        if f[0] in ("I155", "I355", "M025") and len(f) > 1:
            if f[1] not in accounts:
                err(n, "%s account %r is not in the chart" % (f[0], f[1]))
            elif accounts[f[1]][0] != "A":
                err(n, "%s account %r is not analytic" % (f[0], f[1]))

    sign = {"D": 1, "C": -1}
    try:
        for n, f in records:
            if f[0] == "I155" and len(f) == 9 and f[4] in sign and f[8] in sign:
                if sign[f[4]] * amount(f[3]) + amount(f[5]) - amount(f[6]) != sign[f[8]] * amount(f[7]):
                    err(n, "I155 final balance is not initial + debits - credits")
            if f[0] == "M025" and len(f) == 8 and (f[4], f[5]) != (f[6], f[7]):
                err(n, "M025 repeats a different balance")
    except ValueError as e:
        errors.append(str(e))

    # The period: annual (one I150, M020 "A", M030 "A00") or quarterly (four, "T", "T01".."T04").
    periods = sum(1 for _, f in records if f[0] == "I150")
    m020 = [f for _, f in records if f[0] == "M020" and len(f) == 11]
    if len(m020) != 1:
        errors.append("%d M020 registers" % len(m020))
    else:
        f = m020[0]
        if f[7] == "A":
            if periods != 1 or f[9] or f[10]:
                errors.append("an annual M020 with %d I150 periods or quarter fields %r %r" % (periods, f[9], f[10]))
            codes = ("A00",)
        elif f[7] == "T":
            if periods != 4 or len(f[9]) != 4 or len(f[10]) != 4:
                errors.append("a quarterly M020 with %d I150 periods or quarter fields %r %r" % (periods, f[9], f[10]))
            codes = ("T01", "T02", "T03", "T04")
        else:
            errors.append("M020 period %r" % f[7])
            codes = ()
        for n, r in records:
            if r[0] == "M030" and len(r) == 4 and r[1] not in codes:
                err(n, "M030 period %r in a file of periods %s" % (r[1], ",".join(codes)))
    if sum(1 for _, f in records if f[0] == "I350") != periods:
        errors.append("I350 and I150 periods differ")
    return errors


if __name__ == "__main__":
    sys.exit(main(check))
