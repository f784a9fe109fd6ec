#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <memory>

class TesselObject;
class TCDictionary;

/// The object kinds of the model: kind name -> (base kind, factory). Each kind registers itself
/// from its own source file with TESSEL_REGISTER_OBJECT_KIND while the library loads; the table is
/// sealed by the first look-up and only read afterwards, from any thread.
class TesselObjectKinds
{
public:
    /// Makes an object of the kind: with its initial values (null form) or read from a form.
    using Factory = std::shared_ptr<TesselObject> (*)(const TCDictionary *form);

    struct Kind
    {
        QString name;
        QString base; ///< empty for the root kind "TesselObject"
        Factory factory = nullptr;
    };

    /// The kind of that name, or null.
    static const Kind *find(QStringView name);
    static bool isKnownKind(QStringView name);
    /// Whether `kind` is `base` or derives from it; false when either is unknown.
    static bool kindDerivesFrom(QStringView kind, QStringView base);
    /// The direct base of a kind; empty for the root and for unknown kinds.
    static QString baseKind(QStringView name);
    /// A new object of that kind with its initial values, or null for an unknown kind.
    static std::shared_ptr<TesselObject> make(QStringView name);
    /// Every registered kind, in registration order.
    static QStringList kindNames();

    /// Registers a kind; refused (and logged) for a duplicate name or once the table is sealed.
    struct Registration
    {
        Registration(const char *name, const char *base, Factory factory);
    };
};

#define TESSEL_OBJECT_KIND_CONCAT2(a, b) a##b
#define TESSEL_OBJECT_KIND_CONCAT(a, b) TESSEL_OBJECT_KIND_CONCAT2(a, b)

/// Registers `Class` (whose base kind is named `BaseName`) in the kinds table. Put it in the kind's
/// own .cpp file.
#define TESSEL_REGISTER_OBJECT_KIND(Class, BaseName)                                                                   \
    namespace {                                                                                                        \
    const TesselObjectKinds::Registration TESSEL_OBJECT_KIND_CONCAT(tesselKindRegistration, __LINE__)(                 \
        #Class, BaseName, [](const TCDictionary *form) -> std::shared_ptr<TesselObject> {                              \
            return form ? TesselObject::makeFromXMLDictionary<Class>(*form) : TesselObject::make<Class>();             \
        });                                                                                                            \
    }
