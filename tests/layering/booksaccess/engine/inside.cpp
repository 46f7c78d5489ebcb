// The engine itself names fields and writes tables: never a finding.
void inside(xbase::Table& pla) { pla.setStr("P_NOME", "x"); }
