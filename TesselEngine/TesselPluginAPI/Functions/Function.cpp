/*
 * Carries a function through one run: TesselFunctionClass::make builds and seeds an instance, a
 * host binds input objects by purpose, perform fills m_output and the host reads it. Inputs and
 * parameters sit in two separate maps keyed by text, while errors leave through the weakly held
 * context. The base answers describe a function with one source slot whose perform produces
 * nothing.
 */
#include "Function.h"

#include "TesselFunctionContext.h"

#include <QtCore/QRegularExpression>

Function::Function() = default;
Function::~Function() = default;

std::vector<TesselInputDescriptor> Function::inputDescriptors() const
{
    return {TesselInputDescriptor::descriptorWithPurpose(QStringLiteral("source"), QStringLiteral("TesselObject"))};
}

std::vector<TesselParameter> Function::parameterSchema() const
{
    return {};
}

QString Function::outputType() const
{
    return QStringLiteral("TesselObject");
}

bool Function::needsInput() const
{
    return true;
}

bool Function::worksOnSelection() const
{
    return true;
}

bool Function::needsFFTPhase() const
{
    return false;
}

QString Function::resultSuffix() const
{
    return QString();
}

void Function::perform() { }

QString Function::className() const
{
    return staticClassName();
}

// Calls the virtual parameterSchema, so it cannot move into the constructor, where the call would
// reach only the empty base version. Defaults overwrite values already stored under the same keys,
// so a host sets its own values afterwards.
void Function::seedParameterDefaults()
{
    for (const TesselParameter &parameter : parameterSchema()) {
        if (!parameter.defaultValue().isNull() && !parameter.key().isNull())
            m_parameters.insert(TCKey(parameter.key()), parameter.defaultValue());
    }
}

void Function::setInputObject(const TesselObjectPtr &object, const QString &purpose)
{
    if (!object || purpose.isNull())
        return;
    m_inputs.insert(purpose, object);
}

TesselObjectPtr Function::objectForPurpose(const QString &purpose) const
{
    return m_inputs.value(purpose);
}

TesselObjectPtr Function::outputObjectOfType(const QString &type)
{
    if (TesselObjectPtr result = m_inputs.value(QStringLiteral("result"))) {
        // The stored text wins over getType: TesselBasicFunctionContext makes an unknown kind
        // "Foo" as a plain TesselObject whose "type" is "Foo", and that still matches a request
        // for "Foo".
        const TCValue storedType = result->valueForKey(u"type");
        const QString resultType = storedType.isText() ? storedType.text() : result->getType();
        if (resultType == type) {
            m_output = result;
            return m_output;
        }
        // A mismatch is not fatal: control falls through to a new object, and the rejected one
        // stays bound to "result".
        if (auto host = context()) {
            host->reportError(QStringLiteral("%1: given result is '%2', expected '%3' — creating a new one")
                                  .arg(className(), resultType, type));
        }
    }
    auto host = context();
    if (!host)
        return nullptr;
    m_output = host->makeObjectOfType(type);
    return m_output;
}

void Function::setOutputToInputForPurpose(const QString &purpose)
{
    m_output = m_inputs.value(purpose);
}

TCValue Function::valueForKey(const QString &key) const
{
    if (key.isNull())
        return TCValue();
    return m_parameters.value(key);
}

void Function::setValueForKey(const TCValue &value, const QString &key)
{
    if (key.isNull())
        return;
    if (value.isNull())
        m_parameters.remove(key);
    else
        m_parameters.insert(TCKey(key), value);
}

QString Function::resultSuffixForName(const QString &name)
{
    // Runs of capitals ending before a capitalised word, a digit, another character or the end;
    // capitalised or lower-case words; runs of digits.
    static const QRegularExpression words = [] {
        // The lookahead makes a run of capitals give its last letter back to a following word:
        // "FFTPhase" splits into "FFT" and "Phase", not "FFTP" and "hase".
        QRegularExpression expression(QStringLiteral("[A-Z]+(?=[A-Z][a-z]|[0-9]|[^A-Za-z0-9]|$)|[A-Z]?[a-z]+|[0-9]+"));
        expression.optimize();
        return expression;
    }();

    QStringList found;
    QRegularExpressionMatchIterator it = words.globalMatch(name);
    while (it.hasNext())
        found.append(it.next().captured(0));

    if (found.size() == 1) {
        const QString word = found.front().toLower();
        return word.size() <= 5 ? word : word.left(4);
    }
    QString suffix;
    for (const QString &word : found) {
        // Digits have no case, so "2" passes this test like "FFT" and is kept whole, while "Audio"
        // adds only "a".
        if (word == word.toUpper())
            suffix += word.toLower();
        else
            suffix += word.front().toLower();
    }
    return suffix;
}

bool TesselFunctionClass::isFunctionItself() const
{
    // Compares the factory, not the name: a hand-made class called "Function" with another factory
    // does not count as the base.
    return m_factory == &instantiateFunctionItself;
}

FunctionPtr TesselFunctionClass::instantiateFunctionItself()
{
    return std::make_shared<Function>();
}

FunctionPtr TesselFunctionClass::make() const
{
    if (!m_factory)
        return nullptr;
    FunctionPtr function = m_factory();
    if (function)
        function->seedParameterDefaults();
    return function;
}
