/*
 * Runs one registered function from command-line arguments. The name selects the function, a
 * recording context is attached, and the options are applied from left to right: parameters
 * converted by the function's own schema, inputs read from property list files. Then the function
 * is performed, its log printed and its output written. Faults in arguments or input files return
 * at once, so perform() runs only when the options have been read to the end.
 */
#include "TesselFnDriver.h"

#include "../Support/TesselRecordingContexts.h"

#include <TesselPlugins/Registration/TesselPlugins.h>

#include <TesselCore/TCNumberFormatting.h>
#include <TesselCore/TCPropertyList.h>
#include <TesselPluginAPI/Registries/TesselFunctionRegistry.h>

#include <QtCore/QFile>

namespace {

// Looks the key up in the schema and converts the text to the kind declared there. A key the
// schema lacks is passed on as plain text, so a misspelt name is not reported here.
TCValue parameterValue(const Function &function, const QString &key, const QString &text)
{
    for (const TesselParameter &parameter : function.parameterSchema()) {
        if (parameter.key() != key)
            continue;
        switch (parameter.kind()) {
        case TesselParameterKind::Number:
            return TCLenientDouble(text);
        case TesselParameterKind::Integer:
            return static_cast<long long>(TCLenientInteger(text));
        case TesselParameterKind::Bool:
            return TCLenientBool(text);
        case TesselParameterKind::IntegerList:
        case TesselParameterKind::NumberList: {
            TCArray list;
            // Empty items are dropped: "1,,3" gives two entries, not three.
            for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                if (parameter.kind() == TesselParameterKind::IntegerList)
                    list.append(static_cast<long long>(TCLenientInteger(item)));
                else
                    list.append(TCLenientDouble(item));
            }
            return list;
        }
        default:
            return text;
        }
    }
    return text;
}

// Splits at the first '=', so "columns=1=frequency" gives the key "columns" and the value
// "1=frequency". An empty key is refused, an empty value is allowed, and left and right stay
// untouched on failure.
bool splitPair(const QString &text, QString &left, QString &right)
{
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals <= 0)
        return false;
    left = text.left(equals);
    right = text.mid(equals + 1);
    return true;
}

} // namespace

int TesselFnRun(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const QString usage = QStringLiteral(
        "usage: tessel-fn NAME [--param k=v]... [--in purpose=seq.xml]... [--out result.xml] [--file P] [--dir P]");
    if (arguments.isEmpty() || arguments.first().startsWith(QLatin1String("--"))) {
        err << usage << Qt::endl;
        return 2;
    }
    TesselPlugins::registerAll();
    const QString name = arguments.first();
    const FunctionPtr function = TesselFunctionRegistry::makeFunctionNamed(name);
    if (!function) {
        err << "no function named " << name << Qt::endl;
        return 2;
    }
    const auto context = std::make_shared<TesselRecordingFunctionContext>();
    function->setContext(context);
    QString outputPath;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &option = arguments[i];
        // Each option takes a value, so one at the end of the line is a usage fault. The check
        // also keeps the ++i below within the list.
        if (i + 1 >= arguments.size()) {
            err << usage << Qt::endl;
            return 2;
        }
        const QString value = arguments[++i];
        QString left;
        QString right;
        // A pair without '=' fails this condition and the later ones, and so ends in the usage
        // branch.
        if (option == QLatin1String("--param") && splitPair(value, left, right)) {
            function->setValueForKey(parameterValue(*function, left, right), left);
        } else if (option == QLatin1String("--in") && splitPair(value, left, right)) {
            QFile file(right);
            if (!file.open(QIODevice::ReadOnly)) {
                err << "cannot read " << right << Qt::endl;
                return 2;
            }
            TesselError error;
            const TCValue form = TCPropertyList::read(file.readAll(), &error);
            if (!form.isDictionary()) {
                err << "not a sequence file: " << right << " " << error.message() << Qt::endl;
                return 2;
            }
            function->setInputObject(TesselObject::objectFromXMLDictionary(form.dictionary()),
                TesselFunctionRegistry::currentPurpose(left, function->className()));
        } else if (option == QLatin1String("--out")) {
            outputPath = value;
        } else if (option == QLatin1String("--file")) {
            context->outputFile = value;
        } else if (option == QLatin1String("--dir")) {
            context->outputDirectory = value;
        } else {
            err << usage << Qt::endl;
            return 2;
        }
    }
    function->perform();
    for (const QString &line : context->log)
        out << line << Qt::endl;
    const TesselObjectPtr output = function->output();
    // Having no output is not a fault in itself; the exit code depends on the recorded errors.
    if (!output)
        out << name << " produced no output." << Qt::endl;
    if (output && !outputPath.isEmpty()) {
        QFile file(outputPath);
        TesselError error;
        const QByteArray bytes = TCPropertyList::writeXML(TCValue(output->xmlDictionary()), &error);
        // The order matters: empty bytes stop the test before the file is opened, so a failed
        // conversion does not truncate an existing file.
        if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(bytes) != bytes.size()) {
            err << "cannot write " << outputPath << " " << error.message() << Qt::endl;
            return 2;
        }
    }
    return context->errors.isEmpty() ? 0 : 1;
}
