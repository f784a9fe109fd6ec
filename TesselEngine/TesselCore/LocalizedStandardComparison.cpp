#include <TesselCore/LocalizedStandardComparison.h>

#include <QtCore/QCollator>
#include <QtCore/QLocale>

#include <memory>

namespace {

/// The collator of the C locale ignores numeric mode and case folding and compares code units, so
/// C and POSIX users get the ordering of US English instead.
QLocale collationLocale()
{
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

/// Making a collator is costly next to one comparison; one per thread until the locale changes.
QCollator &collator()
{
    thread_local std::unique_ptr<QCollator> collator;
    thread_local QString collatorLocaleName;
    const QLocale locale = collationLocale();
    const QString name = locale.name();
    if (!collator || collatorLocaleName != name) {
        collator = std::make_unique<QCollator>(locale);
        collator->setNumericMode(true);
        collator->setCaseSensitivity(Qt::CaseInsensitive);
        collatorLocaleName = name;
    }
    return *collator;
}

} // namespace

int localizedStandardCompare(const QString &a, const QString &b)
{
    return collator().compare(a, b);
}

QCollatorSortKey localizedStandardSortKey(const QString &text)
{
    return collator().sortKey(text);
}
