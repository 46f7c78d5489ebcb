#pragma once
// Index maintenance: each check rebuilds a group's index files when one is missing;
// a rebuild packs every table of the group and creates its tags in their order.
namespace pemk::core {

bool CRIACDX();      // the six shared tables of the data root
bool CRIACDXEMP();   // the company's chart of accounts
bool CRIACDXLOT();   // the month's entry file
bool CRIACDXDIAR();  // the month's journal

// The company rebuild on its own, whether or not the index file is missing.
void INDEXAREMP();

} // namespace pemk::core
