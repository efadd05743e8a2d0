#include "platform/url_opener.h"

#include <QDesktopServices>

#include <utility>

namespace kawarin::platform {

namespace {

UrlHandler &installedHandler()
{
    static UrlHandler handler;
    return handler;
}

}  // namespace

void openUrl(const QUrl &url)
{
    if (const UrlHandler &handler = installedHandler()) {
        handler(url);
        return;
    }
    // A missing file or no browser set up is left to the opener to tell the user.
    QDesktopServices::openUrl(url);
}

ScopedUrlHandler::ScopedUrlHandler(UrlHandler handler)
    : previous_(std::exchange(installedHandler(), std::move(handler)))
{
}

ScopedUrlHandler::~ScopedUrlHandler()
{
    installedHandler() = std::move(previous_);
}

}  // namespace kawarin::platform
