#pragma once
// The register listings of the reports menu: the standard entry texts (RHISTOR1), the
// working chart in code order (RPLACON1) and in name order by group (RPLACLI1), each on
// the text road (stream + text preview) or the graphic road, under the standard page
// headers with page numbers running from the first page's number.

namespace pemk::reports {

void RHISTOR1();  // "&Histórico Padrão"
void RPLACON1();  // "&Plano de Contas" -> "&Contas"
void RPLACLI1();  // "&Plano de Contas" -> "&Alfabética"

} // namespace pemk::reports
