/*
 * Shows manual pages in a text browser and keeps track of which chapter is on screen. Both
 * `load()` and `follow()` end in `setSource()`, which fetches the page through `loadResource()`
 * and then signals `finished()`; that stores the chapter's address and tells the callback.
 */
#include "TesselApp/Help/Views/ManualWebView.h"

#include "TesselApp/Help/ManualPageChrome.h"
#include "TesselApp/Help/ManualWebLibrary.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QDesktopServices>
#include <QtGui/QTextDocument>

ManualWebView::ManualWebView(
    const QUrl &url, std::function<void(const QString &chapterID)> onChapterShown, QWidget *parent)
    : QTextBrowser(parent)
    , m_onChapterShown(std::move(onChapterShown))
{
    setObjectName(QStringLiteral("manualWebView"));
    setFrameShape(QFrame::NoFrame);
    // The browser must not follow links by itself: `follow()` decides what happens to each click.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &ManualWebView::follow);
    // Connected before the first `load()`, so the first page is reported too, possibly before the
    // constructor returns.
    connect(this, &QTextBrowser::sourceChanged, this, &ManualWebView::finished);
    m_url = url;
    load(url);
}

void ManualWebView::setOnChapterShown(std::function<void(const QString &)> onChapterShown)
{
    m_onChapterShown = std::move(onChapterShown);
}

void ManualWebView::setUrl(const QUrl &url)
{
    m_url = url;
    // An empty address equals "nothing requested", so it is compared as an empty optional.
    if (m_requested == (url.isEmpty() ? std::optional<QUrl>() : std::optional<QUrl>(url)))
        return;
    load(url);
}

void ManualWebView::load(const QUrl &url)
{
    m_requested = url.isEmpty() ? std::nullopt : std::optional<QUrl>(url);
    // The request is remembered even when nothing can be loaded.
    if (ManualWebLibrary::directory().isEmpty() || url.isEmpty())
        return;
    ++m_loads;
    setSource(url, QTextDocument::HtmlResource);
}

QVariant ManualWebView::loadResource(int type, const QUrl &name)
{
    // Images, style sheets and non-local addresses take the browser's usual way; only local HTML
    // has its chrome stripped.
    if (type != QTextDocument::HtmlResource || !name.isLocalFile())
        return QTextBrowser::loadResource(type, name);
    QFile file(name.toLocalFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ManualPageChrome::strip(QString::fromUtf8(file.readAll()));
}

void ManualWebView::follow(const QUrl &link)
{
    // Links may be relative, so they are resolved against the page shown now.
    const QUrl target = source().resolved(link);
    const QString scheme = target.scheme();
    if (scheme == u"http" || scheme == u"https") {
        QDesktopServices::openUrl(target);
        return;
    }
    if (!target.isLocalFile())
        return;
    // Only the manual's own pages are followed.
    const QString folder = ManualWebLibrary::directory();
    const QFileInfo page(target.toLocalFile());
    // The canonical path resolves `..` and symbolic links before the comparison. It is empty for a
    // folder that does not exist, so an empty manual folder has to be ruled out first.
    if (folder.isEmpty() || QDir(page.absolutePath()).canonicalPath() != folder || !page.isFile())
        return;
    ++m_loads;
    setSource(target, QTextDocument::HtmlResource);
}

void ManualWebView::finished(const QUrl &shown)
{
    if (!shown.isLocalFile())
        return;
    const QString file = QFileInfo(shown.toLocalFile()).fileName();
    // `intro.html` gives `intro`; a name whose only dot comes first is kept whole.
    const qsizetype dot = file.lastIndexOf(u'.');
    const QString chapterID = dot > 0 ? file.left(dot) : file;
    // Set before the callback runs, so a listener that answers with `setUrl()` for this chapter's
    // address causes no second load.
    m_requested = ManualWebLibrary::url(chapterID);
    if (m_onChapterShown)
        m_onChapterShown(chapterID);
}
