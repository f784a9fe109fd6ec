#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUuid>

/// One paragraph of a manual section: body text or a subheading, with inline Markdown marks.
struct ManualParagraph
{
    enum class Kind { body, heading };

    /// Fresh for every paragraph made; identity only, never compared.
    QUuid id = QUuid::createUuid();
    Kind kind = Kind::body;
    QString text;

    static ManualParagraph body(const QString &text) { return {QUuid::createUuid(), Kind::body, text}; }
    static ManualParagraph heading(const QString &text) { return {QUuid::createUuid(), Kind::heading, text}; }
    friend bool operator==(const ManualParagraph &left, const ManualParagraph &right)
    {
        return left.kind == right.kind && left.text == right.text;
    }
};

/// One labelled section of a manual chapter, converted for the topic page.
struct ManualSection
{
    QString title;
    QList<ManualParagraph> paragraphs;

    friend bool operator==(const ManualSection &, const ManualSection &) = default;
};
