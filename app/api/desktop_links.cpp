#include "api/desktop_links.h"

#include "api/api_exception.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

std::function<bool(const QUrl&)>& desktopOpener()
{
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
    if (!openOnDesktop(QUrl::fromLocalFile(folder))) throw ApiException(QStringLiteral("The folder could not be opened."));
}

void setDesktopOpenerForTests(std::function<bool(const QUrl&)> opener)
{
    desktopOpener() = std::move(opener);
}
