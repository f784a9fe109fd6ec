#pragma once

#include "TesselApp/Timeline/StripOptionsContent.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>

class InspectorKeySuggestionMenu;
class QCheckBox;
class QLabel;
class QLineEdit;
class TesselDocument;
class TesselSmallMenu;
class TimelinePaneModel;

/// A strip's value-axis options: the parameter a flexible strip shows, the value range, the flip of
/// a panning strip's axis and the value limit. Refreshed in place from the strip; a field being typed
/// in keeps its text.
class StripOptionsPopover : public QFrame
{
    Q_OBJECT

public:
    StripOptionsPopover(
        TesselDocument &document, TimelinePaneModel &pane, const QString &stripID, QWidget *parent = nullptr);

    void refresh();
    const StripOptionsContent &content() const { return m_content; }

    QLabel *parameterLabel() const { return m_parameterLabel; }
    TesselSmallMenu *parameterMenu() const { return m_parameterMenu; }
    InspectorKeySuggestionMenu *suggestions() const { return m_suggestions; }
    QLineEdit *newKeyField() const { return m_newKey; }
    QLineEdit *lowerField() const { return m_lower; }
    QLineEdit *upperField() const { return m_upper; }
    QCheckBox *flipToggle() const { return m_flip; }
    QWidget *limitRow() const { return m_limitRow; }
    QCheckBox *limitToggle() const { return m_limit; }
    QLineEdit *limitLowerField() const { return m_limitLower; }
    QLineEdit *limitUpperField() const { return m_limitUpper; }

private:
    QPointer<TesselDocument> m_document;
    QPointer<TimelinePaneModel> m_pane;
    QString m_stripID;
    StripOptionsContent m_content;
    QLabel *m_parameterLabel = nullptr;
    TesselSmallMenu *m_parameterMenu = nullptr;
    InspectorKeySuggestionMenu *m_suggestions = nullptr;
    QLineEdit *m_newKey = nullptr;
    QLineEdit *m_lower = nullptr;
    QLineEdit *m_upper = nullptr;
    QCheckBox *m_flip = nullptr;
    QWidget *m_limitRow = nullptr;
    QCheckBox *m_limit = nullptr;
    QLineEdit *m_limitLower = nullptr;
    QLineEdit *m_limitUpper = nullptr;
};
