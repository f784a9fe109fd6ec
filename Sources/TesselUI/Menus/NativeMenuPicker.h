#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QComboBox>

#include <functional>
#include <optional>

/// One entry of a `NativeMenuPicker`: an item reported by its id, or a separator.
struct NativeMenuEntry
{
    /// Absent for a separator.
    std::optional<QString> id;
    QString title;
    /// Qt rich text shown instead of the title when present.
    std::optional<QString> richTitle;

    static NativeMenuEntry item(QString id, QString title, std::optional<QString> richTitle = std::nullopt)
    {
        return {std::move(id), std::move(title), std::move(richTitle)};
    }
    static NativeMenuEntry separator() { return {}; }
    bool isSeparator() const { return !id.has_value(); }
};

/// A pop-up picker whose items carry ids (and optionally rich titles), in the small system font.
/// Its menu is rebuilt only when the ids or the places of separators change; the selection is set
/// by id without signals, and only the user's pick calls `onSelect`.
class NativeMenuPicker : public QComboBox
{
    Q_OBJECT

public:
    static constexpr int richTitleRole = Qt::UserRole + 1;
    static constexpr int fontSize = 11;

    explicit NativeMenuPicker(QWidget *parent = nullptr);

    /// The ids joined by U+0001, a separator standing as "—".
    static QString signature(const QList<NativeMenuEntry> &entries);

    /// Applies entries and selection: rebuilds the menu when the signature changed, then selects
    /// the first item with that id (a selection matching none leaves the current one).
    void setInputs(const QList<NativeMenuEntry> &entries, const QString &selection);
    void setOnSelect(std::function<void(const QString &)> onSelect) { m_onSelect = std::move(onSelect); }

    /// How many times the menu has been built.
    int buildCount() const { return m_buildCount; }

    /// Wide enough for the widest rich title as well.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void picked(int index);

    std::optional<QString> m_signature;
    std::function<void(const QString &)> m_onSelect;
    int m_buildCount = 0;
};
