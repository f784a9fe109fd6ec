#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

/// The languages the code editor colours, in the order of its picker.
enum class SyntaxLanguage { Plain, Shell, Csound, JavaScript };

namespace SyntaxLanguages {

inline const QList<SyntaxLanguage> &allCases()
{
    static const QList<SyntaxLanguage> cases{
        SyntaxLanguage::Plain, SyntaxLanguage::Shell, SyntaxLanguage::Csound, SyntaxLanguage::JavaScript};
    return cases;
}

inline QString rawValue(SyntaxLanguage language)
{
    switch (language) {
    case SyntaxLanguage::Plain:
        return QStringLiteral("plain");
    case SyntaxLanguage::Shell:
        return QStringLiteral("shell");
    case SyntaxLanguage::Csound:
        return QStringLiteral("csound");
    case SyntaxLanguage::JavaScript:
        return QStringLiteral("javascript");
    }
    return QStringLiteral("plain");
}

inline QString label(SyntaxLanguage language)
{
    switch (language) {
    case SyntaxLanguage::Plain:
        return QStringLiteral("Plain");
    case SyntaxLanguage::Shell:
        return QStringLiteral("Shell");
    case SyntaxLanguage::Csound:
        return QStringLiteral("Csound");
    case SyntaxLanguage::JavaScript:
        return QStringLiteral("JavaScript");
    }
    return QStringLiteral("Plain");
}

/// Exact and case-sensitive: "Shell" is no language.
inline std::optional<SyntaxLanguage> fromRawValue(const QString &raw)
{
    for (SyntaxLanguage language : allCases()) {
        if (rawValue(language) == raw)
            return language;
    }
    return std::nullopt;
}

/// The language a value's key suggests; "shell" wins over "script", so a shell script's key that
/// says both is shell.
inline SyntaxLanguage detect(const QString &key)
{
    const QString lower = key.toLower();
    if (lower.contains(u"shell"))
        return SyntaxLanguage::Shell;
    if (lower.contains(u"csound") || lower.contains(u"orc") || lower.contains(u"sco"))
        return SyntaxLanguage::Csound;
    if (lower.contains(u"script") || lower.contains(u"javascript") || lower.contains(u"js"))
        return SyntaxLanguage::JavaScript;
    return SyntaxLanguage::Plain;
}

} // namespace SyntaxLanguages
