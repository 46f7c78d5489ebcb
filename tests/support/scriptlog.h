#pragma once
// What a scripted run showed, in forms tests compare against.
#include "kit/scripted.h"

#include <QString>
#include <vector>

namespace pemk::test {

// Every message box of the run but the input boxes, as "title: text", in order.
inline std::vector<QString> shownMessages(const kit::ScriptBackend& sb)
{
    std::vector<QString> out;
    for (const auto& m : sb.messages())
        if (m.kind != "input")
            out.push_back(m.title + ": " + m.text);
    return out;
}

} // namespace pemk::test
