#pragma once

#include "TesselApp/MainWindow/Views/SelectionFilterSheet.h"

#include <Layout/NextTurn.h>

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ContentView;
class NoticePill;
class QAbstractButton;
class QMessageBox;
class TesselAudioHost;
class TesselDocument;
class TesselPreferences;

/// Turns the document's published fields into what its window shows: the notice pill, the alerts,
/// the audio file chooser and the windows that the sheet targets and the log tab ask for. Every
/// presentation comes from a field and clears it again when it ends; one alert per field at a time.
class ContentViewEffects : public QObject
{
    Q_OBJECT

public:
    /// How long a notice stays.
    static std::chrono::milliseconds &noticeDuration();

    ContentViewEffects(
        TesselDocument &document, TesselAudioHost *host, TesselPreferences *preferences, ContentView &content);

    NoticePill &pill() const { return *m_pill; }
    /// The "Select by Parameter" sheet while it is up.
    SelectionFilterSheet *selectionFilter() const { return m_selectionFilter.data(); }
    /// The alert up for a field ("errorMessage", "csoundHeaderAlert", "csoundMissingFile",
    /// "pendingSeq2AutoOffer", "staleCacheReport"), or none.
    QMessageBox *alert(const QString &field) const;
    /// How many alerts have been opened (tests).
    int alertsOpened() const { return m_alertsOpened; }

    /// The audio file chooser; a chosen file is imported ready to play.
    void showAudioImporter();
    /// The message of the missing Csound file alert.
    static QString missingFileMessage(bool matrix, const QString &path);
    /// The message of the automation offer.
    static QString seq2AutoOfferMessage(const QString &objectName);
    /// "Unused files in " and the folder's last path component.
    static QString staleCacheTitle(const std::optional<QString> &directory);

    void detachDocument();

private:
    struct Button
    {
        QString text;
        enum class Kind { normal, cancel, destructive } kind = Kind::normal;
        std::function<void()> action;
    };

    void followNotice();
    void showNotice();
    void followAlerts();
    void followTargets();
    /// The "Select by Parameter" sheet while the document asks for it.
    void followSelectionFilter();
    /// Opens the field's alert, or updates the one up; none closes it.
    void present(const QString &field, bool shown, const QString &title, const QString &text,
        const QList<Button> &buttons, std::function<void()> dismissed);

    QPointer<TesselDocument> m_document;
    TesselAudioHost *m_host;
    TesselPreferences *m_preferences;
    ContentView &m_content;
    NoticePill *m_pill = nullptr;
    /// The notices after the first of a pass show at the next turn (see followNotice).
    std::unique_ptr<NextTurn> m_noticeTurn;
    std::optional<std::chrono::steady_clock::time_point> m_noticeShownInPass;
    QHash<QString, QPointer<QMessageBox>> m_alerts;
    QPointer<SelectionFilterSheet> m_selectionFilter;
    QList<QMetaObject::Connection> m_connections;
    int m_alertsOpened = 0;
};
