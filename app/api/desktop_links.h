#pragma once

#include <QString>

#include <functional>

class QUrl;

// Links and folders handed to the desktop. A refusal is a failure: each throws ApiException
// (status 0) with a fixed text when the desktop does not open what it was given.

// Opens a web page or another link in its default program: "The link could not be opened.".
void openLink(const QUrl& link);
// Shows a folder in the file manager: "The folder could not be opened.".
void showFolder(const QString& folder);

// Whether this desktop hands a program's own link scheme ("whatsapp:") to the installed program.
// Windows does; elsewhere the desktop's opener takes any link and reports success even when
// nothing handles it, so chats go to their web address in the default browser instead.
[[nodiscard]] bool desktopOpensProgramLinks();

// A text that names the desktop: the Windows wording there, the general one ("your desktop")
// elsewhere.
[[nodiscard]] QString desktopWording(const char* onWindows, const char* elsewhere);

// Tests replace the desktop opener; an empty function restores it.
void setDesktopOpenerForTests(std::function<bool(const QUrl&)> opener);
