#pragma once

#include "TesselPluginAPI/Functions/TesselInputDescriptor.h"
#include "TesselPluginAPI/Functions/TesselParameter.h"
#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <TesselCore/ObjectModel/TesselObject.h>
#include <TesselCore/TCValue.h>

#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <type_traits>
#include <vector>

class TesselFunctionContext;

/// Declares a Function subclass's class name once: `staticClassName()` and the virtual
/// `className()`, which registries, graphs and messages use. Put it first in the class body; it
/// leaves the access public.
#define TESSEL_FUNCTION(Class)                                                                                         \
public:                                                                                                                \
    static QString staticClassName()                                                                                   \
    {                                                                                                                  \
        return QStringLiteral(#Class);                                                                                 \
    }                                                                                                                  \
    QString className() const override                                                                                 \
    {                                                                                                                  \
        return staticClassName();                                                                                      \
    }

/// The base class of every operation that turns objects into a new object. A host makes an instance
/// (registry or wrapper), sets its context, its parameter values and its inputs, calls `perform` and
/// takes `output`. Errors travel through the context only; a function that cannot produce a result
/// leaves `output` null. One thread at a time; no locks.
///
/// The declaration order of the virtuals (and the data members) is part of the plug-in ABI: never
/// reorder them; append only, and bump TESSEL_PLUGIN_ABI_VERSION when you do.
class TESSEL_PLUGIN_API Function
{
public:
    Function();
    virtual ~Function();
    Function(const Function &) = delete;
    Function &operator=(const Function &) = delete;

    // Overridable operations.

    /// One slot: purpose "source", type "TesselObject".
    virtual std::vector<TesselInputDescriptor> inputDescriptors() const;
    /// Empty.
    virtual std::vector<TesselParameter> parameterSchema() const;
    /// "TesselObject".
    virtual QString outputType() const;
    /// true. False for functions that make their result from parameters alone.
    virtual bool needsInput() const;
    /// true.
    virtual bool worksOnSelection() const;
    /// false.
    virtual bool needsFFTPhase() const;
    /// Null: the host derives a suffix from the registered name (resultSuffixForName).
    virtual QString resultSuffix() const;
    /// Does nothing.
    virtual void perform();
    /// "Function"; subclasses answer theirs through TESSEL_FUNCTION.
    virtual QString className() const;

    static QString staticClassName() { return QStringLiteral("Function"); }

    // Creation.

    /// The second creation step, run by the factories once the most derived object exists: stores
    /// every non-null default of `parameterSchema()` under its key.
    void seedParameterDefaults();

    // Inputs and output.

    /// Binds the object to the purpose, replacing an earlier binding; ignores a null object or a
    /// null purpose (it never unbinds).
    void setInputObject(const TesselObjectPtr &object, const QString &purpose);
    TesselObjectPtr objectForPurpose(const QString &purpose) const;
    const QHash<QString, TesselObjectPtr> &inputs() const { return m_inputs; }
    /// The object to fill: the input bound to "result" when it is of that type, else a new object
    /// from the context (null once the context is gone).
    TesselObjectPtr outputObjectOfType(const QString &type);
    /// The output becomes the object bound to the purpose (null when none).
    void setOutputToInputForPurpose(const QString &purpose);
    void setOutputObject(const TesselObjectPtr &object) { m_output = object; }
    const TesselObjectPtr &output() const { return m_output; }

    // Parameters.

    bool hasParameters() const { return !parameterSchema().empty(); }
    /// The live dictionary, read-only; values are set through setValueForKey.
    const TCDictionary &parameters() const { return m_parameters; }
    /// Null for a null key or a missing one.
    TCValue valueForKey(const QString &key) const;
    /// A null value removes the key; a null key changes nothing.
    void setValueForKey(const TCValue &value, const QString &key);

    // Context.

    /// Null once the context is gone.
    std::shared_ptr<TesselFunctionContext> context() const { return m_context.lock(); }
    /// Held weakly: the function never keeps its host alive.
    void setContext(const std::weak_ptr<TesselFunctionContext> &context) { m_context = context; }

    /// The short suffix of result names: one word gives the word lower-cased when it has at most 5
    /// characters, else its first 4; several words give the all-capital or all-digit words whole
    /// and the first letter of the others ("Audio2FFT" gives "a2fft"); no words give "".
    static QString resultSuffixForName(const QString &name);

private:
    QHash<QString, TesselObjectPtr> m_inputs;
    TesselObjectPtr m_output;
    std::weak_ptr<TesselFunctionContext> m_context;
    TCDictionary m_parameters;
};

using FunctionPtr = std::shared_ptr<Function>;

/// A function class as a value: its name and a factory. The empty record is the null class.
class TESSEL_PLUGIN_API TesselFunctionClass
{
public:
    using Factory = FunctionPtr (*)();

    /// The null class.
    TesselFunctionClass() = default;
    /// A class made by hand (hosts that wrap other code as functions). Prefer `of<T>()`.
    TesselFunctionClass(const QString &name, Factory factory)
        : m_name(name)
        , m_factory(factory)
    { }

    /// The class T, which must derive from Function and declare its name with TESSEL_FUNCTION.
    template <class T> static TesselFunctionClass of()
    {
        static_assert(std::is_base_of_v<Function, T>, "a function class derives from Function");
        static_assert(std::is_same_v<decltype(&T::className), QString (T::*)() const>,
            "a function class declares its name with TESSEL_FUNCTION");
        static_assert(std::is_default_constructible_v<T>, "a function class is default-constructible");
        return TesselFunctionClass(T::staticClassName(), &instantiate<T>);
    }

    const QString &name() const { return m_name; }
    Factory factory() const { return m_factory; }
    bool isNull() const { return m_factory == nullptr; }
    /// `of<Function>()`: the base class, which registries refuse.
    bool isFunctionItself() const;
    /// "(nil)" for the null class, else the name.
    QString describe() const { return isNull() ? QStringLiteral("(nil)") : m_name; }

    /// A new instance with its schema defaults seeded, or null for the null class.
    FunctionPtr make() const;

    friend bool operator==(const TesselFunctionClass &a, const TesselFunctionClass &b)
    {
        return a.m_factory == b.m_factory && a.m_name == b.m_name;
    }

private:
    template <class T> static FunctionPtr instantiate() { return std::make_shared<T>(); }
    static FunctionPtr instantiateFunctionItself();

    QString m_name;
    Factory m_factory = nullptr;
};

template <> inline TesselFunctionClass TesselFunctionClass::of<Function>()
{
    return TesselFunctionClass(Function::staticClassName(), &instantiateFunctionItself);
}
