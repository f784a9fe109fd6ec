#include "TesselApp/Document/TesselSequenceFile.h"

#include <TesselCore/ObjectModel/TesselObjectKinds.h>
#include <TesselCore/TCFiles.h>
#include <TesselCore/TCPropertyList.h>

#include <QtCore/QFile>

#include <cmath>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

/// An object at the deepest refused level sits two containers per level below the root (its
/// dictionary inside its parent's "subObjects" list), and its values may nest a little further.
/// The parser's own limit must lie well beyond that, so that the reader's check is the one that
/// speaks; it stays low enough for the object model's recursive walks to be safe on any thread.
constexpr int parserDepthLimit = 4096;

QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    if (end == 1 && path.at(0) == u'/')
        return QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    return path.mid(slash + 1, end - slash - 1);
}

[[noreturn]] void refuse(const QString &name, const QString &reason)
{
    throw TesselSequenceFile::Refusal(u'"' + name + QStringLiteral("\" ") + reason);
}

/// The platform's text form of a value: a text as itself, anything else in the old text style.
QString textForm(const TCValue &value)
{
    return value.isText() ? value.text() : value.debugDescription();
}

bool isFiniteNumber(const TCValue &value)
{
    if (value.isInteger())
        return true;
    return value.isReal() && std::isfinite(value.realValue());
}

bool isNegative(const TCValue &value)
{
    if (value.isInteger())
        return !value.isUnsignedInteger() && value.integerValue() < 0;
    return value.realValue() < 0;
}

} // namespace

TesselObjectPtr TesselSequenceFile::read(const QString &path)
{
    const QString name = lastPathComponent(path);
    const QByteArray encoded = QFile::encodeName(path);

    struct stat status
    { };
    if (encoded.isEmpty() || ::stat(encoded.constData(), &status) != 0)
        refuse(name, QStringLiteral("is not there any more."));
    if (S_ISDIR(status.st_mode))
        refuse(name, QStringLiteral("is a folder, not a sequence file written by ExportSequence."));
    if (!fitsSizeLimit(qint64(status.st_size)))
        refuse(name, QStringLiteral("is too large to be a sequence file written by ExportSequence."));

    // The bounded reader also refuses what is no regular file (a fifo would block a plain read)
    // and a file that grew past the limit after the size was taken.
    QByteArray bytes;
    if (!TCReadRegularFile(path, maximumFileSize, &bytes))
        refuse(name, QStringLiteral("cannot be read."));
    if (bytes.isEmpty())
        refuse(name, QStringLiteral("is empty, not a sequence file written by ExportSequence."));

    TCPropertyList::ReadOptions options;
    options.maximumDepth = parserDepthLimit;
    TesselError parseError;
    TCValue root = TCPropertyList::read(bytes, &parseError, options);
    bytes = QByteArray();
    if (parseError.isSet() || root.isNull())
        refuse(name, QStringLiteral("is not a sequence file written by ExportSequence: it is no property list."));
    if (!root.isDictionary())
        refuse(name, QStringLiteral("is not a sequence file written by ExportSequence."));

    const TCDictionary &form = root.dictionary();
    if (!form.contains(u"type") && form.contains(u"objects"))
        refuse(name, QStringLiteral("is a Tessel document. Open it, and ExportSequence what you want from it."));
    if (const std::optional<QString> found = problem(form, 0))
        refuse(name, QStringLiteral("is not a sequence file written by ExportSequence: ") + *found + u'.');

    return TesselObject::objectFromXMLDictionary(form);
}

std::optional<QString> TesselSequenceFile::problem(const TCDictionary &object, int depth)
{
    if (depth > maximumObjectLevel)
        return QStringLiteral("its objects nest too deeply");

    const TCValue *type = object.find(u"type");
    if (!type)
        return QStringLiteral("an object without a type is no kind of object Tessel knows");
    if (!type->isText() || type->textView().isEmpty() || !isKnownType(object))
        return textForm(*type) + QStringLiteral(" is no kind of object Tessel knows");
    // As stored, so that a legacy name stays legacy in the message.
    const QString typeName = type->text();

    for (const QLatin1StringView key : {"start"_L1, "duration"_L1, "volume"_L1}) {
        const TCValue *value = object.find(key);
        if (!value)
            continue;
        if (!isFiniteNumber(*value))
            return QStringLiteral("the ") + key + QStringLiteral(" of a ") + typeName + QStringLiteral(" is no number");
        if (key == "duration"_L1 && isNegative(*value))
            return QStringLiteral("a ") + typeName + QStringLiteral(" has a negative duration");
    }

    const TCValue *children = object.find(u"subObjects");
    if (!children)
        return std::nullopt;
    if (!children->isArray())
        return QStringLiteral("the contents of a ") + typeName + QStringLiteral(" are no list");
    for (const TCValue &child : children->array()) {
        if (!child.isDictionary())
            return QStringLiteral("a ") + typeName + QStringLiteral(" holds something that is no object");
        if (std::optional<QString> found = problem(child.dictionary(), depth + 1))
            return found;
    }
    return std::nullopt;
}

bool TesselSequenceFile::isKnownType(const TCDictionary &object)
{
    // The object model decides what a stored type means (legacy names, kinds registered by later
    // modules): ask a throw-away object of it, read without its children.
    TCDictionary withoutChildren = object;
    withoutChildren.remove(u"subObjects");
    const TesselObjectPtr probe = TesselObject::objectFromXMLDictionary(withoutChildren);
    const TCValue type = probe->valueForKey(u"type");
    return type.isText() && TesselObjectKinds::kindDerivesFrom(type.textView(), u"TesselObject");
}
