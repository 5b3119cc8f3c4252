#pragma once

class QWidget;

// Keeps a popup (a completer's list) off the field it belongs to: under the field's whole frame,
// its label and padding included, or above it where the screen has no room below; as wide as the
// field. The toolkit places such a list under the bare text line, over the field's lower part.
void placePopupOffField(QWidget* popup, QWidget* field);
