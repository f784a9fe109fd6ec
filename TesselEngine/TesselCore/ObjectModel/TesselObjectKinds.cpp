/*
 * Gathers kind registrations in a pending list, then freezes them into a vector plus a name index
 * when a look-up first asks for them. Registrations take a mutex and check the sealed flag;
 * look-ups go through sealedTable(), whose call_once does the move and the indexing a single time.
 * The queries build on find(), which hands out pointers into the frozen vector. Those pointers
 * stay valid because the vector is not changed after sealing.
 */
#include "TesselObjectKinds.h"

#include "TOValueReading.h"

#include <QtCore/QHash>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

struct KindTable
{
    std::mutex registrationLock;
    std::vector<TesselObjectKinds::Kind> pending;
    std::once_flag sealOnce;
    std::atomic<bool> sealed{false};
    // Filled once under sealOnce, read without a lock afterwards.
    std::vector<TesselObjectKinds::Kind> kinds;
    QHash<QString, qsizetype> byName;
};

KindTable &table()
{
    // A function-local static is built on first use, so registrations from other source files work
    // whatever order their static initialisers run in.
    static KindTable instance;
    return instance;
}

const KindTable &sealedTable()
{
    KindTable &t = table();
    std::call_once(t.sealOnce, [&t] {
        std::lock_guard lock(t.registrationLock);
        t.kinds = std::move(t.pending);
        t.pending.clear();
        for (qsizetype i = 0; i < qsizetype(t.kinds.size()); ++i)
            t.byName.insert(t.kinds[size_t(i)].name, i);
        // Set while registrationLock is still held, so a concurrent registration either lands in
        // pending before the move or sees the flag and is refused.
        t.sealed.store(true, std::memory_order_release);
    });
    return t;
}

} // namespace

TesselObjectKinds::Registration::Registration(const char *name, const char *base, Factory factory)
{
    KindTable &t = table();
    std::lock_guard lock(t.registrationLock);
    const QString kindName = QString::fromUtf8(name);
    if (t.sealed.load(std::memory_order_acquire)) {
        qCWarning(lcObjectModel).noquote()
            << "TesselObjectKinds: registration of" << kindName << "after the table was first read is ignored";
        return;
    }
    for (const Kind &kind : t.pending) {
        if (kind.name == kindName) {
            qCWarning(lcObjectModel).noquote() << "TesselObjectKinds: kind" << kindName << "is already registered";
            return;
        }
    }
    // The base is stored by name without a check, so a derived kind may register before its base.
    t.pending.push_back(Kind{kindName, QString::fromUtf8(base), factory});
}

const TesselObjectKinds::Kind *TesselObjectKinds::find(QStringView name)
{
    const KindTable &t = sealedTable();
    const auto it = t.byName.constFind(name.toString());
    if (it == t.byName.constEnd())
        return nullptr;
    return &t.kinds[size_t(*it)];
}

bool TesselObjectKinds::isKnownKind(QStringView name)
{
    return find(name) != nullptr;
}

bool TesselObjectKinds::kindDerivesFrom(QStringView kind, QStringView base)
{
    if (!find(base))
        return false;
    const Kind *current = find(kind);
    // The chain is finite: a kind can only name a base registered under another name, and a cycle
    // would need two kinds naming each other; the bound guards against that all the same.
    for (int steps = 0; current && steps < 64; ++steps) {
        if (current->name == base)
            return true;
        if (current->base.isEmpty())
            return false;
        // An unregistered base yields null here, which ends the loop with false.
        current = find(current->base);
    }
    return false;
}

QString TesselObjectKinds::baseKind(QStringView name)
{
    const Kind *kind = find(name);
    return kind ? kind->base : QString();
}

std::shared_ptr<TesselObject> TesselObjectKinds::make(QStringView name)
{
    const Kind *kind = find(name);
    if (!kind || !kind->factory)
        return nullptr;
    // The null form selects the factory branch that builds initial values instead of reading a
    // dictionary.
    return kind->factory(nullptr);
}

QStringList TesselObjectKinds::kindNames()
{
    QStringList names;
    for (const Kind &kind : sealedTable().kinds)
        names << kind.name;
    return names;
}
