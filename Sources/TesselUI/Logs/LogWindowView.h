#pragma once

#include "Values/LogTab.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <functional>

class LogScrollKnob;
class LogTabButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QToolButton;

/// The document's four logs behind a row of tabs, with line counts, a clear button per log, a
/// help topic and a slim scroll knob. It shows the lists it is handed and never empties them.
class LogWindowView : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        LogTab selection = LogTab::Player;
        QStringList player;
        QStringList shell;
        QStringList csound;
        QStringList script;
    };
    struct Actions
    {
        std::function<void(LogTab)> onSelect;
        std::function<void()> onClearPlayer;
        std::function<void()> onClearShell;
        std::function<void()> onClearCsound;
        std::function<void()> onClearScript;
        std::function<void(const QString &topic)> onOpenTopic;
        std::function<void(double width)> onMinimumWidthChange;
    };

    static QColor background();
    static QColor headerBackground();
    static QColor foreground();
    static QColor dim();
    static QFont monoFont();
    static constexpr double lineGap = 3;

    explicit LogWindowView(QWidget *parent = nullptr);

    void setInputs(const Inputs &inputs, Actions actions);

    /// The tab row's width without counts plus the header's padding.
    double minimumTabWidth() const;
    /// The minimum for a measured row width: none (0) until it is measured.
    static double minimumWidthFor(double tabRowWidth) { return tabRowWidth > 0 ? tabRowWidth + 24 : 0; }

    LogTabButton *tabButton(LogTab tab) const;
    QToolButton *helpButton() const { return m_help; }
    QPushButton *clearButton() const { return m_clear; }
    QTextEdit *logText() const { return m_text; }
    QWidget *emptyRow() const { return m_emptyRow; }
    QLabel *emptyMessage() const { return m_emptyMessage; }
    LogScrollKnob *knob() const { return m_knob; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    const QStringList &lines(LogTab tab) const;
    void showLines();
    void updateKnob();
    void reportMinimumWidth();

    Inputs m_inputs;
    Actions m_actions;
    QList<LogTabButton *> m_tabs;
    QScrollArea *m_header = nullptr;
    QToolButton *m_help = nullptr;
    QPushButton *m_clear = nullptr;
    QTextEdit *m_text = nullptr;
    QWidget *m_emptyRow = nullptr;
    QLabel *m_emptyMessage = nullptr;
    LogScrollKnob *m_knob = nullptr;
    // What the text shows: which tab, how many lines, and the last of them.
    std::optional<LogTab> m_shownTab;
    qsizetype m_shownCount = 0;
    QString m_shownLast;
    std::optional<double> m_reportedWidth;
    bool m_shown = false;
};
