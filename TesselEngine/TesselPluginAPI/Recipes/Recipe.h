#pragma once

#include "TesselPluginAPI/TesselPluginAPIGlobal.h"

#include <TesselCore/TCValue.h>

#include <QtCore/QString>

#include <memory>
#include <type_traits>

class QObject;
class RecipeContext;

/// Declares a Recipe subclass's class name once: `staticClassName()` and the virtual `className()`.
/// Put it first in the class body; it leaves the access public.
#define TESSEL_RECIPE(Class)                                                                                           \
public:                                                                                                                \
    static QString staticClassName()                                                                                   \
    {                                                                                                                  \
        return QStringLiteral(#Class);                                                                                 \
    }                                                                                                                  \
    QString className() const override                                                                                 \
    {                                                                                                                  \
        return staticClassName();                                                                                      \
    }

/// A recipe's kitchen: the small control view it supplies. The host shows `view()` and calls
/// `refreshFromRecipe()` after it changed the recipe from outside (undo, redo, loading).
class TESSEL_PLUGIN_API RecipeKitchenViewController
{
public:
    virtual ~RecipeKitchenViewController();
    /// Reloads the controls from the recipe's parameters.
    virtual void refreshFromRecipe() = 0;
    /// The widget the host shows, typed as QObject so that this library stays on Qt Core.
    virtual QObject *view() = 0;
};

/// The base class of recipes: stateful generators that cook roles and leaves into a pot's jelly
/// through their context, again and again with changed parameters. Main thread only.
///
/// The declaration order of the virtuals (and the data members) is part of the plug-in ABI: never
/// reorder them; append only, and bump TESSEL_PLUGIN_ABI_VERSION when you do.
class TESSEL_PLUGIN_API Recipe
{
public:
    Recipe();
    virtual ~Recipe();
    Recipe(const Recipe &) = delete;
    Recipe &operator=(const Recipe &) = delete;

    /// Does nothing.
    virtual void cook();
    /// No kitchen (null).
    virtual std::unique_ptr<RecipeKitchenViewController> makeKitchenViewController();
    /// "Recipe"; subclasses answer theirs through TESSEL_RECIPE.
    virtual QString className() const;

    static QString staticClassName() { return QStringLiteral("Recipe"); }

    /// The live dictionary, read-only; values are set through setValueForKey.
    const TCDictionary &parameters() const { return m_parameters; }
    /// Null for a null key or a missing one.
    TCValue valueForKey(const QString &key) const;
    /// A null value removes the key; a null key changes nothing.
    void setValueForKey(const TCValue &value, const QString &key);

    /// Null once the context is gone.
    std::shared_ptr<RecipeContext> context() const { return m_context.lock(); }
    /// Held weakly.
    void setContext(const std::weak_ptr<RecipeContext> &context) { m_context = context; }

private:
    std::weak_ptr<RecipeContext> m_context;
    TCDictionary m_parameters;
};

using RecipePtr = std::shared_ptr<Recipe>;

/// A recipe class as a value: its name and a factory. The empty record is the null class.
class TESSEL_PLUGIN_API TesselRecipeClass
{
public:
    using Factory = RecipePtr (*)();

    TesselRecipeClass() = default;
    TesselRecipeClass(const QString &name, Factory factory)
        : m_name(name)
        , m_factory(factory)
    { }

    /// The class T, which must derive from Recipe and declare its name with TESSEL_RECIPE.
    template <class T> static TesselRecipeClass of()
    {
        static_assert(std::is_base_of_v<Recipe, T>, "a recipe class derives from Recipe");
        static_assert(std::is_same_v<decltype(&T::className), QString (T::*)() const>,
            "a recipe class declares its name with TESSEL_RECIPE");
        static_assert(std::is_default_constructible_v<T>, "a recipe class is default-constructible");
        return TesselRecipeClass(T::staticClassName(), &instantiate<T>);
    }

    const QString &name() const { return m_name; }
    Factory factory() const { return m_factory; }
    bool isNull() const { return m_factory == nullptr; }
    /// `of<Recipe>()`: the base class, which the registry refuses.
    bool isRecipeItself() const;
    /// "(nil)" for the null class, else the name.
    QString describe() const { return isNull() ? QStringLiteral("(nil)") : m_name; }

    /// A new instance, or null for the null class.
    RecipePtr make() const { return m_factory ? m_factory() : nullptr; }

    friend bool operator==(const TesselRecipeClass &a, const TesselRecipeClass &b)
    {
        return a.m_factory == b.m_factory && a.m_name == b.m_name;
    }

private:
    template <class T> static RecipePtr instantiate() { return std::make_shared<T>(); }
    static RecipePtr instantiateRecipeItself();

    QString m_name;
    Factory m_factory = nullptr;
};

template <> inline TesselRecipeClass TesselRecipeClass::of<Recipe>()
{
    return TesselRecipeClass(Recipe::staticClassName(), &instantiateRecipeItself);
}
