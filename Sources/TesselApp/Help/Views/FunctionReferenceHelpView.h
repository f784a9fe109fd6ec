#pragma once

#include <QtWidgets/QSplitter>

#include <optional>

class ManualWebView;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTreeWidget;

/// What the help browser shows: a function's page, a manual chapter or the overview.
struct HelpSelection
{
    enum class Kind { function, chapter, overview };
    Kind kind = Kind::overview;
    QString id;

    static HelpSelection function(const QString &name) { return {Kind::function, name}; }
    static HelpSelection chapter(const QString &id) { return {Kind::chapter, id}; }
    static HelpSelection overview() { return {}; }
    friend bool operator==(const HelpSelection &, const HelpSelection &) = default;
};

/// The "Tessel Help" window's content: a sidebar of the manual's chapters and the functions by
/// category under a search field, and the chosen page beside it.
class FunctionReferenceHelpView : public QSplitter
{
    Q_OBJECT
public:
    explicit FunctionReferenceHelpView(QWidget *parent = nullptr);

    std::optional<HelpSelection> selection() const { return m_selection; }
    void setSelection(const std::optional<HelpSelection> &selection);
    QString search() const;
    void setSearch(const QString &search);

    QLineEdit *searchField() const { return m_search; }
    QTreeWidget *sidebar() const { return m_sidebar; }
    QStackedWidget *detail() const { return m_detail; }
    /// The chapter page.
    ManualWebView *manualView() const { return m_web; }
    /// The "Nothing matches" line; hidden while something matches.
    QLabel *nothingMatchesLine() const { return m_nothing; }

private:
    void rebuildSidebar();
    void markSelection();
    void showDetail();

    QLineEdit *m_search = nullptr;
    QTreeWidget *m_sidebar = nullptr;
    QLabel *m_nothing = nullptr;
    QStackedWidget *m_detail = nullptr;
    ManualWebView *m_web = nullptr;
    std::optional<HelpSelection> m_selection;
    bool m_marking = false;
};
