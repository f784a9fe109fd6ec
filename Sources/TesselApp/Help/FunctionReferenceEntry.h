#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

/// One example picture of a reference page.
struct FunctionReferenceExampleImage
{
    QString label;
    /// The picture's file name inside the reference folder; never empty.
    QString filename;
    friend bool operator==(const FunctionReferenceExampleImage &, const FunctionReferenceExampleImage &) = default;
};

/// One function's reference page; its items keep their inline Markdown as written.
struct FunctionReferenceEntry
{
    /// The function's registered name.
    QString id;
    QString category;
    /// Paragraphs separated by two line feeds.
    QString summary;
    QList<QString> factLines;
    QList<QString> parameterLines;
    QList<QString> inputLines;
    QList<FunctionReferenceExampleImage> exampleImages;
    QList<QString> seeAlsoLines;
    bool stacksExamples = false;
    friend bool operator==(const FunctionReferenceEntry &, const FunctionReferenceEntry &) = default;
};
