#pragma once

#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <optional>

class PrefRow;
class PreferenceBindings;
class QLabel;
class QPushButton;
class QVBoxLayout;
class TesselPreferences;

/// Whether LilyPond and Csound are there. The LilyPond search runs off the main thread each time
/// the pane comes on screen and after every change made here; the last search to end decides.
class ExternalProgramsPane : public QWidget
{
    Q_OBJECT

public:
    explicit ExternalProgramsPane(TesselPreferences &prefs, QWidget *parent = nullptr);

    bool looking() const { return m_looking; }
    const std::optional<QString> &lilyPondFound() const { return m_found; }
    const std::optional<QString> &lilyPondVersion() const { return m_version; }

    void refresh();
    /// The file panel for the program or its folder; an unusable pick is refused in a window-modal alert.
    void choose();

    /// The text (wrapping, selectable) and an optional link below it.
    static QWidget *advice(const QString &text, const std::optional<QUrl> &link);

signals:
    void searchFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void redraw();

    TesselPreferences &m_prefs;
    PreferenceBindings *m_bindings = nullptr;
    std::optional<QString> m_found;
    std::optional<QString> m_version;
    bool m_looking = true;
    bool m_searchedOnShow = false;
    QVBoxLayout *m_lilyPondRows = nullptr;
    QVBoxLayout *m_csoundRows = nullptr;
};
