#include "core/schema.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace pemk::core {

namespace {

xbase::FieldDef C(const char* name, int len) { return {name, 'C', len, 0, 0}; }
xbase::FieldDef N(const char* name, int len, int dec = 0) { return {name, 'N', len, dec, 0}; }
xbase::FieldDef D(const char* name) { return {name, 'D', 8, 0, 0}; }

bool sameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

xbase::FieldList controlFields()
{
    xbase::FieldList f{N("C_NDI", 2), C("C_GRAUS", 15)};
    for (int m = 1; m <= 12; ++m) {
        char name[11];
        std::snprintf(name, sizeof name, "DIAPAG%02d", m);
        f.push_back({name, 'N', 6, 0, 0});
    }
    f.push_back(N("DIAPAGFN", 6));
    f.push_back(N("DIAPAGDR", 6));
    return f;
}

xbase::FieldList chartFields()
{
    xbase::FieldList f{C("P_NOME", 40),   C("P_CODIGO", 6), C("P_CODCTA", 15), C("P_GRAU", 1),
                       C("P_GRUPO", 2),   C("P_INDICE", 2), C("P_TIPO", 1),    C("P_CODREF", 19),
                       C("P_CODECF", 19)};
    static const char* kinds[] = {"SI", "DE", "CR", "SF"};
    for (int m = 1; m <= 12; ++m)
        for (const char* k : kinds) {
            char name[11];
            std::snprintf(name, sizeof name, "P%02d%s", m, k);
            f.push_back({name, 'N', 19, 2, 0});
        }
    return f;
}

std::vector<TagDef> chartTags()
{
    return {{"plano1", "p_nome"}, {"plano2", "p_codigo"}, {"plano3", "p_codcta"}};
}

std::vector<std::pair<std::string, std::string>> noRecord() { return {}; }

} // namespace

int TableDef::fieldIndex(const std::string& name) const
{
    for (size_t i = 0; i < fields.size(); ++i)
        if (sameName(fields[i].name, name))
            return static_cast<int>(i);
    return -1;
}

const TableDef& SEMPRE09()
{
    static const TableDef def{
        "SEMPRE09", "sempre09", TableFolder::DataRoot,
        {C("NUMREMP", 2),  C("RASOEMP", 50), C("CAE_EMP", 7),  C("INE1EMP", 9),  C("CGC1EMP", 14),
         C("END1EMP", 40), C("BAI1EMP", 40), C("MUN1EMP", 40), C("SIU1EMP", 2),  C("CEP1EMP", 8),
         C("DTJUCEP", 10), C("NRJUCEP", 20), C("SENHAEM", 10), C("CODIBGE", 7),  C("INSCMUN", 20),
         C("CODIATI", 1),  C("INDPERF", 1),  C("FANTASI", 50), C("NUMEROS", 8),  C("COMPLEM", 20),
         C("CONTCPF", 14), C("FON1EMP", 13), C("FAX1EMP", 13), C("CORREIO", 40), C("NOMESOC", 40),
         C("CPFSOCI", 14), C("CODISOC", 3),  C("QUALISC", 40), C("EMAILSI", 60), C("TELEFSI", 11),
         C("PLANECF", 2),
         // Salted hash of the company's opening password (Argon2id text form).
         C("SENHAHS", 128)},
        {{"sempre1", "numremp"}, {"sempre2", "rasoemp"}},
        {{"NUMREMP", "01"}, {"RASOEMP", "EMPRESA DEMONSTRACAO"}}};
    return def;
}

const TableDef& HISTOR()
{
    static const TableDef def{"HISTOR", "histor", TableFolder::DataRoot,
                              {C("H_CODIGO", 3), C("H_DESCRI", 40), C("ALTERA01", 1)},
                              {{"histori1", "h_codigo"}, {"histori2", "h_descri"}},
                              noRecord()};
    return def;
}

const TableDef& MUNICIP()
{
    static const TableDef def{
        "MUNICIP", "municip", TableFolder::DataRoot,
        {C("CODIBGE", 7), C("MUNICIP", 40), C("ESTA_DO", 2), C("CODFEDE", 4)},
        {{"municip1", "codibge"}, {"municip2", "municip"}, {"municip3", "municip+esta_do"}},
        noRecord()};
    return def;
}

