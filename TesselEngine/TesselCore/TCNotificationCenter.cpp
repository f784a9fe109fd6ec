/*
 * Stores observers by notification name, with one list for any sender and one per particular
 * sender, and calls their handlers on the posting thread. addObserver() and remove() build a
 * replacement list under the registry mutex; deliver() takes shared pointers to the current lists
 * under that mutex and walks them after releasing it. A removal also clears the observer's active
 * flag, which a post still walking an older list checks. Tokens refer to the registry weakly, so a
 * token that outlives its centre finds nothing to remove.
 */
#include "TCNotificationCenter.h"

#include <QtCore/QHash>
#include <QtCore/QLoggingCategory>

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {
Q_LOGGING_CATEGORY(lcNotifications, "de.dravolt.tessel.notifications")
}

namespace TCDetail {

// The id and handler are set before the observer is published in a list; after that only the
// active flag changes.
struct NotificationObserver
{
    /// Also the registration order: ids only grow.
    std::uint64_t id;
    TCNotificationCenter::Handler handler;
    std::atomic<bool> active{true};
};

/// Posts read these lists without the lock, so a list is never changed once published: a registration
/// or removal publishes a new list for its (name, sender) and the old one lives on in running posts.
using ObserverList = std::vector<std::shared_ptr<NotificationObserver>>;
using SharedObserverList = std::shared_ptr<const ObserverList>;

// names and places describe the same registrations from two sides, so they change together under
// the mutex. places leads from a bare id, which is all a token holds, to the list containing it.
struct NotificationRegistry
{
    struct NameEntry
    {
        // Null when there is no such observer. An empty list is never left here, so testing the
        // pointer is enough.
        SharedObserverList anySender;
        std::unordered_map<const void *, SharedObserverList> bySender;
    };
    struct Place
    {
        QString name;
        const void *sender;
    };

    mutable std::mutex mutex;
    QHash<QString, NameEntry> names;
    std::unordered_map<std::uint64_t, Place> places;
    // Starts at 1 because id 0 marks a token that holds nothing.
    std::uint64_t nextId = 1;
    // Atomic because it is read without the mutex, as a shortcut when nothing is registered.
    std::atomic<std::size_t> count{0};

    /// Removes a registration; what it held is handed back, to be destroyed after the lock is let go
    /// (a handler's captures may own objects whose destruction calls back in).
    void remove(std::uint64_t id, std::vector<std::shared_ptr<const void>> &graveyard)
    {
        // The caller holds the mutex. An unknown id changes nothing.
        const auto placeIt = places.find(id);
        if (placeIt == places.end())
            return;
        // Copied, because the erase destroys the element the iterator points to.
        const Place place = placeIt->second;
        places.erase(placeIt);
        const auto entryIt = names.find(place.name);
        if (entryIt == names.end())
            return;
        NameEntry &entry = entryIt.value();
        SharedObserverList *slot = nullptr;
        if (place.sender == nullptr) {
            slot = &entry.anySender;
        } else if (const auto it = entry.bySender.find(place.sender); it != entry.bySender.end()) {
            slot = &it->second;
        }
        if (slot == nullptr || !*slot)
            return;

        // Removing id 2 from the list 1, 2, 5 publishes 1, 5. A post still walking the old list
        // meets observer 2 but finds its flag cleared.
        auto replacement = std::make_shared<ObserverList>();
        replacement->reserve((*slot)->size());
        for (const auto &observer : **slot) {
            if (observer->id == id) {
                observer->active.store(false, std::memory_order_release);
                graveyard.push_back(observer);
            } else {
                replacement->push_back(observer);
            }
        }
        // The old list also owns the observers, so it goes to the graveyard too. Freed here, it
        // could run a handler's destructor that calls reset() and blocks on the mutex this thread
        // already holds.
        graveyard.push_back(std::move(*slot));
        count.fetch_sub(1, std::memory_order_relaxed);
        if (!replacement->empty()) {
            *slot = std::move(replacement);
            return;
        }
        if (place.sender == nullptr)
            entry.anySender.reset();
        else
            entry.bySender.erase(place.sender);
        // The name goes with its last list, so names no longer observed do not pile up.
        if (!entry.anySender && entry.bySender.empty())
            names.erase(entryIt);
    }
};

} // namespace TCDetail

using TCDetail::NotificationObserver;
using TCDetail::NotificationRegistry;
using TCDetail::ObserverList;
using TCDetail::SharedObserverList;

TCObserverToken::TCObserverToken(std::weak_ptr<NotificationRegistry> registry, std::uint64_t id) noexcept
    : m_registry(std::move(registry))
    , m_id(id)
{ }

TCObserverToken::TCObserverToken(TCObserverToken &&other) noexcept
    : m_registry(std::move(other.m_registry))
    , m_id(std::exchange(other.m_id, 0))
{ }

