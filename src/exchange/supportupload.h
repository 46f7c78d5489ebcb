#pragma once
// The upload of the error reports to the support server, and the driver operations of
// the file-transfer client.
//
// VERIFICA_ERRO packs the error reports ("Err_nnnn.Log") of the working folder into a
// ZIP archive, sends it to the support server's folder "erros/" and, once per
// installation and user, a note of the screen resolution to "dados/". The reports are
// erased only after the server confirmed the upload; the archive sent is the file the
// ZIP routine wrote. Nothing happens without a network connection.
namespace pemk::exchange {

void VERIFICA_ERRO();

// Driver operations FTPPUTFILE LOCAL REMOTE, FTPGETFILE REMOTE LOCAL, FTPFSIZE REMOTE,
// FTPDIR FOLDER, FTPDEL SHOWN REMOTE and VERIFICA_ERRO (against App's support server).
void registerFtpOperations();

} // namespace pemk::exchange
