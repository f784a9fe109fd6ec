#pragma once

#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QStackedWidget>

#include <optional>

class QProgressBar;
class TesselDocument;

/// Wraps a document window's content: a landing view (logo, "Tessel" and a spinner) until the
/// document's cached data has been brought back once, then the content. Told the document's
/// location whenever it is known or changes: the first time it hydrates the cached data from
/// there; afterwards it writes all cached data into the folder of the new location.
class DocumentLoadingGate : public QStackedWidget
{
    Q_OBJECT

public:
    /// Takes `content` as its second page.
    DocumentLoadingGate(TesselDocument &document, QWidget *content, QWidget *parent = nullptr);

    void setDocumentURL(const std::optional<QString> &url);
    bool isHydrated() const { return m_isHydrated; }
    /// Lets go of the document before it is released.
    void detachDocument();

    QWidget *landingView() const { return m_landing; }
    /// The application's icon, the SVG the desktop shows too; none leaves the logo out.
    static std::optional<QPixmap> landingLogo();
    static constexpr char applicationIconPath[] = ":/TesselApp/de.dravolt.tessel.svg";
    QWidget *content() const { return m_content; }

signals:
    void hydrated();

private:
    void finishHydration(const std::optional<QString> &url);

    QPointer<TesselDocument> m_document;
    QWidget *m_landing = nullptr;
    QWidget *m_content = nullptr;
    bool m_isHydrated = false;
    bool m_hydrating = false;
    /// A location that arrived while hydrating.
    std::optional<std::optional<QString>> m_pendingURL;
};
