#pragma once
// GoogleTest prints a QString in a failure message as its text in quotes. One definition for
// every test source, so sources compiled together (the unity build) do not define it twice.
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
