#pragma once
// The file layer keeping a Windows server's share rules (an open file can be neither erased
// nor renamed, nothing renamed onto it) for the life of the object, in this process and in
// the processes it starts meanwhile.
#include "xbase/osfile.h"

namespace pemk::test {

class ShareRules {
public:
    ShareRules() { xbase::os::shareRules(true); }
    ~ShareRules() { xbase::os::shareRules(false); }
    ShareRules(const ShareRules&) = delete;
    ShareRules& operator=(const ShareRules&) = delete;
};

} // namespace pemk::test
