#pragma once
// The one schema lives in the engine; the screens keep reaching it under core's names.
#include "engine/schema.h"

namespace pemk::core {

using engine::TableDef;
using engine::TableFolder;
using engine::TagDef;

using engine::ARQ_STRU;
using engine::CONTADOR;
using engine::CONTROLE;
using engine::CONTROyy;
using engine::DADOSENC;
using engine::DIAR;
using engine::HISTOR;
using engine::LOTE;
using engine::MUNICIP;
using engine::PLANO;
using engine::PLANOECF;
using engine::PLANOREF;
using engine::PLANOyy;
using engine::SEMPRE09;
using engine::companyTables;
using engine::sharedTables;
using engine::tableDefOfFile;

} // namespace pemk::core
