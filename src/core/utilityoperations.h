#pragma once
// The utility routines no menu reaches, offered to the test driver:
//   CPF TEXT, NEGATIV NUMBER, MENDISP ALIAS, VELL_SPMESANO
//   PERMITIR FIELD, AUTORIZAR, ACEMOD3 MODULE   (user USUARIO from the environment
//                                                variable PEMK_USER)
//   CONSULTARCEP CEP, TELA_DADOS, CONFIG_MAIL, ENVIA_MAIL TO SUBJECT LINK, CHATMSN,
//   MAPSGOOGLE NAME STREET NUMBER CITY STATE, VALIDIE REGISTRATION STATE
// Each starts from fresh process-wide values with the data root as TMAE.
namespace pemk::core {

void registerUtilityOperations();

} // namespace pemk::core