const TableDef& CONTADOR()
{
    static const TableDef def{
        "CONTADOR", "contador", TableFolder::DataRoot,
        {C("CONTNOM", 40), C("CONTCPF", 14), C("CONTCRC", 10), C("CONTFON", 13), C("CONTVER", 4),
         C("COEMAIL", 40), C("CNPJCPF", 18), C("CONTCEP", 8),  C("CONTEND", 40), C("CONTNUM", 8),
         C("COMPLEM", 20), C("CONTBAI", 20), C("CONTFAX", 13), C("CODIBGE", 7),  C("NRCRCUF", 2),
         C("NSEQCRC", 11), D("DTCRCVA"),     C("NOMEAUD", 40), C("CODIAUD", 10)},
        {{"contador1", "contcpf"}, {"contador2", "contnom"}},
        noRecord()};
    return def;
}

const TableDef& PLANOREF()
{
    static const TableDef def{
        "PLANOREF", "planoref", TableFolder::DataRoot,
        {C("P_CODCTA", 19), C("P_NOME", 100), D("DATAINI"), D("DATAFIM"), C("TIPOCON", 1)},
        {{"planoref1", "p_codcta"}, {"planoref2", "p_nome"}},
        noRecord()};
    return def;
}

const TableDef& PLANOECF()
{
    static const TableDef def{"PLANOECF", "planoECF", TableFolder::DataRoot,
                              {C("P_CODCTA", 19), C("P_NOME", 100), D("DATAINI"), D("DATAFIM"),
                               C("TIPOCON", 1), C("NATUREZ", 2), C("RESPONS", 2)},
                              {{"planoECF1", "p_codcta"}, {"planoECF2", "p_nome"}},
                              noRecord()};
    return def;
}

const TableDef& CONTROLE()
{
    static const TableDef def{"CONTROLE", "", TableFolder::Company, controlFields(), {},
                              {{"C_NDI", "12"}, {"C_GRAUS", "2479"}}};
    return def;
}

const TableDef& DADOSENC()
{
    static const TableDef def{"DADOSENC", "", TableFolder::Company,
                              {C("CODIDES", 1), C("CODIREC", 1), C("CODIRES", 6), C("CODILUC", 6),
                               C("CODIPRE", 6), C("CODIHPA", 3), C("CODIHRE", 3)},
                              {},
                              noRecord()};
    return def;
}

const TableDef& PLANO()
{
    static const TableDef def{"PLANO", "plano", TableFolder::Company, chartFields(), chartTags(),
                              noRecord()};
    return def;
}

TableDef LOTE(const std::string& mm, const std::string& yy)
{
    return {"LOTE" + mm + yy, "lote" + mm + yy, TableFolder::Company,
            {C("LANCAM", 6), D("DATALA"), C("CONTAD", 6), C("CONTAC", 6), N("VALORD", 19, 2),
             N("VALORC", 19, 2), C("HISTOR", 3), C("COMPLE", 100), C("CODCON", 3), C("ALTEAR", 1)},
            {{"lote1", "lancam"}, {"lote2", "datala"}, {"lote3", "CONTAD"}, {"lote4", "CONTAC"}},
            noRecord()};
}

TableDef DIAR(const std::string& mm, const std::string& yy)
{
    return {"DIAR" + mm + yy, "Diar" + mm + yy, TableFolder::Company,
            {C("LANCAM", 6), C("CONTAS", 6), C("CODCTA", 15), C("CONTRA", 6), N("VALORD", 19, 2),
             N("VALORC", 19, 2), C("HISTOR", 3), D("DATADI"), C("COMPLE", 100), C("CODCEN", 6)},
            {{"diario1", "dtoc(datadi)+lancam"},
             {"diario2", "codcta+dtoc(datadi)"},
             {"diario3", "dtoc(datadi)+codcta"}},
            noRecord()};
}

TableDef PLANOyy(const std::string& yy)
{
    return {"PLANO" + yy, "plano" + yy, TableFolder::Company, chartFields(), chartTags(), noRecord()};
}

TableDef CONTROyy(const std::string& yy)
{
    return {"CONTRO" + yy, "", TableFolder::Company, controlFields(), {}, noRecord()};
}

const TableDef& ARQ_STRU()
{
    static const TableDef def{"ARQ_STRU", "", TableFolder::DataRoot,
                              {C("FIELD_NAME", 10), C("FIELD_TYPE", 1), N("FIELD_LEN", 3), N("FIELD_DEC", 3)},
                              {},
                              noRecord()};
    return def;
}

std::vector<const TableDef*> sharedTables()
{
    return {&SEMPRE09(), &HISTOR(), &MUNICIP(), &CONTADOR(), &PLANOREF(), &PLANOECF()};
}

std::vector<const TableDef*> companyTables()
{
    return {&CONTROLE(), &DADOSENC(), &PLANO()};
}

} // namespace pemk::core
