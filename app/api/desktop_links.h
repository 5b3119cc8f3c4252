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

// Tests replace the desktop opener; an empty function restores it.
void setDesktopOpenerForTests(std::function<bool(const QUrl&)> opener);
