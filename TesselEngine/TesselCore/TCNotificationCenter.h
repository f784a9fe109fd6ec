#pragma once

#include "TCValue.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>

namespace TCDetail {
struct NotificationRegistry;
}

/// One posted notification, as an observer sees it: valid only during the observer's call (it refers
/// to the poster's arguments); an observer that keeps anything copies it out.
///
/// Besides the property-list `userInfo`, a notification may carry one object that a TCValue cannot
/// hold, such as the child of an add notification (a `std::shared_ptr<TesselObject>`). The poster
/// hands it in as a `std::shared_ptr<T>`; `object<T>()` answers it for exactly that T, else null.
class TCNotification
{
public:
    TCNotification(const QString &name, const void *sender, const TCDictionary &userInfo,
        const std::shared_ptr<void> &object, const std::type_info *objectType) noexcept
        : m_name(name)
        , m_sender(sender)
        , m_userInfo(userInfo)
        , m_object(object)
        , m_objectType(objectType)
    { }
    TCNotification(const TCNotification &) = delete;
    TCNotification &operator=(const TCNotification &) = delete;

    const QString &name() const noexcept { return m_name; }
    /// The identity the poster gave (never dereferenced by the centre); may be null.
    const void *sender() const noexcept { return m_sender; }
    const TCDictionary &userInfo() const noexcept { return m_userInfo; }

    /// The carried object when it was posted as a `std::shared_ptr<T>` of this very T, else null.
    template <class T> std::shared_ptr<T> object() const
    {
        if (m_objectType != nullptr && *m_objectType == typeid(T))
            return std::static_pointer_cast<T>(m_object);
        return {};
    }
    bool hasObject() const noexcept { return m_object != nullptr; }

private:
    const QString &m_name;
    const void *m_sender;
    const TCDictionary &m_userInfo;
    const std::shared_ptr<void> &m_object;
    const std::type_info *m_objectType;
};

/// A registration with a notification centre. Removing the token (reset() or destruction) removes
/// the observer; moving it hands the registration on. A token may outlive its centre.
class TCObserverToken
{
public:
    TCObserverToken() noexcept = default;
    TCObserverToken(TCObserverToken &&other) noexcept;
    TCObserverToken &operator=(TCObserverToken &&other) noexcept;
    TCObserverToken(const TCObserverToken &) = delete;
    TCObserverToken &operator=(const TCObserverToken &) = delete;
    ~TCObserverToken();

    /// Removes the observer: it is not called by any post that starts afterwards, nor further on in a
    /// post running on this thread. A call already running on another thread finishes.
    void reset();
    /// Whether the token still holds a registration.
    bool isValid() const noexcept { return m_id != 0; }

private:
    friend class TCNotificationCenter;
    TCObserverToken(std::weak_ptr<TCDetail::NotificationRegistry> registry, std::uint64_t id) noexcept;

    std::weak_ptr<TCDetail::NotificationRegistry> m_registry;
    std::uint64_t m_id = 0;
};

/// Delivers named notifications to the observers registered for them, synchronously, on the thread
/// that posts, in the order the observers were registered.
///
/// Thread-safe: posts, registrations and removals may come from any thread at once. No lock is held
/// while an observer runs, so an observer may post, add observers and remove observers (itself
/// included). A post calls the observers registered when it starts, less those removed meanwhile.
///
/// Posting is cheap when nobody listens: with no observer at all it is one atomic load, otherwise
/// one lock and one hash lookup by name; a post allocates nothing. Callers whose notification needs
/// work to build (a userInfo dictionary) may first ask `hasObservers`.
class TCNotificationCenter
{
public:
    using Handler = std::function<void(const TCNotification &notification)>;

    TCNotificationCenter();
    ~TCNotificationCenter();
    TCNotificationCenter(const TCNotificationCenter &) = delete;
    TCNotificationCenter &operator=(const TCNotificationCenter &) = delete;

    /// The process-wide centre the object model posts on. It is never destroyed, so posts and token
    /// removals stay valid during the teardown of static objects.
    static TCNotificationCenter &defaultCenter();

    /// Calls `handler` for every notification named `name` from `sender` (null: from any sender).
    /// An empty name or handler registers nothing and answers an invalid token.
    [[nodiscard]] TCObserverToken addObserver(const QString &name, const void *sender, Handler handler);
    [[nodiscard]] TCObserverToken addObserver(const QString &name, Handler handler)
    {
        return addObserver(name, nullptr, std::move(handler));
    }
    /// Same as `token.reset()` for a token of this centre.
    void removeObserver(TCObserverToken &token);

    void post(const QString &name, const void *sender, const TCDictionary &userInfo = {})
    {
        deliver(name, sender, userInfo, nullptr, nullptr);
    }
    /// Posts with an object the observers take with `notification.object<T>()`.
    template <class T>
    void post(const QString &name, const void *sender, const TCDictionary &userInfo, const std::shared_ptr<T> &object)
    {
        static_assert(!std::is_const_v<T>, "post the object as a pointer to non-const");
        const std::shared_ptr<void> erased = object;
        deliver(name, sender, userInfo, &erased, &typeid(T));
    }

    /// Whether `post(name, sender, ...)` would call an observer now.
    bool hasObservers(const QString &name, const void *sender = nullptr) const;
    /// The number of registrations.
    std::size_t observerCount() const;

private:
    void deliver(const QString &name, const void *sender, const TCDictionary &userInfo,
        const std::shared_ptr<void> *object, const std::type_info *objectType);

    std::shared_ptr<TCDetail::NotificationRegistry> m_registry;
};
