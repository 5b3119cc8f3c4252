/*
 * Sends links and folders through one replaceable opener and turns its false into an ApiException;
 * the remaining functions pick their answer by platform at compile time.
 */
#include "api/desktop_links.h"

#include "api/api_exception.h"

#include <QDesktopServices>
#include <QtGlobal>
#include <QUrl>

namespace {

std::function<bool(const QUrl&)>& desktopOpener()
{
    // Starts empty, which openOnDesktop takes as the choice of QDesktopServices.
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

bool openOnDesktop(const QUrl& url)
{
    return desktopOpener() ? desktopOpener()(url) : QDesktopServices::openUrl(url);
}

}  // namespace

void openLink(const QUrl& link)
{
    if (!openOnDesktop(link)) throw ApiException(QStringLiteral("The link could not be opened."));
}

void showFolder(const QString& folder)
{
    // fromLocalFile escapes characters such as "#", which a plain URL parse of the path would take
    // as the start of a fragment.
    if (!openOnDesktop(QUrl::fromLocalFile(folder))) throw ApiException(QStringLiteral("The folder could not be opened."));
}

bool desktopOpensProgramLinks()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

QString desktopWording(const char* onWindows, const char* elsewhere)
{
#ifdef Q_OS_WIN
    Q_UNUSED(elsewhere);
    return QString::fromUtf8(onWindows);
#else
    Q_UNUSED(onWindows);
    return QString::fromUtf8(elsewhere);
#endif
}

void setDesktopOpenerForTests(std::function<bool(const QUrl&)> opener)
{
    desktopOpener() = std::move(opener);
}
