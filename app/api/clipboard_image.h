#pragma once

#include <QString>
#include <QCoro/QCoroTask>

// Puts the picture in an image file on the system clipboard. The file is read and decoded off the
// interface thread; the clipboard is set on it. False when the file is no readable image or there
// is no clipboard. The path is only ever opened as a file.
QCoro::Task<bool> copyImageFileToClipboard(QString path);
