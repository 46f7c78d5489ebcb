#pragma once
// The program's start-up: the process-wide values, the version check, the check of
// the required runtime files, the process settings and the opening screen.
#include <QString>

#include <functional>
#include <vector>

namespace pemk::core {

// The entry: returns when the program is to end normally (exit code 0).
void MAIN();

// Step by step, public for main() and tests.

// TMAE (the working directory), CDLL, CBITMAPS and the support server's settings.
void setStartupValues();

// A runtime file the program needs in CDLL, and the message shown when it is missing.
struct RequiredFile {
    QString file;
    QString message;
};
// The files the start-up requires: none on Linux; on Windows the four DLLs.
std::vector<RequiredFile> requiredRuntimeFiles();
// Each missing file (looked up in folder without regard to case) shows its stop box
// titled "Informação de Erro" and ends the program (ProgramExit{1}).
void checkRequiredFiles(const QString& folder, const std::vector<RequiredFile>& files);

// The text preview's options for the run, set by MAIN after the required files were
// found (the program sets it to SETMTXTPREVIEW(true, 5, 2, false, true), which lives in
// a later folder); nothing when unset.
std::function<void()>& textPreviewSetup();

// Process settings: F9 anywhere starts the desktop's calculator (the program named
// by the "tools/calculator" setting; nothing when unset). The other settings of the
// original start-up (file handles, date format, exact comparison, hidden deleted
// records) are how the table engine and the date routines always work.
void applyProcessSettings();

// The Windows network-client cache settings; nothing to do on Linux.
void FIREWALL_WIN();

} // namespace pemk::core
