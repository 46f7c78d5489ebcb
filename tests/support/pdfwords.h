#pragma once
// A PDF page read back as poppler's pdftotext -bbox sees it: each word with its box in
// points from the top-left corner of the page, and the words gathered into lines.
#include "support/testsupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pemk::test {

struct PdfWord {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

inline bool havePdfText() { return QFile::exists(QStringLiteral("/usr/bin/pdftotext")); }

// The words of page `page` (from 1) in reading order; empty when the file cannot be read.
inline std::vector<PdfWord> pdfWords(const QString& pdf, int page = 1)
{
    QByteArray out;
    const QString n = QString::number(page);
    if (runProgram(QStringLiteral("/usr/bin/pdftotext"), {"-bbox", "-f", n, "-l", n, pdf, "-"}, &out) != 0)
        return {};
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">(.*?)</word>"));
    std::vector<PdfWord> words;
    for (auto it = word.globalMatch(QString::fromUtf8(out)); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(5);
        text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'").replace("&amp;", "&");
        words.push_back({text, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble()});
    }
    return words;
}

// The page's lines, top to bottom, each the words whose tops lie within a point of each
// other, left to right, joined by one blank.
inline QStringList pdfLines(const std::vector<PdfWord>& words)
{
    std::vector<PdfWord> sorted = words;
    std::stable_sort(sorted.begin(), sorted.end(), [](const PdfWord& a, const PdfWord& b) { return a.yMin < b.yMin; });
    std::vector<std::vector<PdfWord>> rows;
    for (const PdfWord& w : sorted) {
        if (rows.empty() || w.yMin - rows.back().front().yMin > 1.0)
            rows.emplace_back();
        rows.back().push_back(w);
    }
    QStringList lines;
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(), [](const PdfWord& a, const PdfWord& b) { return a.xMin < b.xMin; });
        QStringList texts;
        for (const PdfWord& w : row)
            texts << w.text;
        lines << texts.join(QLatin1Char(' '));
    }
    return lines;
}

// The width of page `page` (from 1) in points; 0 when the file cannot be read.
inline double pdfPageWidth(const QString& pdf, int page = 1)
{
    QByteArray out;
    const QString n = QString::number(page);
    if (runProgram(QStringLiteral("/usr/bin/pdftotext"), {"-bbox", "-f", n, "-l", n, pdf, "-"}, &out) != 0)
        return 0;
    static const QRegularExpression sized(QStringLiteral("<page width=\"([0-9.]+)\""));
    const auto m = sized.match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

// The words that reach past the right edge of a page `width` points wide, each as
// "TEXT (x = xMax)"; empty when all lie on the page.
inline QStringList pdfPastRightEdge(const std::vector<PdfWord>& words, double width)
{
    QStringList past;
    for (const PdfWord& w : words)
        if (w.xMax > width)
            past << QStringLiteral("%1 (x = %2)").arg(w.text.left(20)).arg(w.xMax);
    return past;
}

// The leftmost point any word of the page reaches.
inline double pdfLeftmost(const std::vector<PdfWord>& words)
{
    double x = 1e9;
    for (const PdfWord& w : words)
        x = std::min(x, w.xMin);
    return x;
}

} // namespace pemk::test
