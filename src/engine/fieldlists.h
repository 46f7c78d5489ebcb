#pragma once
// The field lists of the tables the books use, written once. Each list is an X-macro of
// (name, type, length, decimals); the schema builds the tables' structures from them and
// the typed records build their field enumerations from them, so a field exists in both
// or in neither.
//
// Month-indexed fields (the chart's P01SI..P12SF, the control's DIAPAG01..DIAPAG12) are
// not listed: the schema generates them and the records reach them through one accessor.

// Companies (data root).
#define PEMK_SEMPRE09_FIELDS(X)                                                                      \
    X(NUMREMP, C, 2, 0) X(RASOEMP, C, 50, 0) X(CAE_EMP, C, 7, 0) X(INE1EMP, C, 9, 0)                 \
    X(CGC1EMP, C, 14, 0) X(END1EMP, C, 40, 0) X(BAI1EMP, C, 40, 0) X(MUN1EMP, C, 40, 0)              \
    X(SIU1EMP, C, 2, 0) X(CEP1EMP, C, 8, 0) X(DTJUCEP, C, 10, 0) X(NRJUCEP, C, 20, 0)                \
    X(SENHAEM, C, 10, 0) X(CODIBGE, C, 7, 0) X(INSCMUN, C, 20, 0) X(CODIATI, C, 1, 0)                \
    X(INDPERF, C, 1, 0) X(FANTASI, C, 50, 0) X(NUMEROS, C, 8, 0) X(COMPLEM, C, 20, 0)                \
    X(CONTCPF, C, 14, 0) X(FON1EMP, C, 13, 0) X(FAX1EMP, C, 13, 0) X(CORREIO, C, 40, 0)              \
    X(NOMESOC, C, 40, 0) X(CPFSOCI, C, 14, 0) X(CODISOC, C, 3, 0) X(QUALISC, C, 40, 0)               \
    X(EMAILSI, C, 60, 0) X(TELEFSI, C, 11, 0) X(PLANECF, C, 2, 0)                                    \
    /* Salted hash of the company's opening password (Argon2id text form). */                        \
    X(SENHAHS, C, 128, 0)

// Standard texts of entries (data root).
#define PEMK_HISTOR_FIELDS(X) X(H_CODIGO, C, 3, 0) X(H_DESCRI, C, 40, 0) X(ALTERA01, C, 1, 0)

// Accountants (data root).
#define PEMK_CONTADOR_FIELDS(X)                                                                      \
    X(CONTNOM, C, 40, 0) X(CONTCPF, C, 14, 0) X(CONTCRC, C, 10, 0) X(CONTFON, C, 13, 0)              \
    X(CONTVER, C, 4, 0) X(COEMAIL, C, 40, 0) X(CNPJCPF, C, 18, 0) X(CONTCEP, C, 8, 0)                \
    X(CONTEND, C, 40, 0) X(CONTNUM, C, 8, 0) X(COMPLEM, C, 20, 0) X(CONTBAI, C, 20, 0)               \
    X(CONTFAX, C, 13, 0) X(CODIBGE, C, 7, 0) X(NRCRCUF, C, 2, 0) X(NSEQCRC, C, 11, 0)                \
    X(DTCRCVA, D, 8, 0) X(NOMEAUD, C, 40, 0) X(CODIAUD, C, 10, 0)

// Control record of the company (CONTROLE) and of a closed year (CONTROyy): the account
// mask, then the journal's page counters (DIAPAG01..DIAPAG12 generated between the two lists).
#define PEMK_CONTROL_HEAD_FIELDS(X) X(C_NDI, N, 2, 0) X(C_GRAUS, C, 15, 0)
#define PEMK_CONTROL_TAIL_FIELDS(X) X(DIAPAGFN, N, 6, 0) X(DIAPAGDR, N, 6, 0)

// Closing settings of the company.
#define PEMK_DADOSENC_FIELDS(X)                                                                      \
    X(CODIDES, C, 1, 0) X(CODIREC, C, 1, 0) X(CODIRES, C, 6, 0) X(CODILUC, C, 6, 0)                  \
    X(CODIPRE, C, 6, 0) X(CODIHPA, C, 3, 0) X(CODIHRE, C, 3, 0)

// Chart of accounts (PLANO, PLANOyy): the account, then the month balances
// P01SI P01DE P01CR P01SF .. P12SF (generated after the list). Each account field carries a
// fifth mark: Carried when an account takes it along from one chart to another (the copy
// of another company's chart, the undo of a year-end bringing back the archived chart),
// Kept when it stays with its chart. A new field is one line here: the structure repair
// adds it to the tables, and the copy and the undo carry it when it is marked Carried.
#define PEMK_CHART_FIELDS(X)                                                                         \
    X(P_NOME, C, 40, 0, Carried) X(P_CODIGO, C, 6, 0, Carried) X(P_CODCTA, C, 15, 0, Carried)        \
    X(P_GRAU, C, 1, 0, Carried) X(P_GRUPO, C, 2, 0, Carried) X(P_INDICE, C, 2, 0, Carried)           \
    X(P_TIPO, C, 1, 0, Carried) X(P_CODREF, C, 19, 0, Carried) X(P_CODECF, C, 19, 0, Carried)

// The names of a list's fields marked Carried, as string literals: {LIST(PEMK_FIELD_CARRIED)}.
#define PEMK_FIELD_CARRIED(name, type, len, dec, mark) PEMK_FIELD_CARRIED_##mark(#name)
#define PEMK_FIELD_CARRIED_Carried(name) name,
#define PEMK_FIELD_CARRIED_Kept(name)

// Entries of a month (LOTEmmyy).
#define PEMK_LOTE_FIELDS(X)                                                                          \
    X(LANCAM, C, 6, 0) X(DATALA, D, 8, 0) X(CONTAD, C, 6, 0) X(CONTAC, C, 6, 0)                      \
    X(VALORD, N, 19, 2) X(VALORC, N, 19, 2) X(HISTOR, C, 3, 0) X(COMPLE, C, 100, 0)                  \
    X(CODCON, C, 3, 0) X(ALTEAR, C, 1, 0)

// Journal of a posted month (DIARmmyy).
#define PEMK_DIAR_FIELDS(X)                                                                          \
    X(LANCAM, C, 6, 0) X(CONTAS, C, 6, 0) X(CODCTA, C, 15, 0) X(CONTRA, C, 6, 0)                     \
    X(VALORD, N, 19, 2) X(VALORC, N, 19, 2) X(HISTOR, C, 3, 0) X(DATADI, D, 8, 0)                    \
    X(COMPLE, C, 100, 0) X(CODCEN, C, 6, 0)

// Tables of the data root outside the books: the municipalities and the referential charts
// (PLANOREF for the ECD, PLANOECF with two fields more). Listed here because some of their
// fields are spelt as fields of the books (CODIBGE, P_CODCTA, P_NOME): a screen names them
// through these lists, never as a literal.
#define PEMK_MUNICIP_FIELDS(X) X(CODIBGE, C, 7, 0) X(MUNICIP, C, 40, 0) X(ESTA_DO, C, 2, 0) X(CODFEDE, C, 4, 0)
#define PEMK_PLANOREF_FIELDS(X)                                                                      \
    X(P_CODCTA, C, 19, 0) X(P_NOME, C, 100, 0) X(DATAINI, D, 8, 0) X(DATAFIM, D, 8, 0) X(TIPOCON, C, 1, 0)
#define PEMK_PLANOECF_FIELDS(X) PEMK_PLANOREF_FIELDS(X) X(NATUREZ, C, 2, 0) X(RESPONS, C, 2, 0)
