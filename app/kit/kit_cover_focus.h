#pragma once

class QWidget;

// The keyboard for a layer that covers the page behind it in the same window (a page or a
// dialog drawn inside the window): it takes focus to its first field when it shows and keeps Tab
// going round its own controls, so no key reaches what it hides. A cover calls these from its
// show and from its `focusNextPrevChild`.

// The control of `cover` to start on: its first text field, else its first control Tab reaches.
[[nodiscard]] QWidget* firstFocusWithin(QWidget* cover);
// Moves focus to the next (or previous) control of `cover` Tab reaches, round from the last to
// the first; the focus never leaves `cover`.
void focusRoundWithin(QWidget* cover, bool next);
