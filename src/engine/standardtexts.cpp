#include "engine/standardtexts.h"

#include "engine/records.h"
#include "xbase/table.h"

namespace pemk::engine {

StandardTexts::StandardTexts(xbase::Table& his)
{
    const HistorRecord hr(his);
    his.setOrder("histori1");
    const auto pass = his.readPass();
    for (his.goTop(); !his.eof(); his.skip()) {
        std::string key = his.currentKey();
        keyLength_ = key.size();
        texts_.try_emplace(std::move(key), hr.text(Histor::H_DESCRI));
    }
}

const QString* StandardTexts::find(std::string_view code) const
{
    // A seek compares the code over the key's length: a longer code by its first bytes, a
    // shorter one as the start of a key (the first such key in index order).
    if (code.size() > keyLength_)
        code = code.substr(0, keyLength_);
    if (code.size() < keyLength_) {
        const QString* best = nullptr;
        std::string bestKey;
        for (const auto& [key, text] : texts_)
            if (key.compare(0, code.size(), code) == 0 && (!best || key < bestKey)) {
                best = &text;
                bestKey = key;
            }
        return best;
    }
    const auto it = texts_.find(std::string(code));
    return it == texts_.end() ? nullptr : &it->second;
}

} // namespace pemk::engine
