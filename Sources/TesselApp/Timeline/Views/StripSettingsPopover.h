#pragma once

#include "TesselApp/Timeline/StripSettingsContent.h"

#include <Layout/KeyedChildren.h>

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

class QLabel;
class QVBoxLayout;
class TesselDocument;
class TesselSymbolButton;

/// A strip's own player fallbacks: the fields of its player kind, each change one undo step. It is
/// refreshed in place from the strip each time the strips are published; rows come and go with the
/// kind and the message, and a field being typed in keeps its text and cursor.
class StripSettingsPopover : public QFrame
{
    Q_OBJECT

public:
    StripSettingsPopover(TesselDocument &document, const QString &stripID, QWidget *parent = nullptr);

    const QString &stripID() const { return m_stripID; }
    /// Reads the strip, the document and the preferences again.
    void refresh();
    const StripSettingsContent &content() const { return m_content; }
    QLabel *header() const { return m_header; }
    TesselSymbolButton *helpButton() const { return m_help; }
    QLabel *footer() const { return m_footer; }
    /// The widget of the row for a setting, or of the n-th row.
    QWidget *rowWidget(StripSetting setting) const;
    QList<QWidget *> rowWidgets() const;

signals:
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *makeRow(const StripSettingsRow &row);
    void updateRow(QWidget *widget, const StripSettingsRow &row);
    static QString keyOf(const StripSettingsRow &row, int index);

    QPointer<TesselDocument> m_document;
    QString m_stripID;
    StripSettingsContent m_content;
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_header = nullptr;
    TesselSymbolButton *m_help = nullptr;
    QLabel *m_footer = nullptr;
    KeyedChildren<QString, QWidget> m_rows;
    QList<QString> m_keys;
    QHash<QString, StripSettingsRow> m_shown;
};
