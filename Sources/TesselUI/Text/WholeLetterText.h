#pragma once

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <optional>

/// A one-line label that never cuts a letter and never adds an ellipsis: the whole title when it
/// fits, else the short form, else the longest beginning of the title that fits, down to nothing.
/// Screen readers always get the whole title.
class WholeLetterText : public QWidget
{
    Q_OBJECT

public:
    explicit WholeLetterText(
        QString title = {}, std::optional<QString> shortForm = std::nullopt, QWidget *parent = nullptr);

    /// The texts to try, longest wanted first: [title, short, ""] with a short form, else the title's
    /// beginnings of n … 0 user-perceived characters.
    static QStringList candidates(const QString &title, const std::optional<QString> &shortForm);

    void setTitle(QString title, std::optional<QString> shortForm = std::nullopt);
    QString title() const { return m_title; }
    /// The candidate the current width shows.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QStringList m_candidates;
};
