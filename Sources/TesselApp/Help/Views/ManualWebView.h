#pragma once

#include <QtCore/QUrl>
#include <QtWidgets/QTextBrowser>

#include <functional>
#include <optional>

/// One page of the HTML manual, shown without the web site's chrome. Reports every manual chapter
/// it comes to show, also through links inside the pages. Links between chapters are followed in
/// place, web links open in the browser, others are ignored. Main thread.
class ManualWebView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit ManualWebView(
        const QUrl &url, std::function<void(const QString &chapterID)> onChapterShown = {}, QWidget *parent = nullptr);

    /// Shows `url` unless it is the page last asked for or last reported.
    void setUrl(const QUrl &url);
    void setOnChapterShown(std::function<void(const QString &chapterID)> onChapterShown);
    /// The page last asked for or last reported.
    std::optional<QUrl> requested() const { return m_requested; }
    /// Pages loaded so far (a page not reloaded leaves it unchanged).
    int loads() const { return m_loads; }

    QVariant loadResource(int type, const QUrl &name) override;

private:
    void load(const QUrl &url);
    void follow(const QUrl &link);
    void finished(const QUrl &shown);

    QUrl m_url;
    std::optional<QUrl> m_requested;
    std::function<void(const QString &)> m_onChapterShown;
    int m_loads = 0;
};
