#pragma once
// The editing keys of an entry field beyond plain typing, taken alike by
// both back-ends and always through the field's buffer and picture, so that
// what the field stores is what it shows: the caret keys (Left, Right, Home,
// End; by word with Ctrl), which select with Shift, and Ctrl+A, which selects
// all; Backspace and Delete (a selection goes whole); Qt's standard keys for
// deleting to the end of the line (Ctrl+K), the whole line (Ctrl+U), a word
// back (Ctrl+Backspace) or forward (Ctrl+Delete); cut, copy and paste
// (Ctrl+X, Ctrl+C, Ctrl+V and their Shift/Ctrl+Insert forms) through the
// clipboard. Undo and redo (Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z) are taken and
// change nothing: the field keeps no history.
#include <QString>
#include <Qt>

namespace pemk::kit {

class Get;

// True when the key was one of them (the field may be unchanged).
bool fieldEditKey(Get& g, int qtKey, Qt::KeyboardModifiers mods);
// Removes count characters from pos on; the ones after move left.
void fieldRemove(Get& g, int pos, int count);
// Types a text at the caret, up to the end of the field (paste, drop, input
// method); over a selection it takes the selection's place. A tab becomes a blank.
void fieldInsert(Get& g, const QString& text);
// A text the widget came to show by itself, typed anew into the field
// through its picture; the caret goes to cursor.
void fieldRetype(Get& g, const QString& shown, int cursor);

} // namespace pemk::kit