TCObserverToken &TCObserverToken::operator=(TCObserverToken &&other) noexcept
{
    if (this != &other) {
        // Without this the registration held so far would stay in place with no token left to
        // remove it.
        reset();
        m_registry = std::move(other.m_registry);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

TCObserverToken::~TCObserverToken()
{
    reset();
}

void TCObserverToken::reset()
{
    // The id is cleared first, so a nested reset() of this token, reached through a handler's
    // destruction, finds 0 and returns.
    const std::uint64_t id = std::exchange(m_id, 0);
    const std::shared_ptr<NotificationRegistry> registry = m_registry.lock();
    m_registry.reset();
    if (id == 0 || !registry)
        return;
    // Declared outside the locked block, so its contents are destroyed after the mutex is
    // released, and after registry, so the registry outlives them.
    std::vector<std::shared_ptr<const void>> graveyard;
    {
        const std::lock_guard lock(registry->mutex);
        registry->remove(id, graveyard);
    }
}

TCNotificationCenter::TCNotificationCenter()
    : m_registry(std::make_shared<NotificationRegistry>())
{ }

TCNotificationCenter::~TCNotificationCenter() = default;

TCNotificationCenter &TCNotificationCenter::defaultCenter()
{
    static TCNotificationCenter *const center = new TCNotificationCenter;
    return *center;
}

TCObserverToken TCNotificationCenter::addObserver(const QString &name, const void *sender, Handler handler)
{
    if (name.isEmpty() || !handler) {
        qCWarning(lcNotifications) << "An observer without a notification name or handler was not added.";
        return {};
    }
    auto observer = std::make_shared<NotificationObserver>();
    observer->handler = std::move(handler);

    // Holds the replaced list until the lock is released, so that its memory is not freed under
    // the mutex.
    SharedObserverList previous;
    {
        const std::lock_guard lock(m_registry->mutex);
        // Taken under the same lock as the append, so each list stays sorted by id. The merge in
        // deliver() depends on that.
        observer->id = m_registry->nextId++;
        NotificationRegistry::NameEntry &entry = m_registry->names[name];
        SharedObserverList &slot = sender == nullptr ? entry.anySender : entry.bySender[sender];
        auto replacement = std::make_shared<ObserverList>();
        replacement->reserve((slot ? slot->size() : 0) + 1);
        if (slot)
            *replacement = *slot;
        replacement->push_back(observer);
        previous = std::exchange(slot, std::move(replacement));
        m_registry->places.emplace(observer->id, NotificationRegistry::Place{name, sender});
        m_registry->count.fetch_add(1, std::memory_order_relaxed);
    }
    return TCObserverToken(m_registry, observer->id);
}

void TCNotificationCenter::removeObserver(TCObserverToken &token)
{
    // An empty token locks to null and leaves silently. A token of another centre stays valid and
    // registered there.
    if (token.m_registry.lock() != m_registry) {
        if (token.isValid())
            qCWarning(lcNotifications) << "removeObserver() was given a token of another notification centre.";
        return;
    }
    token.reset();
}

bool TCNotificationCenter::hasObservers(const QString &name, const void *sender) const
{
    if (m_registry->count.load(std::memory_order_relaxed) == 0)
        return false;
    const std::lock_guard lock(m_registry->mutex);
    const auto it = m_registry->names.constFind(name);
    if (it == m_registry->names.cend())
        return false;
    // With a null sender only the any-sender list counts, which matches what deliver() would call.
    return it->anySender || (sender != nullptr && it->bySender.count(sender) != 0);
}

std::size_t TCNotificationCenter::observerCount() const
{
    return m_registry->count.load(std::memory_order_relaxed);
}

void TCNotificationCenter::deliver(const QString &name, const void *sender, const TCDictionary &userInfo,
    const std::shared_ptr<void> *object, const std::type_info *objectType)
{
    NotificationRegistry &registry = *m_registry;
    if (registry.count.load(std::memory_order_relaxed) == 0)
        return;

    // Snapshots of the lists keep every observer alive for this post, even when an observer removes
    // it or deletes the centre; nothing below touches the registry again.
    SharedObserverList anySender;
    SharedObserverList fromSender;
    {
        const std::lock_guard lock(registry.mutex);
        const auto it = registry.names.constFind(name);
        if (it == registry.names.cend())
            return;
        // Copies the pointer, not the list.
        anySender = it->anySender;
        if (sender != nullptr) {
            if (const auto found = it->bySender.find(sender); found != it->bySender.end())
                fromSender = found->second;
        }
    }

    // The notification keeps a reference to the object pointer, so the empty case needs an object
    // that outlives the call, not a temporary.
    static const std::shared_ptr<void> noObject;
    const TCNotification notification(
        name, sender, userInfo, object != nullptr ? *object : noObject, object != nullptr ? objectType : nullptr);

    // The two lists are each in registration order; merging by id keeps that order across both.
    const std::size_t anyCount = anySender ? anySender->size() : 0;
    const std::size_t senderCount = fromSender ? fromSender->size() : 0;
    std::size_t anyIndex = 0;
    std::size_t senderIndex = 0;
    // Any-sender ids 1, 4 and sender ids 2, 3 are called as 1, 2, 3, 4. Ids are unique, so there
    // are no ties.
    while (anyIndex < anyCount || senderIndex < senderCount) {
        NotificationObserver *observer;
        if (senderIndex >= senderCount
            || (anyIndex < anyCount && (*anySender)[anyIndex]->id < (*fromSender)[senderIndex]->id))
            observer = (*anySender)[anyIndex++].get();
        else
            observer = (*fromSender)[senderIndex++].get();
        // Tested right before the call, not when the snapshot is taken, so that a removal by an
        // earlier handler of this post takes effect.
        if (observer->active.load(std::memory_order_acquire))
            observer->handler(notification);
    }
}
