#pragma once
// How an engine run talks to whoever started it, without knowing whether that is a screen
// or a test: Progress (the meter and its text line, inside the phases of the run) and
// Notices (each message with its kind, title and text, and the yes/no questions, in the
// order the run meets them). The screens implement both with the kit (core/enginescreen.h);
// tests use the recorders below.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace pemk::engine {

class Progress {
public:
    virtual ~Progress() = default;
    // One phase of a run in its own meter window: the window's title and its first text
    // line; `body` runs inside it and the window goes when it returns (or throws).
    virtual void phase(const QString& title, const QString& text, const std::function<void()>& body) = 0;
    // The meter of the current phase: its total and position, and the text line.
    virtual void setTotal(int total) = 0;
    virtual void setPosition(int position) = 0;
    virtual void setText(const QString& text) = 0;
    // The title of the current phase's window, changed while it runs (nothing by default).
    virtual void setTitle(const QString&) {}
};

enum class NoticeKind { Info, Alert, Stop, Question };

// The sound before a message: none, the two short tones of a refusal (1000 Hz, 2000 Hz),
// or one long beep.
enum class Sound { None, Tones, Beep };

struct Notice {
    NoticeKind kind = NoticeKind::Info;
    QString title;
    QString text;
    Sound sound = Sound::None;

    bool operator==(const Notice&) const = default;
    // One line for tests and logs: kind "title" "text", with "tone " or "beep " before a
    // message with a sound, e.g. `tone info "Atenção" "O mês não foi digitado!!."`.
    QString toLine() const;
};

class Notices {
public:
    virtual ~Notices() = default;
    virtual void message(const Notice& notice) = 0;
    // A yes/no question (notice.kind is Question): true for yes.
    virtual bool ask(const Notice& question) = 0;

    // Shorthands.
    void info(const QString& text, const QString& title) { message({NoticeKind::Info, title, text, Sound::None}); }
    void stop(const QString& text, const QString& title) { message({NoticeKind::Stop, title, text, Sound::None}); }
    void alert(const QString& text, const QString& title) { message({NoticeKind::Alert, title, text, Sound::None}); }
    // A refusal: the two tones, then an information message.
    void refuse(const QString& text, const QString& title) { message({NoticeKind::Info, title, text, Sound::Tones}); }
    bool yesNo(const QString& text, const QString& title)
    {
        return ask({NoticeKind::Question, title, text, Sound::None});
    }
};

// Progress that shows nothing (runs whose meter nobody watches).
class NoProgress : public Progress {
public:
    void phase(const QString&, const QString&, const std::function<void()>& body) override { body(); }
    void setTotal(int) override {}
    void setPosition(int) override {}
    void setText(const QString&) override {}
};

// Recorders for tests: they keep what a run reported, in order.
class RecordingProgress : public Progress {
public:
    void phase(const QString& title, const QString& text, const std::function<void()>& body) override;
    void setTotal(int total) override { total_ = total; }
    void setPosition(int position) override { position_ = position; }
    void setText(const QString& text) override;
    void setTitle(const QString& title) override;

    // "phase <title>", "text <line>" and "title <title>" in order (positions are not kept:
    // too many).
    QStringList lines;
    int total() const { return total_; }
    int position() const { return position_; }

private:
    int total_ = 0;
    int position_ = 0;
};

// Messages kept back until the run that asked for them has put its files back: a step
// inside a run (an index rebuild) that fails tells its failure once nothing of the run is
// left in the folder. Questions go through at once.
class HeldNotices : public Notices {
public:
    explicit HeldNotices(Notices& to) : to_(to) {}
    void message(const Notice& notice) override { held_.push_back(notice); }
    bool ask(const Notice& question) override { return to_.ask(question); }
    // The messages kept, told in their order.
    void release();

private:
    Notices& to_;
    std::vector<Notice> held_;
};

class RecordingNotices : public Notices {
public:
    void message(const Notice& notice) override { notices.push_back(notice); }
    // Takes the next queued answer; a question with no answer queued is answered no.
    bool ask(const Notice& question) override;

    std::vector<Notice> notices;  // messages and questions, in order
    std::deque<bool> answers;     // answers to the questions still to come

    // The notices as lines (Notice::toLine).
    QStringList lines() const;
};

} // namespace pemk::engine
