/*
 * Implements the line form of a notice, the test recorders and the held-notice buffer declared in
 * notices.h.
 */
#include "engine/notices.h"

namespace pemk::engine {

QString Notice::toLine() const
{
    // Indexed by NoticeKind's order (Info, Alert, Stop, Question). A new kind needs its word added
    // here.
    static const char* const kinds[] = {"info", "alert", "stop", "question"};
    QString line = sound == Sound::Tones ? QStringLiteral("tone ")
                 : sound == Sound::Beep  ? QStringLiteral("beep ")
                                         : QString();
    line += QLatin1String(kinds[int(kind)]);
    line += QStringLiteral(" \"") + title + QStringLiteral("\" \"") + text + QLatin1Char('"');
    return line;
}

void RecordingProgress::phase(const QString& title, const QString& text, const std::function<void()>& body)
{
    lines << QStringLiteral("phase ") + title;
    setText(text);
    // Each phase starts with total and position at 0, before its body runs.
    total_ = position_ = 0;
    body();
}

void RecordingProgress::setText(const QString& text) { lines << QStringLiteral("text ") + text; }

void RecordingProgress::setTitle(const QString& title) { lines << QStringLiteral("title ") + title; }

void HeldNotices::release()
{
    std::vector<Notice> held;
    // The held list is emptied before any message is sent, so a second release repeats nothing.
    held.swap(held_);
    for (const Notice& n : held)
        to_.message(n);
}

bool RecordingNotices::ask(const Notice& question)
{
    notices.push_back(question);
    if (answers.empty())
        return false;
    // Answers are used front first, one per question.
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
}

QStringList RecordingNotices::lines() const
{
    QStringList out;
    for (const Notice& n : notices)
        out << n.toLine();
    return out;
}

} // namespace pemk::engine
