#pragma once

#include <QUrl>

#include <functional>

namespace kawarin::platform {

/// Receives the targets that would go to the desktop's opener.
using UrlHandler = std::function<void(const QUrl &)>;

/// Hands a file path or address to the desktop's opener (xdg-open and the like), as the shell's
/// open action does. Whatever the opener does with it, and whether it fails, is its own business.
void openUrl(const QUrl &url);

/// While it lives, targets go to `handler` instead of the desktop, so that tests open nothing.
class ScopedUrlHandler {
public:
    explicit ScopedUrlHandler(UrlHandler handler);
    ~ScopedUrlHandler();
    ScopedUrlHandler(const ScopedUrlHandler &) = delete;
    ScopedUrlHandler &operator=(const ScopedUrlHandler &) = delete;

private:
    UrlHandler previous_;
};

}  // namespace kawarin::platform
