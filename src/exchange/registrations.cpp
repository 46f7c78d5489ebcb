#include "exchange/registrations.h"

#include "exchange/backup.h"
#include "exchange/cashrestore.h"
#include "exchange/email.h"
#include "exchange/entryimport.h"
#include "exchange/supportupload.h"
#include "exchange/ziplib.h"

namespace pemk::exchange {

void registerAll()
{
    registerBackupRoutines();
    registerBackupOperations();
    registerEntryImportOperations();
    registerCashRestoreOperations();
    registerEmailOperations();
    registerFtpOperations();
    registerZipLibraryOperations();
}

} // namespace pemk::exchange
