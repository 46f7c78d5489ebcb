#pragma once
// Sending text-road pages to a printer as they are, byte for byte. The
// preview hands the chosen pages and the printer's name to the sink in force:
// the system one passes them to the print spooler (`lp -d QUEUE -o raw FILE`,
// started with an argument list, never through a shell); tests install a
// capturing sink.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace pemk::reports {

class PrintSink {
public:
    virtual ~PrintSink();
    // Sends the bytes to the printer (empty name: the system's default printer).
    // False when the job could not be handed over.
    virtual bool send(const std::string& bytes, const QString& printer) = 0;
};

// The spooler: writes the bytes to a temporary file, runs the program (by
// default "lp") with "-d", the printer (when named), "-o", "raw" and the file,
// waits for it and erases the file.
class LpPrintSink : public PrintSink {
public:
    explicit LpPrintSink(QString program = QStringLiteral("lp")) : program_(std::move(program)) {}
    bool send(const std::string& bytes, const QString& printer) override;
    // The argument list for a file and a printer.
    static QStringList arguments(const QString& file, const QString& printer);

private:
    QString program_;
};

// Keeps every job in memory (tests).
class CapturingPrintSink : public PrintSink {
public:
    struct Job {
        QString printer;
        std::string bytes;
    };
    bool send(const std::string& bytes, const QString& printer) override
    {
        jobs.push_back({printer, bytes});
        return true;
    }
    std::vector<Job> jobs;
};

// The sink in force: the spooler unless another was installed.
PrintSink& printSink();
// Installs a sink (nullptr: back to the spooler). The caller keeps ownership.
void setPrintSink(PrintSink* sink);

class ScopedPrintSink {
public:
    explicit ScopedPrintSink(PrintSink& s);
    ~ScopedPrintSink();
    ScopedPrintSink(const ScopedPrintSink&) = delete;
    ScopedPrintSink& operator=(const ScopedPrintSink&) = delete;

private:
    PrintSink* previous_;
};

} // namespace pemk::reports
